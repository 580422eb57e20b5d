#pragma once
// Real Firebird databases for tests.  Tests run as root, the server as the
// user "firebird": a folder for databases belongs to firebird and every
// file this process creates embedded is handed over before the server
// opens it.  Set-up and clean-up use the client library directly, not the
// layer under test.  Nothing here skips: without Firebird, tests fail.

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace fbtest {

// "127.0.0.1:" + path: the same file through the server.
std::string serverName(const std::string& path);

// A temporary folder the server can use; removed with everything in it.
class ServerFolder {
public:
    ServerFolder();  // throws std::runtime_error when it cannot be prepared
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    QTemporaryDir dir_;
    std::string path_;
};

// Gives a file made by this process to firebird:firebird, mode 0660.
void handToServer(const std::string& file);

struct CreateOptions {
    int dialect = 3;
    std::string charset = "NONE";
};

// A new database at `path`, created embedded and handed to the server.
void createDatabase(const std::string& path, const CreateOptions& options = {});
// A new database at `path`, created by the server ("127.0.0.1:" + path).
void createDatabaseOnServer(const std::string& path, const CreateOptions& options = {});

// Runs each statement in a transaction of its own and commits it, so DDL
// is in place for the statements after it (connection character set NONE,
// dialect 3 unless told); stops at the first failure with std::runtime_error.  `connectName` is a path or "host:path".
void execute(const std::string& connectName, const std::vector<std::string>& statements, int dialect = 3);

// Runs nbackup with `option` on the database file at `path` (nbackup wants
// the file's own path, not a server name): "-L" puts it into the server's
// backup lock, "-N" ends the lock.  Throws std::runtime_error with what
// nbackup said when it fails.
void nbackup(const std::string& option, const std::string& path);

// The flags of the header page of the database file at `path`, as the file
// holds them; `set` replaces the bits of `mask` with its own.  For states
// that the running server cannot be made to leave behind (a merge cut off).
void setHeaderFlags(const std::string& path, unsigned mask, unsigned set);

// Drops the database when it goes out of scope (errors ignored).
class DropGuard {
public:
    explicit DropGuard(std::string connectName) : name_(std::move(connectName)) {}
    ~DropGuard();
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;

private:
    std::string name_;
};

// A folder with one new database "test.fdb" in it, created embedded,
// dropped at the end.  path() opens it embedded, remote() through the server.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const CreateOptions& options = {});
    const std::string& path() const { return path_; }
    std::string remote() const { return serverName(path_); }
    const ServerFolder& folder() const { return folder_; }

private:
    ServerFolder folder_;
    std::string path_;
    DropGuard guard_;
};

// Another process attached to a database: isql, through the server
// ("127.0.0.1:" + path) or opening the file embedded (a plain path), as a
// user's program would.  The constructor returns once isql has answered a
// query on it; the process (with its attachment) ends `seconds` later, or
// when the object goes.
class OtherAttachment {
public:
    explicit OtherAttachment(const std::string& connectName, int seconds = 600);
    ~OtherAttachment();
    OtherAttachment(const OtherAttachment&) = delete;
    OtherAttachment& operator=(const OtherAttachment&) = delete;
    bool attached() const { return attached_; }
    // What isql said, for failure messages.
    QString output() const { return output_; }

private:
    QProcess process_;
    bool attached_ = false;
    QString output_;
};

}  // namespace fbtest
