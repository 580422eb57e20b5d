#pragma once
// The client library and the server read statement texts and database names
// up to the first NUL byte, whatever length is passed with them.  A text
// holding one would reach the server cut short (a DELETE without its WHERE),
// so it is refused before it is sent.

#include "core/ibx/EIBError.h"

#include <string>
#include <string_view>

namespace ibx::detail {

inline void refuseNulByte(std::string_view text, std::string_view what) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return;
    throw EIBError(std::string(what) + " contains a NUL byte (byte " + std::to_string(at + 1) + " of " +
                   std::to_string(text.size()) + "); it was not sent to the server");
}

}  // namespace ibx::detail
