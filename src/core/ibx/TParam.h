#pragma once
// A named statement parameter.  Values travel as text and the server
// converts them to the parameter's type; a parameter never set is null.

#include <string>

namespace ibx {

class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const noexcept { return name_; }

    void SetAsString(std::string value) {
        value_ = std::move(value);
        null_ = false;
    }
    const std::string& AsString() const noexcept { return value_; }

    void SetIsNull(bool null) {
        null_ = null;
        if (null) value_.clear();
    }
    bool IsNull() const noexcept { return null_; }

private:
    std::string name_;
    std::string value_;
    bool null_ = true;
};

}  // namespace ibx
