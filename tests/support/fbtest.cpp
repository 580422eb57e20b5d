#include "support/fbtest.h"

#include "core/ibx/detail/paramblock.h"
#include "core/ibx/login.h"
#include "core/settings/connection.h"

#include <ibase.h>

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fbtest {

namespace {

// Each fb_interpret call writes one message and moves the cursor on, until it returns 0. The
// status vector itself stays unchanged.
std::string statusText(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty()) text += " / ";
        text += line;
    }
    return text;
}

// An error vector starts with 1 followed by a nonzero code; a vector holding only warnings has 0
// in that second place and passes.
void check(const ISC_STATUS* status, const std::string& what) {
    if (status[0] == 1 && status[1] != 0) throw std::runtime_error(what + ": " + statusText(status));
}

std::string loginDpb() { return ibx::detail::buildDpb(ibx::loginParams()); }

// Changing the owner to another user needs root. The owner is set before the mode, and either
// failure throws.
void ownBy(const std::string& path, mode_t mode) {
    const passwd* user = ::getpwnam("firebird");
    const group* users = ::getgrnam("firebird");
    if (user == nullptr || users == nullptr)
        throw std::runtime_error("no user or group \"firebird\": is Firebird installed?");
    if (::chown(path.c_str(), user->pw_uid, users->gr_gid) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot hand " + path + " to the Firebird server");
}

void create(const std::string& name, const CreateOptions& options) {
    settings::Login login = settings::databaseLogin();
    std::string sql = "CREATE DATABASE '" + name + "' USER '" + login.user + "' PASSWORD '" + login.password +
                      "' PAGE_SIZE 4096 DEFAULT CHARACTER SET " + options.charset;
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // No database exists yet, so both handles go in as 0; CREATE DATABASE leaves db attached to
    // the new file.
    isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), static_cast<unsigned short>(options.dialect), nullptr);
    check(status, "create " + name);
    // The creating attachment must end here, or this process would still hold the file when it is
    // handed to the server.
    isc_detach_database(status, &db);
    check(status, "detach " + name);
}

}  // namespace

std::string serverName(const std::string& path) { return "127.0.0.1:" + path; }

ServerFolder::ServerFolder() {
    if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary folder");
    path_ = dir_.path().toStdString();
    ownBy(path_, 0770);
}

void handToServer(const std::string& file) { ownBy(file, 0660); }

void createDatabase(const std::string& path, const CreateOptions& options) {
    create(path, options);
    handToServer(path);
}

// The server process creates this file and so already owns it; no hand-over follows.
void createDatabaseOnServer(const std::string& path, const CreateOptions& options) {
    create(serverName(path), options);
}

// A failure is kept as text rather than thrown at once, so the rollback and the detach still
// happen first. Statements committed before the failing one stay in the database.
void execute(const std::string& connectName, const std::vector<std::string>& statements, int dialect) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    std::string dpb = loginDpb();
    isc_attach_database(status, 0, connectName.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    check(status, "attach " + connectName);
    std::string failure;
    for (const auto& sql : statements) {
        isc_tr_handle tr = 0;
        isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
        if (status[1] == 0)
            isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), static_cast<unsigned short>(dialect), nullptr);
        if (status[1] != 0) failure = sql + ": " + statusText(status);
        ISC_STATUS_ARRAY end{};
        if (tr != 0 && failure.empty()) isc_commit_transaction(end, &tr);
        if (tr != 0 && !failure.empty()) isc_rollback_transaction(end, &tr);
        if (failure.empty() && end[1] != 0) failure = sql + ": commit: " + statusText(end);
        if (!failure.empty()) break;
    }
    ISC_STATUS_ARRAY detach{};
    isc_detach_database(detach, &db);
    if (!failure.empty()) throw std::runtime_error(failure);
}

// A destructor must not throw, so a database that cannot be attached is left alone. If the drop
// fails the attachment is still open and has to be detached.
DropGuard::~DropGuard() {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    std::string dpb = loginDpb();
    isc_attach_database(status, 0, name_.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    if (status[1] != 0) return;
    isc_drop_database(status, &db);
    if (status[1] != 0) isc_detach_database(status, &db);
}

// The guard exists before the database does, so a throw from createDatabase still runs its drop.
// Members are destroyed in reverse order: the database is dropped before its folder is removed.
ScratchDatabase::ScratchDatabase(const CreateOptions& options) : path_(folder_.file("test.fdb")), guard_(path_) {
    createDatabase(path_, options);
}

void nbackup(const std::string& option, const std::string& path) {
    const QString program = QStandardPaths::findExecutable("nbackup");
    if (program.isEmpty()) throw std::runtime_error("nbackup not found: is Firebird installed?");
    const settings::Login login = settings::databaseLogin();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QString::fromStdString(option), QString::fromStdString(path), "-user",
                      QString::fromStdString(login.user), "-password", QString::fromStdString(login.password)});
    // Also false when the program could not be started, not just after 60 seconds.
    if (!p.waitForFinished(60000)) throw std::runtime_error("nbackup " + option + " did not end");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("nbackup " + option + " " + path + " failed: " + p.readAll().toStdString());
}

void setHeaderFlags(const std::string& path, unsigned mask, unsigned set) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadWrite)) throw std::runtime_error("cannot open " + path);
    constexpr int kFlags = 42;  // the header page's flags, little-endian
    file.seek(kFlags);
    const QByteArray bytes = file.read(2);
    if (bytes.size() != 2) throw std::runtime_error("no header page in " + path);
    unsigned flags = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    // Bits of `set` outside `mask` are ignored: flags 0x0123 with mask 0x00f0 and set 0x0040 give
    // 0x0143, written as bytes 43 01.
    flags = (flags & ~mask) | (set & mask);
    const char out[2] = {static_cast<char>(flags & 0xff), static_cast<char>(flags >> 8)};
    // Reading moved the position two bytes on, so it is set back before writing.
    file.seek(kFlags);
    if (file.write(out, 2) != 2 || !file.flush()) throw std::runtime_error("cannot write " + path);
}

OtherAttachment::OtherAttachment(const std::string& connectName, int seconds) {
    // isql reads the login from the environment; the query, then a pause
    // while it stays attached, come through a pipe from the shell.  The shell
    // leads a process group of its own, so the whole pipeline can be ended.
    const settings::Login login = settings::databaseLogin();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", QString::fromStdString(login.user));
    env.insert("ISC_PASSWORD", QString::fromStdString(login.password));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments after the script become $0, the connection name, and $1, the seconds, so
    // neither needs quoting within it. The sleep holds the pipe open; when it ends, isql meets end
    // of input and quits.
    process_.start(
        "setsid",
        {"sh", "-c", "(echo \"select 'attached' from rdb\\$database;\"; sleep \"$1\") | exec isql-fb -q \"$0\"",
         QString::fromStdString(connectName), QString::number(seconds)});
    // Waits at most about 30 seconds (300 rounds of 100 ms). Running out of time does not throw:
    // attached() stays false and output() tells what came.
    for (int i = 0; i < 300 && !attached_ && process_.state() != QProcess::NotRunning; ++i) {
        process_.waitForReadyRead(100);
        output_ += QString::fromLocal8Bit(process_.readAll());
        attached_ = output_.contains("attached\n") || output_.contains("attached \n");
    }
}

// The negative process id signals the whole group; killing the shell alone would leave isql
// attached and the sleep running.
OtherAttachment::~OtherAttachment() {
    if (process_.state() != QProcess::NotRunning) {
        ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }
}

}  // namespace fbtest
