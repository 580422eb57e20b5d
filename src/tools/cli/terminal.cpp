/*
 * Writes text to the terminal, parses the common command-line options and takes interrupts on a
 * thread of their own. Log lines go through one helper that adds colour only on a terminal and
 * flushes. The status line remembers its text apart from whether it is on screen, so it can be
 * cleared for other output and then restored. Signals are blocked first and then collected by a
 * waiting thread, which makes the order of calls at program start matter.
 */
#include "tools/cli/terminal.h"

#include "core/ibx/signals.h"
#include "core/console/copyprogress.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace cli {

namespace {

const char* const kRed = "\x1b[31m";
const char* const kBlue = "\x1b[34m";
const char* const kPlain = "\x1b[0m";
const char* const kClearLine = "\r\x1b[K";

QByteArray lineBytes(QString text) {
    // CR LF goes first so that it becomes one break: "a\r\nb\rc" gives three lines. Replacing lone
    // CRs first would turn each CR LF into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.toLocal8Bit();
}

void write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printColoured(FILE* stream, const char* colour, const QString& text) {
    // Escape sequences are left out when the stream is a file or a pipe, so they do not end up in
    // saved output.
    const bool coloured = colour && isTerminal(stream);
    if (coloured) std::fputs(colour, stream);
    write(stream, lineBytes(text));
    if (coloured) std::fputs(kPlain, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

bool isTerminal(FILE* stream) { return ::isatty(fileno(stream)) == 1; }

QByteArray terminalBytes(const QString& text) {
    // The terminal's encoding, from the environment's locale, read once: this
    // runs for every output line.
    static const QByteArray codeset = [] {
        // Without this call the program stays in the "C" locale and nl_langinfo would not report
        // the user's character set. An empty result stands for UTF-8, where no conversion is
        // needed.
        std::setlocale(LC_CTYPE, "");
        const QByteArray name(nl_langinfo(CODESET));
        return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0
                   ? QByteArray()
                   : name;
    }();
    QByteArray utf8 = text.toUtf8();
    if (codeset.isEmpty()) return utf8;
    const iconv_t cd = iconv_open(codeset.constData(), "UTF-8");
    // With no converter for the character set, the UTF-8 bytes are returned unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    QByteArray out;
    char buffer[4096];
    char* in = utf8.data();
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<qsizetype>(to - buffer));
        // E2BIG only means that `buffer` is full: its content has been appended, and the next
        // round goes on from where `in` now points.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // A character the terminal cannot show: "?" in its place.
        out.append('?');
        // Skips the whole character, its lead byte and the continuation bytes (10xxxxxx) after it,
        // so a three-byte kana yields one "?" and not three.
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

void printLine(FILE* stream, const QString& text) { printColoured(stream, nullptr, text); }

void printEntry(FILE* stream, corelog::EntryKind kind, const QString& line) {
    printColoured(stream,
                  kind == corelog::EntryKind::Error  ? kRed
                  : kind == corelog::EntryKind::Info ? kBlue
                                                     : nullptr,
                  line);
}

void printError(FILE* stream, const QString& text) { printColoured(stream, kRed, text); }

StatusLine::StatusLine(FILE* stream) : stream_(stream), terminal_(isTerminal(stream)) {}

void StatusLine::show(const QString& text, bool now) {
    // Stored even when nothing is drawn, so restore() brings back the newest text and not the last
    // one drawn.
    text_ = text;
    if (!terminal_) return;
    const auto at = std::chrono::steady_clock::now();
    // The limit holds only while a line is on screen; after clear() the next text is drawn at
    // once.
    if (!now && shown_ && at - last_ < std::chrono::milliseconds(100)) return;
    last_ = at;
    draw();
}

namespace {

// Columns a character takes on a terminal: two for the wide East Asian
// ranges (kana, kanji, full-width forms), one otherwise.
int columns(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The end of `text` that fits in `width` columns, "..." first where it was
// cut: a line that wrapped could not be overwritten.
QString fitted(const QString& text, int width) {
    // Works on code points, so a surrogate pair counts as one character and is never cut in half.
    const QList<uint> chars = text.toUcs4();
    int used = 0;
    qsizetype from = chars.size();
    while (from > 0 && used + columns(chars[from - 1]) <= width) used += columns(chars[--from]);
    if (from == 0) return text;
    // Room for the dots is made by dropping more from the front. With width 10, "abcdefghijkl"
    // first keeps its last 10 letters, then 7, giving "...fghijkl".
    const int mark = 3;
    while (from < chars.size() && used + mark > width) used -= columns(chars[from++]);
    return QStringLiteral("...") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + from), chars.size() - from);
}

int terminalWidth(FILE* stream) {
    winsize size{};
    // A reported width of 0 or 1 is not usable, as draw() takes one column off; 80 is assumed
    // then, and also when the query fails.
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return 80;
}

}  // namespace

void StatusLine::draw() {
    std::fputs(kClearLine, stream_);
    // One column stays free: a line that fills the last one wraps on some
    // terminals.
    write(stream_, fitted(text_, terminalWidth(stream_) - 1).toLocal8Bit());
    std::fflush(stream_);
    shown_ = true;
}

void StatusLine::clear() {
    // shown_ becomes true only in draw(), so nothing is written to a stream that is not a
    // terminal.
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
    // With the text gone, a later restore() has nothing to draw.
    text_.clear();
}

// The returned function keeps a reference to `line`, which must outlive it. Time is measured from
// this call, not from the first progress report. The report with done >= total is drawn at once,
// so the limit in show() cannot swallow the final state.
std::function<void(std::uint64_t, std::uint64_t)> copyProgressLine(StatusLine& line, const QString& what) {
    auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [&line, what, started](std::uint64_t done, std::uint64_t total) {
        if (total <= steps::kCopyProgressFrom) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *started).count();
        line.show(what + QStringLiteral("  ") + steps::CopyProgressText(done, total, elapsed), done >= total);
    };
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

std::optional<int> parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, const char* program,
                                    const char* help) {
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("version"));
    parser.addOptions({helpOption, versionOption});
    // parse() reports a bad option by returning false and leaves the exit to the caller. It is
    // checked first, so an unknown option gives 2 even beside --help; with both --help and
    // --version, help wins.
    if (!parser.parse(arguments)) return usageError(program, parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(help, stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        printVersion(program);
        return 0;
    }
    return std::nullopt;
}

void catchInterrupts(std::atomic<bool>& flag, std::function<void(int)> onSignal) {
    // Static because the detached thread goes on reading it after this function has returned.
    // `flag` is held by reference and must live as long as the program.
    static sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One the program was started to ignore (nohup, a background job)
        // stays ignored: blocked, it would be waited for all the same.
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&interrupts, signal);
    }
    // Must come before any thread is started: new threads inherit the mask, and a thread with the
    // signal unblocked could receive it in place of sigwait.
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    ibx::KeepAttachmentsOnSignals();
    std::thread([&flag, onSignal = std::move(onSignal)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&interrupts, &signal) != 0) continue;
            flag = true;
            // Runs on an ordinary thread, not in a signal handler, so it is not limited to
            // async-signal-safe calls. The next signal is taken only after it returns.
            if (onSignal) onSignal(signal);
        }
    }).detach();
}

}  // namespace cli
