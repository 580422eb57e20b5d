/*
 * Copies argv past the program name and picks the run mode from such a list.
 */
#include "core/startup/runmode.h"

namespace startup {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // Three or more arguments leave firstArgument empty, so the console starts.
    if (arguments.size() == 1 || arguments.size() == 2) result.firstArgument = arguments.front();
    if (!result.firstArgument.isEmpty()) {
        result.mode = RunMode::AutomaticUpdate;
        // Case counts: "xml" selects the product-folder layout.
        result.productFolderLayout = result.firstArgument != QLatin1String("XML");
    }
    return result;
}

QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace startup
