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

// The arguments as the program received them, without the program name.
// Read before the application object exists: Qt takes its own options
// (-style, -reverse, ...) out of argv, and they count here like any other.
QStringList programArguments(int argc, char** argv);

}  // namespace startup
