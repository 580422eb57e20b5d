#pragma once
// An XSQLDA of the size a statement needs: the client library describes
// into it and reads or writes the values through its sqldata pointers.

#include <ibase.h>

#include <memory>

namespace ibx::detail {

class Sqlda final {
public:
    explicit Sqlda(int capacity = 1) { reserve(capacity); }

    // Room for at least `capacity` variables; the old contents are dropped.
    void reserve(int capacity);
    int capacity() const noexcept { return sqlda()->sqln; }
    // Number of variables the statement has (may exceed the capacity).
    int count() const noexcept { return sqlda()->sqld; }

    XSQLDA* get() noexcept { return sqlda(); }
    XSQLVAR& operator[](int index) noexcept { return sqlda()->sqlvar[index]; }
    const XSQLVAR& operator[](int index) const noexcept { return sqlda()->sqlvar[index]; }

private:
    XSQLDA* sqlda() const noexcept { return reinterpret_cast<XSQLDA*>(buffer_.get()); }
    std::unique_ptr<char[]> buffer_;
};

}  // namespace ibx::detail
