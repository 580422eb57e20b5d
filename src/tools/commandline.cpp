/*
 * Prints lines in the locale's encoding and answers the common command-line options, handing the
 * caller an exit status or nothing when the program should go on.
 */
#include "tools/commandline.h"

#include <QCommandLineParser>

namespace tools {

// Writes by length, and line breaks inside the text stay as they are; nothing is flushed here.
void printLine(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
}

int usageError(const char* program, const QString& problem) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, qPrintable(problem));
    return 2;
}

std::optional<int> parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, const char* program,
                                    const char* help) {
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("version"));
    parser.addOptions({helpOption, versionOption});
    // Bad options are answered before --help or --version is looked at, and the 2 from usageError
    // becomes the exit status.
    if (!parser.parse(arguments)) return usageError(program, parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(help, stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", program, CORVEL_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace tools
