#pragma once
// A dataset whose query is SelectSQL(); buffered by default.

#include "core/ibx/detail/paramblock.h"
#include "core/ibx/TIBCustomDataSet.h"

namespace ibx {

class TIBDataSet : public TIBCustomDataSet {
public:
    TIBDataSet() : TIBCustomDataSet(false) {}

    std::vector<std::string>& SelectSQL() noexcept { return queryLines(); }
    const std::vector<std::string>& SelectSQL() const noexcept { return queryLines(); }
    void SetSelectSQLText(std::string_view text) { queryLines() = detail::splitLines(text); }
};

}  // namespace ibx
