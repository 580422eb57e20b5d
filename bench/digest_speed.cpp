// Digest candidates for a backup's content, on 256 MiB held in memory: the
// CPU's share of a digest taken while the backup is copied (the copy's own
// cost is measured by bench_backup_copy).  XXH3 is called as the program
// calls it (platform::ContentHasher: the library's run-time dispatch to the
// CPU's widest vector unit), and through the library's default build (SSE2);
// BLAKE2b-256 and SHA-256 as Qt computes them.
//   bench_digest_speed [RUNS]

#include "core/platform/digest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>
#define XXH_DISPATCH_DISABLE_REPLACE  // XXH3_128bits_update stays the default build
#include <xxh_x86dispatch.h>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median seconds of `runs` digests of `data` in 1 MiB pieces, as a copy feeds them.
double timeDigest(const QByteArray& data, int runs, const std::function<void(const char*, std::size_t)>& add,
                  const std::function<void()>& reset) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        reset();
        const auto start = Clock::now();
        for (qsizetype at = 0; at < data.size(); at += 1 << 20)
            add(data.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(1 << 20, data.size() - at)));
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QByteArray data(256 << 20, '\0');
    for (qsizetype i = 0; i < data.size(); i += 8) data[i] = char(i * 2654435761u >> 13);

    const double mib = double(data.size()) / 1048576.0;
    auto report = [&](const char* name, double seconds) {
        std::printf("%-30s %7.3f s  %8.0f MiB/s\n", name, seconds, mib / seconds);
    };

    std::optional<platform::ContentHasher> ours;
    report("XXH3-128 (ContentHasher)",
           timeDigest(
               data, runs, [&](const char* p, std::size_t n) { ours->add(p, n); }, [&] { ours.emplace(); }));

    XXH3_state_t* state = XXH3_createState();
    report("XXH3-128 (default build)",
           timeDigest(
               data, runs, [&](const char* p, std::size_t n) { XXH3_128bits_update(state, p, n); },
               [&] { XXH3_128bits_reset(state); }));
    report("XXH3-64 (run-time dispatch)",
           timeDigest(
               data, runs, [&](const char* p, std::size_t n) { XXH3_64bits_update_dispatch(state, p, n); },
               [&] { XXH3_64bits_reset(state); }));
    XXH3_freeState(state);

    for (const auto& [name, algorithm] : {std::pair{"BLAKE2b-256 (Qt)", QCryptographicHash::Blake2b_256},
                                          std::pair{"SHA-256 (Qt)", QCryptographicHash::Sha256}}) {
        std::optional<QCryptographicHash> hash;
        report(name, timeDigest(
                         data, runs, [&](const char* p, std::size_t n) { hash->addData(QByteArrayView(p, n)); },
                         [&] { hash.emplace(algorithm); }));
    }
    return 0;
}
