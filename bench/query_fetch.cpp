// Forward-only reading of a large result: TIBQuery (unidirectional, every
// field read as text) beside a bare isc_dsql_fetch loop, embedded and
// through the server.  Each case runs in a process of its own so that its
// peak memory is its own.  bench/README.md has the figures.
//
//   bench_query_fetch [rows...]          all cases (default 100000 1000000)
//   bench_query_fetch --case MODE ROUTE ROWS DATABASE
//                                        one case; prints "rows seconds peak_kb"

#include "benchsupport.h"
#include "core/ibx/ibx.h"
#include "core/settings/connection.h"

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::check;
using bench::giveToServer;
using bench::peakKb;

// Compares two ways of reading the same rows, by time and by peak memory. The parent process makes
// a scratch database, fills one table and starts itself again for each run; the child goes through
// runCase, which reads the table and prints three numbers that runChild parses from the pipe. The
// readers hand their time to runCase through a global, while the row count is the return value.
// The table must be filled and committed before the first child starts, and the parent's Scratch
// object removes it at the end.
constexpr long kTableRows = 1000000;

std::string query(long rows) { return "select ID, NAME, AMOUNT from B rows " + std::to_string(rows); }

// The limit: fetch into one XSQLDA, touch nothing.
using Clock = std::chrono::steady_clock;
// Both readers set this, the warm-up read too, so it holds the time of the last read only.
double g_fetchSeconds = 0;  // execute and fetch loop only, without connecting

// Connects with the bare client interface, prepares the query, then times execute and fetch alone.
// Returns the number of rows fetched; the caller compares it with the number asked for.
long rawFetch(const std::string& database, long rows) {
    settings::Login login = settings::databaseLogin();
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    for (auto [item, value] : {std::pair{isc_dpb_user_name, login.user}, std::pair{isc_dpb_password, login.password}}) {
        dpb += static_cast<char>(item);
        // Each entry is an item byte, a length byte and the value, so a six-letter user name takes
        // 8 bytes. With one byte for the length, a value can have at most 255.
        dpb += static_cast<char>(value.size());
        dpb += value;
    }
    // Handles released on every path, the error path included.
    struct Handles {
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        ~Handles() {
            ISC_STATUS_ARRAY ignored{};
            // The statement goes before its transaction and the transaction before the connection.
            // A handle still 0 was never opened and is skipped, so this works after a failure at
            // any step.
            if (stmt) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
            if (tr) isc_commit_transaction(ignored, &tr);
            if (db) isc_detach_database(ignored, &db);
        }
    } h;
    ISC_STATUS_ARRAY status{};
    isc_attach_database(status, 0, database.c_str(), &h.db, static_cast<short>(dpb.size()), dpb.data());
    check(status);
    isc_start_transaction(status, &h.tr, 1, &h.db, 0, nullptr);
    check(status);
    isc_dsql_allocate_statement(status, &h.db, &h.stmt);
    check(status);
    std::vector<char> sqldaBuffer(XSQLDA_LENGTH(3));
    auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBuffer.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 3;
    // Length 0 means the text ends at its null byte. Preparing also describes the three columns,
    // and the buffers below are sized from that.
    isc_dsql_prepare(status, &h.tr, &h.stmt, 0, query(rows).c_str(), 3, sqlda);
    check(status);
    std::vector<std::vector<char>> buffers(3);
    std::vector<short> nulls(3);
    for (int i = 0; i < 3; ++i) {
        XSQLVAR& var = sqlda->sqlvar[i];
        // A varchar arrives with a two-byte length in front that sqllen leaves out: the 40-byte
        // NAME needs 42. The other columns just have two bytes to spare.
        buffers[i].resize(static_cast<std::size_t>(var.sqllen) + 2);
        var.sqldata = buffers[i].data();
        var.sqlind = &nulls[i];
        // The low bit marks the column as nullable, which makes the client use sqlind.
        var.sqltype |= 1;
    }
    auto start = Clock::now();
    isc_dsql_execute(status, &h.tr, &h.stmt, 3, nullptr);
    check(status);
    // Fetch returns 0 for a row and 100 at the end, but an error ends the loop as well, hence the
    // status check after it.
    long count = 0;
    while (isc_dsql_fetch(status, &h.stmt, 3, sqlda) == 0) ++count;
    check(status);
    g_fetchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return count;
}

// Does the same work through the component layer. Connecting and preparing stay outside the clock,
// as in rawFetch, so that the two times can be compared.
long tibQuery(const std::string& database, long rows) {
    ibx::TIBDatabase db;
    db.SetDatabaseName(database);
    db.Params() = ibx::loginParams();
    db.Open();
    ibx::TIBTransaction transaction;
    transaction.SetDefaultDatabase(&db);
    ibx::TIBQuery q;
    q.SetTransaction(&transaction);
    q.SetSQLText(query(rows));
    q.Prepare();
    auto start = Clock::now();
    q.Open();
    std::vector<ibx::TField> fields;
    // The field objects are taken once and read again on each row, so the loop doesn't pay for
    // looking them up.
    for (int i = 0; i < q.FieldCount(); ++i) fields.push_back(q.Fields(i));
    // Adding up the sizes gives the text a use, and a total of 0 shows that nothing was read.
    std::size_t bytes = 0;
    for (; !q.Eof(); q.Next())
        for (const auto& field : fields) bytes += field.AsString().size();
    g_fetchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (bytes == 0) throw std::runtime_error("no data read");
    long count = static_cast<long>(q.RecordCount());
    q.Close();
    transaction.Commit();
    return count;
}

int runCase(const std::string& mode, const std::string& database, long rows) {
    // Every case first reads the whole table once, so the engine's page
    // cache has its full size and holds the same pages whatever comes next:
    // what differs in the peak is then what the reading itself keeps.
    rawFetch(database, kTableRows);
    long count = mode == "raw" ? rawFetch(database, rows) : tibQuery(database, rows);
    // The exception keeps the result line from being printed, and its absence is how runChild
    // notices a failed case.
    if (count != rows) throw std::runtime_error("read " + std::to_string(count) + " rows of " + std::to_string(rows));
    std::printf("%ld %.6f %ld\n", count, g_fetchSeconds, peakKb());
    return 0;
}

void createTable(const std::string& path) {
    settings::Login login = settings::databaseLogin();
    ibx::TIBDatabase db;
    db.SetDatabaseName(path);
    db.SetParamsText("USER '" + login.user + "' PASSWORD '" + login.password +
                     "' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE");
    db.CreateDatabase();
    ibx::TIBTransaction transaction;
    transaction.SetDefaultDatabase(&db);
    ibx::TIBSQL sql;
    sql.SetTransaction(&transaction);
    // The :i in the block below is the block's own variable and must not be taken for a query
    // parameter.
    sql.SetParamCheck(false);
    transaction.StartTransaction();
    sql.SetSQLText("create table B (ID integer, NAME varchar(40), AMOUNT numeric(12,2))");
    sql.ExecQuery();
    // The table has to be committed before a later statement can use it.
    transaction.Commit();
    transaction.StartTransaction();
    // The server runs the whole loop in one request. Row 4, for example, gets 'customer name
    // number 4' and 5.00.
    sql.SetSQLText("execute block as declare i integer = 1; begin while (i <= " + std::to_string(kTableRows) +
                   ") do begin insert into B values (:i, 'customer name number ' || :i, :i * 1.25); "
                   "i = i + 1; end end");
    sql.ExecQuery();
    transaction.Commit();
}

struct Result {
    double seconds = 0;
    long peakKb = 0;
};

// One case in a child process; a failed case (the server restarted by
// someone else, say) is tried again twice.
Result runChild(const std::string& self, const std::string& mode, const std::string& database, long rows) {
    // The order must match main: mode, rows and database become argv[2], argv[3] and argv[4].
    std::string command = "'" + self + "' --case " + mode + " " + std::to_string(rows) + " '" + database + "'";
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) throw std::runtime_error("cannot run " + command);
        long count = 0;
        Result result;
        // A child that failed wrote its message to standard error only, so fewer than three
        // numbers are found here and the case runs again.
        if (std::fscanf(pipe.get(), "%ld %lf %ld", &count, &result.seconds, &result.peakKb) == 3) return result;
        sleep(2);
    }
    throw std::runtime_error("case failed: " + command);
}

// The bench database and its folder go, whatever happens.
struct Scratch {
    std::string folder;
    std::string path;
    ~Scratch() {
        try {
            ibx::TIBDatabase db;
            db.SetDatabaseName(path);
            db.Params() = ibx::loginParams();
            db.Open();
            db.DropDatabase();
        } catch (...) {
            unlink(path.c_str());
        }
        // Only an empty folder can be removed, so this comes last.
        rmdir(folder.c_str());
    }
};

}  // namespace

// With the try around the whole body, scratch is already destroyed when the handler at the end
// runs, so an error also cleans up.
int main(int argc, char** argv) try {
    if (argc == 5 && std::strcmp(argv[1], "--case") == 0) return runCase(argv[2], argv[4], std::atol(argv[3]));

    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {100000, 1000000};
    // Text that isn't a number becomes 0 and is refused here; above the limit the table has no
    // rows to give.
    for (long rows : counts)
        if (rows < 1 || rows > kTableRows) throw std::runtime_error("row counts go from 1 to 1000000");

    char folderTemplate[] = "/tmp/bench_query_fetch.XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("cannot make a temporary folder");
    const Scratch scratch{folderTemplate, std::string(folderTemplate) + "/bench.fdb"};
    const std::string& path = scratch.path;
    giveToServer(scratch.folder, 0770);
    std::fprintf(stderr, "filling %ld rows into %s ...\n", kTableRows, path.c_str());
    createTable(path);
    // The file exists only since createTable, so it needs its own call after the folder's.
    giveToServer(path, 0660);

    // popen runs a shell, where /proc/self would mean another process, so the path names this one
    // by its number.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    constexpr int kRuns = 5;  // best of five
    std::printf(
        "| route | rows | raw fetch rows/s | TIBQuery rows/s | TIBQuery / raw time | raw peak KB | TIBQuery peak KB "
        "|\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const char* route : {"embedded", "127.0.0.1"}) {
        // A bare path makes the client open the file itself; the host prefix sends the same path
        // through the server.
        const std::string database = std::strcmp(route, "embedded") == 0 ? path : "127.0.0.1:" + path;
        for (long rows : counts) {
            Result best[2];
            for (int mode = 0; mode < 2; ++mode) {
                for (int run = 0; run < kRuns; ++run) {
                    Result r = runChild(self, mode == 0 ? "raw" : "tibquery", database, rows);
                    // The first run sets the value, as the initial 0 would beat every real time.
                    // Time keeps the lowest and memory the highest, so the two may come from
                    // different runs: 1.2 s with 900 KB and 1.0 s with 950 KB give 1.0 and 950.
                    if (run == 0 || r.seconds < best[mode].seconds) best[mode].seconds = r.seconds;
                    best[mode].peakKb = std::max(best[mode].peakKb, r.peakKb);
                }
            }
            // Index 0 is the raw loop and 1 is TIBQuery; a ratio of 1.50 means TIBQuery took half
            // as long again.
            std::printf("| %s | %ld | %.0f | %.0f | %.2f | %ld | %ld |\n", route, rows, rows / best[0].seconds,
                        rows / best[1].seconds, best[1].seconds / best[0].seconds, best[0].peakKb, best[1].peakKb);
            std::fflush(stdout);
        }
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_query_fetch: %s\n", error.what());
    return 1;
}
