#!/usr/bin/env bash
# Fuzzes the readers of outside input for SECONDS seconds each (default 30)
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer:
#   script_reader_fuzz  the script reader and the echo file's password masking
#   isql_check_fuzz     interactive SQL's splitter and the check that compares
#                       it with the script reader
#   text_fuzz           error-text tidying, the configuration file, the
#                       update-list and script-list rules
# Needs clang-14 and libclang-rt-14-dev (FUZZ_CXX names another clang++).
# The targets are the CMake build's (CORVEL_FUZZ), configured and built in
# FUZZ_BUILD (default build-fuzz/).  Exits non-zero on a finding (crash,
# sanitizer report, hang, leak); the input that caused it is left in
# FUZZ_BUILD.  Inputs go up to 256 KiB, so slow (quadratic) paths hit the
# per-input timeout.
#
#   fuzz/run.sh 30
set -euo pipefail
SECONDS_TO_RUN="${1:-30}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${FUZZ_BUILD:-$ROOT/build-fuzz}"
CXX="${FUZZ_CXX:-clang++-14}"
TARGETS=(script_reader_fuzz isql_check_fuzz text_fuzz)
mkdir -p "$OUT/corpus" "$OUT/corpus_isql" "$OUT/corpus_text"

# The targets of the project's own build (CORVEL_FUZZ), in a folder of their
# own; the core they link is built with the sanitizers too.
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
if [ ! -f "$OUT/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$OUT" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$CXX" \
        -DCORVEL_FUZZ=ON -DCORVEL_BUILD_TESTS=OFF -DCORVEL_BUILD_BENCH=OFF >"$OUT/configure.log" 2>&1 ||
        { cat "$OUT/configure.log"; exit 1; }
fi
cmake --build "$OUT" --target "${TARGETS[@]}" -j "${FUZZ_JOBS:-$(nproc)}" >"$OUT/build.log" 2>&1 ||
    { tail -60 "$OUT/build.log"; exit 1; }

status=0
# New inputs go to the working corpora in the build folder; the seeds in
# fuzz/ stay as they are.
run() {
    local target="$1" corpus="$2" seeds="$3" code=0
    "$OUT/$target" "$OUT/$corpus" "$seeds" \
        -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
        -artifact_prefix="$OUT/$target-" -print_final_stats=1 >"$OUT/$target.log" 2>&1 || code=$?
    local runs
    runs="$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$OUT/$target.log" | tail -1 || true)"
    if [ "$code" -eq 0 ]; then
        echo "$target: ${runs:-done}(s), no findings"
    else
        tail -40 "$OUT/$target.log"
        local artifact
        artifact="$(grep -oE "$target-(crash|timeout|leak|oom|slow-unit)-[0-9a-f]+" "$OUT/$target.log" | tail -1 || true)"
        echo "$target: FINDING (exit $code)${artifact:+, input $OUT/$artifact}; log $OUT/$target.log"
        status=$code
    fi
}
run script_reader_fuzz corpus "$ROOT/fuzz/corpus"
run isql_check_fuzz corpus_isql "$ROOT/fuzz/corpus"
run text_fuzz corpus_text "$ROOT/fuzz/corpus_text"
exit "$status"
