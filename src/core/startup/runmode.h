#pragma once
// How the command line chooses the run mode.

#include <QString>
#include <QStringList>

namespace startup {

enum class RunMode { MaintenanceConsole, AutomaticUpdate };

struct CommandLine {
    RunMode mode = RunMode::MaintenanceConsole;
    QString firstArgument;  // taken only when there are exactly one or two arguments
    // Automatic update only: false for the path-file layout ("XML" exactly),
    // true for the product-folder layout (any other text).
    bool productFolderLayout = false;
};

// `arguments` without the program name.  The mode test is whether the first
// argument taken is non-empty, so an empty first argument starts the console.
CommandLine parseCommandLine(const QStringList& arguments);

}  // namespace startup
