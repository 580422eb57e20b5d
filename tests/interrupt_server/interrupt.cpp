/*
 * Gives the fault tests their databases, a child process to kill and the means to judge what the
 * kill left behind. Server work goes through SQL or through gfix, run as a child process with a
 * time limit. Files are watched from outside: filesIn feeds leftoverCopies, which waitForCopy
 * polls until a copy stands at the wanted point. A test starts an Operation, waits for its moment,
 * calls kill, and only then examines the files and the database.
 */
#include "interrupt.h"

#include "core/settings/connection.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace interrupt {

namespace {

struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Throws when the tool is missing, does not start or overruns the limit, and kills it first in the
// last case. A tool that crashed is reported as exit code -1, since its own code then means
// nothing.
ToolResult runTool(const QString& name, const QStringList& arguments, int timeoutMs = 60000) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) throw std::runtime_error(name.toStdString() + " not found: is Firebird installed?");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000)) throw std::runtime_error("cannot start " + program.toStdString());
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw std::runtime_error(name.toStdString() + " did not end within the bound");
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

QStringList login() {
    const settings::Login l = settings::databaseLogin();
    return {"-user", QString::fromStdString(l.user), "-password", QString::fromStdString(l.password)};
}

// The error text is built from `arguments` alone, so the user and password that login() adds are
// not printed with it.
void gfix(const std::string& path, const QStringList& arguments) {
    const ToolResult r =
        runTool("gfix", arguments + login() + QStringList{QString::fromStdString(fbtest::serverName(path))});
    if (r.exitCode != 0)
        throw std::runtime_error("gfix " + arguments.join(' ').toStdString() + ": " + r.output.toStdString());
}

}  // namespace

void createCustomerDatabase(const std::string& path, int customers, int fillerRows) {
    fbtest::createDatabaseOnServer(path);
    gfix(path, {"-write", "async"});
    // The filler text S is built once and stored in every row. A UUID has 36 characters as text:
    // 219 of them make 7884, still under 7900, so one more is added and S ends at 7920, within the
    // 8000 of PAD.
    fbtest::execute(
        fbtest::serverName(path),
        {"CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL)",
         "CREATE TABLE FILLER (N INTEGER NOT NULL, PAD VARCHAR(8000) NOT NULL)",
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(customers) +
             ") DO BEGIN INSERT INTO CUSTOMER VALUES (:I, 'customer ' || :I); I = I + 1; END END",
         // Text made of UUIDs: no runs for the record compression to shrink.
         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE S VARCHAR(8000) = ''; BEGIN "
         "WHILE (CHAR_LENGTH(S) < 7900) DO S = S || UUID_TO_CHAR(GEN_UUID()); "
         "WHILE (I < " +
             std::to_string(fillerRows) + ") DO BEGIN INSERT INTO FILLER VALUES (:I, :S); I = I + 1; END END"});
    gfix(path, {"-write", "sync"});  // as the product's databases run
}

int customerCount(const std::string& path) {
    return std::stoi(testsupport::column(fbtest::serverName(path), "select count(*) from CUSTOMER").at(0));
}

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex();
}

// The fsync has to come first: POSIX_FADV_DONTNEED drops only clean pages, so data not yet written
// would stay cached. Offset and length 0 mean the whole file.
void dropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.toStdString());
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

Validation validate(const std::string& path, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ToolResult r = runTool("gfix", QStringList{"-v", "-full"} + login() +
                                                 QStringList{QString::fromStdString(fbtest::serverName(path))});
        const bool shared =
            r.output.contains("secondary server attachments cannot validate") || r.output.contains("in use");
        // The time is checked after a run, so gfix runs at least once, and on timeout the caller
        // gets the last refusal as output, which clean() does not accept.
        if (!shared || clock.elapsed() > timeoutMs) return {r.exitCode, r.output};
        QThread::msleep(200);
    }
}

std::vector<Entry> filesIn(const QString& folder) {
    std::vector<Entry> out;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString(), ec)) {
        std::error_code sizeError;
        const auto size = e.file_size(sizeError);
        // Size -1 marks an entry whose size could not be read, for instance one renamed away since
        // it was listed.
        out.push_back(
            {QFile::decodeName(e.path().filename().c_str()), sizeError ? -1 : static_cast<std::int64_t>(size)});
    }
    return out;
}

std::vector<Entry> leftoverCopies(const QString& target) {
    const QFileInfo info(target);
    std::vector<Entry> out;
    for (const Entry& e : filesIn(info.absolutePath()))
        if (e.name.startsWith(info.fileName() + ".copy-")) out.push_back(e);
    return out;
}

std::int64_t waitForCopy(const QString& target, std::int64_t fullSize, CopyPoint state, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    std::int64_t first = -1;
    while (clock.elapsed() < timeoutMs) {
        const std::vector<Entry> copies = leftoverCopies(target);
        if (copies.size() == 1) {
            const std::int64_t size = copies.front().size;
            if (state == CopyPoint::Flushing && size == fullSize) return size;
            // Growth needs two sightings: the first size is only remembered, and a later, larger
            // one short of `fullSize` ends the wait. An unreadable size of -1 leaves `first`
            // unset.
            if (state == CopyPoint::Copying) {
                if (first < 0)
                    first = size;
                else if (size > first && size < fullSize)
                    return size;
            }
        }
        QThread::usleep(100);
    }
    return -1;
}

Operation::Operation(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(CORVEL_KILL_TARGET), arguments);
    if (!process_.waitForStarted(10000)) throw std::runtime_error("cannot start kill_target");
}

Operation::~Operation() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool Operation::kill() {
    const auto pid = static_cast<pid_t>(process_.processId());
    // Process id 0 means that the process is not running; passed to ::kill it would signal the
    // test's own process group.
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
    if (!process_.waitForFinished(10000)) return false;
    return process_.exitStatus() == QProcess::CrashExit;
}

QString Operation::output() { return QString::fromLocal8Bit(process_.readAll()); }

}  // namespace interrupt
