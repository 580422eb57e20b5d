/*
 * Decodes an exception's text as CP932, falling back to the local 8-bit encoding on ECodePage.
 */
#include "core/steps/stephost.h"

#include "core/platform/cp932.h"

namespace steps {

QString messageOf(const std::exception& e) {
    const char* what = e.what();
    try {
        return platform::fromCp932(what);
    } catch (const platform::ECodePage&) {
        return QString::fromLocal8Bit(what);
    }
}

}  // namespace steps
