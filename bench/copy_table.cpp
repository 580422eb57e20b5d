// The copy engine's DB update beside a bare client-library copy loop (a
// prepared INSERT with the fetched row bound as its parameters, text BLOBs
// fetched and bound as VARCHAR, one transaction), embedded and through the
// server, on a mixed-type table of which 90% of the rows carry a short text
// BLOB.  The engine runs once with a host that does nothing and once with
// a host that does the copy tool window's per-row work (label, two bars,
// message pumping) on real widgets.  Each case runs in a process of its own
// so that its peak memory is its own.  Last, the engine's run with
// --verify (every value compared, and the check after the last table)
// against its run without.  bench/README.md has the figures.
//
//   bench_copy_table [rows [runs]]          all cases (default 1000000 rows,
//                                           the median of 1 run each)
//   bench_copy_table --case MODE SOURCE TARGET ROWS
//                                           one case; prints "seconds peak_kb"
//                                           (MODE loop, engine, window, verify)

#include "benchsupport.h"
#include "core/copy/copyengine.h"
#include "core/ibx/detail/paramblock.h"
#include "core/ibx/ibx.h"
#include "core/ibx/login.h"

#include <ibase.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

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

using Clock = std::chrono::steady_clock;
using bench::check;
using bench::giveToServer;
using bench::peakKb;

// The bare loop: rows fetched into one XSQLDA that is then the INSERT's
// input, the BLOB column fetched as VARCHAR and bound as such.
double bareLoop(const std::string& source, const std::string& target) {
    const std::string dpb = ibx::detail::buildDpb(ibx::loginParams());
    ISC_STATUS_ARRAY st{};
    isc_db_handle src = 0, tgt = 0;
    check((isc_attach_database(st, 0, source.c_str(), &src, static_cast<short>(dpb.size()), dpb.data()), st));
    check((isc_attach_database(st, 0, target.c_str(), &tgt, static_cast<short>(dpb.size()), dpb.data()), st));
    const auto start = Clock::now();
    isc_tr_handle srcTr = 0, tgtTr = 0;
    static char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    check((isc_start_transaction(st, &srcTr, 1, &src, static_cast<short>(sizeof tpb), tpb), st));
    check((isc_start_transaction(st, &tgtTr, 1, &tgt, static_cast<short>(sizeof tpb), tpb), st));

    // The longest text BLOB decides whether it fits a VARCHAR.
    isc_stmt_handle sel = 0, ins = 0;
    XSQLDA* one = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(1)));
    one->version = SQLDA_VERSION1;
    one->sqln = 1;
    check((isc_dsql_allocate_statement(st, &src, &sel), st));
    const char* longest = "select coalesce(max(octet_length(MEMO)), 1) from MIX";
    check((isc_dsql_prepare(st, &srcTr, &sel, 0, longest, 3, one), st));
    ISC_INT64 maxLength = 0;
    short nullFlag = 0;
    one->sqlvar[0].sqltype = SQL_INT64 + 1;
    one->sqlvar[0].sqlscale = 0;
    one->sqlvar[0].sqldata = reinterpret_cast<char*>(&maxLength);
    one->sqlvar[0].sqlind = &nullFlag;
    check((isc_dsql_execute(st, &srcTr, &sel, 3, nullptr), st));
    check((isc_dsql_fetch(st, &sel, 3, one), st));
    check((isc_dsql_free_statement(st, &sel, DSQL_close), st));
    free(one);
    if (maxLength > 32765) throw std::runtime_error("the bench's BLOBs are longer than a VARCHAR");

    const std::string select = "select ID, CODE, NAME, AMOUNT, RATE, DT, TS, cast(MEMO as varchar(" +
                               std::to_string(maxLength) + ")) from MIX";
    XSQLDA* out = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(8)));
    out->version = SQLDA_VERSION1;
    out->sqln = 8;
    check((isc_dsql_prepare(st, &srcTr, &sel, 0, select.c_str(), 3, out), st));
    std::vector<std::vector<char>> buffers(8);
    std::vector<short> flags(8);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        const int type = v.sqltype & ~1;
        buffers[i].resize(static_cast<std::size_t>(v.sqllen) + (type == SQL_VARYING ? 2 : 0) + 8);
        v.sqldata = buffers[i].data();
        v.sqlind = &flags[i];
        v.sqltype |= 1;
    }
    check((isc_dsql_allocate_statement(st, &tgt, &ins), st));
    const char* insert = "insert into MIX (ID, CODE, NAME, AMOUNT, RATE, DT, TS, MEMO) values (?, ?, ?, ?, ?, ?, ?, ?)";
    check((isc_dsql_prepare(st, &tgtTr, &ins, 0, insert, 3, nullptr), st));
    check((isc_dsql_execute(st, &srcTr, &sel, 3, nullptr), st));
    long rows = 0;
    for (;;) {
        const ISC_STATUS fetched = isc_dsql_fetch(st, &sel, 3, out);
        if (fetched == 100) break;
        check(st);
        check((isc_dsql_execute(st, &tgtTr, &ins, 3, out), st));
        ++rows;
    }
    check((isc_commit_transaction(st, &tgtTr), st));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    isc_dsql_free_statement(st, &sel, DSQL_drop);
    isc_dsql_free_statement(st, &ins, DSQL_drop);
    isc_commit_transaction(st, &srcTr);
    free(out);
    isc_detach_database(st, &src);
    isc_detach_database(st, &tgt);
    return seconds;
}

// A host that does nothing but tick the table; `widgets` adds the window's
// per-row work: the row label, the two bars and the message pump.
class BenchHost : public copy::CopyHost {
public:
    explicit BenchHost(bool widgets) {
        if (!widgets) return;
        label_ = std::make_unique<QLabel>();
        remaining_ = std::make_unique<QLabel>();
        record_ = std::make_unique<QProgressBar>();
        all_ = std::make_unique<QProgressBar>();
        for (QWidget* w : {static_cast<QWidget*>(label_.get()), static_cast<QWidget*>(remaining_.get()),
                           static_cast<QWidget*>(record_.get()), static_cast<QWidget*>(all_.get())})
            w->show();
    }
    void WriteText(const QString&) override {}
    void AddOutputLine(const std::string&) override {}
    void ShowError(const QString& message) override { throw std::runtime_error(message.toStdString()); }
    void Warning(const QString& message) override { throw std::runtime_error(message.toStdString()); }
    bool Confirm(const QString&) override { return true; }
    void SetRowLabel(const QString& text) override {
        if (label_) label_->setText(text);
    }
    void SetRemaining(const QString& text) override {
        if (remaining_) remaining_->setText(text);
    }
    void SetRecordBar(int maximum, int position) override {
        if (record_) record_->setRange(0, maximum), record_->setValue(position);
    }
    void SetAllBar(int maximum, int position) override {
        if (all_) all_->setRange(0, maximum), all_->setValue(position);
    }
    void Pump() override {
        if (label_) QCoreApplication::processEvents();
    }
    std::vector<std::string> SourceTables() override { return {"MIX"}; }
    bool IsTicked(std::size_t) override { return true; }

private:
    std::unique_ptr<QLabel> label_, remaining_;
    std::unique_ptr<QProgressBar> record_, all_;
};

double engineCopy(const std::string& source, const std::string& target, bool widgets, bool verify = false) {
    copy::CopyConnections c;
    c.ibDataBase1.SetDatabaseName(source);
    c.ibDataBase2.SetDatabaseName(target);
    c.ibDataBase1.Open();
    c.ibDataBase2.Open();
    BenchHost host(widgets);
    copy::CopyEngine engine(c, host);
    const auto start = Clock::now();
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.silent = true;
    request.verify = verify;
    engine.Run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!engine.FailedTables().empty()) throw std::runtime_error("the engine failed the table");
    if (!engine.MismatchedTables().empty()) throw std::runtime_error("the verification found a difference");
    c.ibDataBase1.Close();
    c.ibDataBase2.Close();
    return seconds;
}

int runCase(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argv[2], source = argv[3], target = argv[4];
    double seconds = 0;
    if (mode == "loop")
        seconds = bareLoop(source, target);
    else
        seconds = engineCopy(source, target, mode == "window", mode == "verify");
    std::printf("%.6f %ld\n", seconds, peakKb());
    return 0;
}

struct Result {
    double seconds = 0;
    long peakKb = 0;
};

Result runChild(const std::string& self, const std::string& mode, const std::string& source, const std::string& target,
                const std::string& emptyTarget) {
    // Each case starts from the same empty target.
    const std::string reset = "cp '" + emptyTarget + "' '" + target.substr(target.find('/')) + "'";
    if (std::system(reset.c_str()) != 0) throw std::runtime_error("cannot reset the target");
    giveToServer(target.substr(target.find('/')), 0660);
    const std::string command =
        "QT_QPA_PLATFORM=offscreen '" + self + "' --case " + mode + " '" + source + "' '" + target + "' 0";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    Result result;
    if (std::fscanf(pipe.get(), "%lf %ld", &result.seconds, &result.peakKb) != 2)
        throw std::runtime_error("case failed: " + command);
    return result;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 6 && std::strcmp(argv[1], "--case") == 0) return runCase(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    char folderTemplate[] = "/tmp/bench_copy_table.XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = folderTemplate;
    giveToServer(folder, 0770);
    const std::string source = folder + "/source.fdb", empty = folder + "/empty.fdb", target = folder + "/target.fdb";
    std::fprintf(stderr, "filling %ld rows ...\n", rows);
    bench::createMixedDatabase(source, rows);
    bench::createMixedDatabase(empty, 0);
    giveToServer(source, 0660);
    giveToServer(empty, 0660);

    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    std::printf(
        "| route | rows | loop rows/s | engine rows/s | engine / loop rate | engine with window work rows/s | window "
        "work share | loop peak MB | engine peak MB |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const char* route : {"embedded", "127.0.0.1"}) {
        const std::string prefix = std::strcmp(route, "embedded") == 0 ? "" : "127.0.0.1:";
        // The cases take turns, so that a slow spell of the machine falls on
        // each of them alike; each figure is the median of its runs.
        std::vector<Result> results[3];
        const char* modes[3] = {"loop", "engine", "window"};
        for (int run = 0; run < runs; ++run)
            for (int m = 0; m < 3; ++m)
                results[m].push_back(runChild(self, modes[m], prefix + source, prefix + target, empty));
        auto median = [](std::vector<Result> r) {
            std::sort(r.begin(), r.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
            Result m = r[r.size() / 2];
            for (const Result& x : r) m.peakKb = std::max(m.peakKb, x.peakKb);
            return m;
        };
        const Result loop = median(results[0]), engine = median(results[1]), window = median(results[2]);
        std::printf("| %s | %ld | %.0f | %.0f | %.2f | %.0f | %.0f%% | %.1f | %.1f |\n", route, rows,
                    rows / loop.seconds, rows / engine.seconds, loop.seconds / engine.seconds, rows / window.seconds,
                    100.0 * (window.seconds - engine.seconds) / window.seconds, loop.peakKb / 1024.0,
                    std::max(engine.peakKb, window.peakKb) / 1024.0);
        std::fflush(stdout);
    }
    // The engine's run with and without --verify, taking turns.
    std::printf("\n| route | rows | copy s | copy and verification s | verification's share of the copy |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const char* route : {"embedded", "127.0.0.1"}) {
        const std::string prefix = std::strcmp(route, "embedded") == 0 ? "" : "127.0.0.1:";
        std::vector<double> plain, verified;
        for (int run = 0; run < runs; ++run) {
            plain.push_back(runChild(self, "engine", prefix + source, prefix + target, empty).seconds);
            verified.push_back(runChild(self, "verify", prefix + source, prefix + target, empty).seconds);
        }
        std::sort(plain.begin(), plain.end());
        std::sort(verified.begin(), verified.end());
        const double p = plain[plain.size() / 2], v = verified[verified.size() / 2];
        std::printf("| %s | %ld | %.2f | %.2f | %.2f |\n", route, rows, p, v, (v - p) / p);
        std::fflush(stdout);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_copy_table: %s\n", error.what());
    return 1;
}
