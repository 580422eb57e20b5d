// INSERT output into the copy tool's output area: the real window
// (offscreen) runs "INSERT出力" with "ログ出力する" ticked on a mixed-type
// table of N rows, embedded; time and peak memory for several N, each in a
// process of its own.  bench/README.md has the figures.
//
//   bench_copy_output [rows...]        default 250000 500000 1000000
//   bench_copy_output --case DATABASE  one case; prints "seconds peak_kb lines"

#include "benchsupport.h"
#include "copytool/frm_SwapMain.h"
#include "core/ibx/ibx.h"
#include "core/settings/connection.h"
#include "shell/PathEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The measurement is of the output area: the log's entries go nowhere.
class NoLog final : public corelog::ProcessLog {
public:
    void WriteError(const QString&) override {}
    void WriteInfo(const QString&) override {}
    void WriteText(const QString&) override {}
    void ClearLog() override {}
};

int runCase(int argc, char** argv) {
    QApplication app(argc, argv);
    NoLog log;
    TfrmSwapMain window(log);
    window.dxBE_DataBase1->SetText(QString::fromLocal8Bit(argv[2]));
    window.btDataBase1->click();
    if (window.clbTableList1->count() != 1) throw std::runtime_error("the source table is not listed");
    window.clbTableList1->item(0)->setCheckState(Qt::Checked);
    window.rbInsert->setChecked(true);
    window.chkMemoFlag->setChecked(true);
    window.FSilent = true;
    window.show();
    const auto start = std::chrono::steady_clock::now();
    window.btnCreate->click();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld %d\n", seconds, bench::peakKb(), window.memQuery1->blockCount());
    window.btDataBase1->click();
    return 0;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0) return runCase(argc, argv);
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {250000, 500000, 1000000};

    char folderTemplate[] = "/tmp/bench_copy_output.XXXXXX";
    if (!mkdtemp(folderTemplate)) throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = folderTemplate;
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    std::printf(
        "| rows | seconds | rows/s | peak MB | KB per row | lines in the output area "
        "|\n|---:|---:|---:|---:|---:|---:|\n");
    for (long rows : counts) {
        const std::string path = folder + "/source" + std::to_string(rows) + ".fdb";
        bench::createMixedDatabase(path, rows);
        const std::string command = "QT_QPA_PLATFORM=offscreen '" + self + "' --case '" + path + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        double seconds = 0;
        long peak = 0;
        int lines = 0;
        if (!pipe || std::fscanf(pipe.get(), "%lf %ld %d", &seconds, &peak, &lines) != 3)
            throw std::runtime_error("case failed: " + command);
        std::printf("| %ld | %.1f | %.0f | %.0f | %.2f | %d |\n", rows, seconds, rows / seconds, peak / 1024.0,
                    static_cast<double>(peak) / rows, lines);
        std::fflush(stdout);
        unlink(path.c_str());
    }
    rmdir(folder.c_str());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_copy_output: %s\n", error.what());
    return 1;
}
