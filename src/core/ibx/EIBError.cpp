/*
 * Builds the layer's exception from a status vector: the messages are joined first for the base
 * class, then both codes are read from the same vector.
 */
#include "core/ibx/EIBError.h"

namespace ibx {

namespace {

std::string interpret(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* cursor = status;
    char line[1024];
    // fb_interpret advances cursor by one message each time and gives 0 at the end.
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

long firstCode(const ISC_STATUS* status) { return status[0] == isc_arg_gds ? static_cast<long>(status[1]) : 0; }

}  // namespace

EIBError::EIBError(const ISC_STATUS* status)
    : std::runtime_error(interpret(status)),
      sqlCode_(static_cast<int>(isc_sqlcode(status))),
      iscCode_(firstCode(status)) {}

EIBError::EIBError(const std::string& message, int sqlCode, long iscCode)
    : std::runtime_error(message), sqlCode_(sqlCode), iscCode_(iscCode) {}

}  // namespace ibx
