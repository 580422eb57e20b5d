#pragma once
// Shared pieces of the fault tests: databases with customer rows and filler
// large enough for a copy to be caught part-way, file digests, the server's
// own validation, and the operation process that the tests kill.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace interrupt {

// A new database at `path`, created by the server, with `customers`
// committed rows in CUSTOMER (ID 1..customers) and `fillerRows` rows of
// about 8 KB of data that does not compress in FILLER (some 8.4 KB of file
// each).  Forced writes are off while it is filled, so a few hundred
// megabytes take seconds.
void createCustomerDatabase(const std::string& path, int customers, int fillerRows);

// Number of rows in CUSTOMER, read through the server.
int customerCount(const std::string& path);

// Digest of the whole file's bytes; empty when it cannot be read.
QByteArray digest(const QString& path);

// Writes the file's data to disk and drops it from the page cache, so a copy
// of it reads the disk and lasts long enough to be caught part-way.
void dropFromCache(const QString& path);

// The server's full validation of the database (gfix -v -full through the
// server).  Validation needs the database to itself: while another
// attachment remains (a killed client's, until the server has ended it)
// it is retried, up to `timeoutMs`.  gfix ends with status 0 even when it
// found errors: only no output at all means a clean database.
struct Validation {
    int exitCode = -1;
    QString output;
    bool clean() const { return exitCode == 0 && output.trimmed().isEmpty(); }
};
Validation validate(const std::string& path, int timeoutMs = 30000);

// Names and sizes of the files in a folder.
struct Entry {
    QString name;
    std::int64_t size = 0;
};
std::vector<Entry> filesIn(const QString& folder);

// kill_target running one operation; killed with SIGKILL when the test ends
// early.
class Operation {
public:
    explicit Operation(const QStringList& arguments);
    ~Operation();
    // SIGKILL, then waits (bounded) for the process to end; true when it
    // ended through the signal.
    bool kill();
    // What the process wrote, for failure messages.
    QString output();

private:
    QProcess process_;
};

// Waits, polling every 0.1 ms up to `timeoutMs`, for the temporary file
// that platform::copyFile writes beside `target` ("<target>.copy-XXXXXX")
// to reach the state `state` asks for, and returns its size then (-1 on
// timeout).  Copying: seen growing and still short of `fullSize`.
// Flushing: all `fullSize` bytes written, not yet renamed.
enum class CopyPoint { Copying, Flushing };
std::int64_t waitForCopy(const QString& target, std::int64_t fullSize, CopyPoint state, int timeoutMs = 30000);

// The temporary copies of `target` that are left in its folder.
std::vector<Entry> leftoverCopies(const QString& target);

}  // namespace interrupt
