#include "tools/cli/terminal.h"

#include "core/ibx/signals.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace cli {

namespace {

const char* const kRed = "\x1b[31m";
const char* const kBlue = "\x1b[34m";
const char* const kPlain = "\x1b[0m";
const char* const kClearLine = "\r\x1b[K";

QByteArray lineBytes(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.toLocal8Bit();
}

void write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printColoured(FILE* stream, const char* colour, const QString& text) {
    const bool coloured = colour && isTerminal(stream);
    if (coloured) std::fputs(colour, stream);
    write(stream, lineBytes(text));
    if (coloured) std::fputs(kPlain, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

bool isTerminal(FILE* stream) { return ::isatty(fileno(stream)) == 1; }

void printLine(FILE* stream, const QString& text) { printColoured(stream, nullptr, text); }

void printEntry(FILE* stream, corelog::EntryKind kind, const QString& line) {
    printColoured(stream, kind == corelog::EntryKind::Error ? kRed : kind == corelog::EntryKind::Info ? kBlue : nullptr,
                  line);
}

void printError(FILE* stream, const QString& text) { printColoured(stream, kRed, text); }

StatusLine::StatusLine(FILE* stream) : stream_(stream), terminal_(isTerminal(stream)) {}

void StatusLine::show(const QString& text, bool now) {
    text_ = text;
    if (!terminal_) return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && shown_ && at - last_ < std::chrono::milliseconds(100)) return;
    last_ = at;
    draw();
}

void StatusLine::draw() {
    std::fputs(kClearLine, stream_);
    write(stream_, text_.toLocal8Bit());
    std::fflush(stream_);
    shown_ = true;
}

void StatusLine::clear() {
    if (!shown_) return;
    std::fputs(kClearLine, stream_);
    std::fflush(stream_);
    shown_ = false;
}

void StatusLine::restore() {
    if (terminal_ && !shown_ && !text_.isEmpty()) draw();
}

void StatusLine::end() {
    clear();
    text_.clear();
}

QString statementProgressText(const script::StatementProgress& p) {
    const QString file = p.at.file.empty() ? QString() : QFileInfo(QFile::decodeName(p.at.file.c_str())).fileName();
    return QStringLiteral("%1 of %2 statements run; %3line %4")
        .arg(p.done)
        .arg(p.total)
        .arg(file.isEmpty() ? QString() : file + QStringLiteral(", "))
        .arg(p.at.line);
}

void printVersion(const char* program) { std::printf("%s %s\n", program, CORVEL_VERSION); }

int usageError(const char* program, const QString& problem) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, problem.toLocal8Bit().constData());
    return 2;
}

void catchInterrupts(std::atomic<bool>& flag, std::function<void(int)> onSignal) {
    static sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One the program was started to ignore (nohup, a background job)
        // stays ignored: blocked, it would be waited for all the same.
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&interrupts, signal);
    }
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    ibx::KeepAttachmentsOnSignals();
    std::thread([&flag, onSignal = std::move(onSignal)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&interrupts, &signal) != 0) continue;
            flag = true;
            if (onSignal) onSignal(signal);
        }
    }).detach();
}

}  // namespace cli
