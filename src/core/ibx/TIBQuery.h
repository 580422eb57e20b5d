#pragma once
// A query whose text is SQL(); unidirectional by default.

#include "core/ibx/detail/paramblock.h"
#include "core/ibx/TIBCustomDataSet.h"

namespace ibx {

class TIBQuery : public TIBCustomDataSet {
public:
    TIBQuery() : TIBCustomDataSet(true) {}

    std::vector<std::string>& SQL() noexcept { return queryLines(); }
    const std::vector<std::string>& SQL() const noexcept { return queryLines(); }
    void SetSQLText(std::string_view text) { queryLines() = detail::splitLines(text); }
    std::string SQLText() const { return detail::joinLines(queryLines(), "\r\n", false); }
};

}  // namespace ibx
