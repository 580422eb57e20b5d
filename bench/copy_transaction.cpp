// A DB update of one large table through the server: how long it takes and
// how much memory the Firebird server process takes on meanwhile, for the
// engine as it is built.  Built against an engine that commits retaining
// every 3,000,000 rows it measures that; against the one that copies a
// table in one transaction, that.  bench/README.md has the figures.
//
//   bench_copy_transaction [rows]      (default 10000000)
//
// The table is NARROW (ID INTEGER), as a reproduction of a half-committed
// table used it.  The server's resident memory is sampled every 100 ms
// (the server is shared: other work on it shows in the figure as well).

#include "benchsupport.h"
#include "core/copy/copyengine.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long serverPid() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("pidof firebird", "r"), pclose);
    long pid = 0;
    if (!pipe || std::fscanf(pipe.get(), "%ld", &pid) != 1) throw std::runtime_error("no Firebird server process");
    return pid;
}

long residentKb(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

class QuietHost : public copy::CopyHost {
public:
    void WriteText(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void AddOutputLine(const std::string&) override {}
    void ShowError(const QString& message) override { std::fprintf(stderr, "error: %s\n", qPrintable(message)); }
    void Warning(const QString& message) override { throw std::runtime_error(message.toStdString()); }
    bool Confirm(const QString&) override { return true; }
    std::vector<std::string> SourceTables() override { return {"NARROW"}; }
    bool IsTicked(std::size_t) override { return true; }
};

}  // namespace

int main(int argc, char** argv) try {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 10000000;
    char folderTemplate[] = "/var/tmp/bench_copy_transaction.XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = folderTemplate;
    bench::giveToServer(folder, 0770);
    const std::string source = folder + "/source.fdb", target = folder + "/target.fdb";
    const settings::Login login = settings::databaseLogin();
    for (const std::string& path : {source, target}) {
        ibx::TIBDatabase db;
        db.SetDatabaseName(path);
        db.SetParamsText("USER '" + login.user + "' PASSWORD '" + login.password +
                         "' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE");
        db.CreateDatabase();
        bench::runStatement(db, "create table NARROW (ID integer)");
        if (path == source) {
            std::fprintf(stderr, "filling %ld rows ...\n", rows);
            bench::runStatement(db,
                                "execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
                                    ") do begin insert into NARROW values (:i); i = i + 1; end end");
        }
        db.Close();
        bench::giveToServer(path, 0660);
    }

    copy::CopyConnections c;
    c.ibDataBase1.SetDatabaseName(source);  // embedded: the reading is not what is measured
    c.ibDataBase2.SetDatabaseName("127.0.0.1:" + target);
    c.ibDataBase1.Open();
    c.ibDataBase2.Open();
    const long pid = serverPid();
    const long before = residentKb(pid);
    std::atomic<bool> done{false};
    std::atomic<long> peak{before};
    std::thread sampler([&] {
        while (!done) {
            const long now = residentKb(pid);
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    QuietHost host;
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.silent = true;
    const auto start = Clock::now();
    engine.Run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    sampler.join();
    const long after = residentKb(pid);
    c.ibDataBase1.Close();
    c.ibDataBase2.Close();
    std::printf("| rows | seconds | rows/s | server RSS before MB | server peak MB | peak - before MB | after MB |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| %ld | %.1f | %.0f | %.1f | %.1f | %.1f | %.1f |\n", rows, seconds, rows / seconds, before / 1024.0,
                peak / 1024.0, (peak - before) / 1024.0, after / 1024.0);
    std::system(("rm -rf '" + folder + "'").c_str());
    return engine.FailedTables().empty() ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_copy_transaction: %s\n", error.what());
    return 1;
}
