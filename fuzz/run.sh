#!/usr/bin/env bash
# Fuzzes the readers of outside input for SECONDS seconds each (default 30)
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer:
#   script_reader_fuzz  the script reader and the echo file's password masking
#   isql_check_fuzz     interactive SQL's splitter and the check that compares
#                       it with the script reader
#   text_fuzz           error-text tidying, the configuration file, the
#                       update-list and script-list rules
# Needs clang-14 and libclang-rt-14-dev.  Exits non-zero on a finding (crash,
# sanitizer report, hang, leak); the input that caused it is left in
# build-fuzz/.  Inputs go up to 256 KiB, so slow (quadratic) paths hit the
# per-input timeout.
#
#   fuzz/run.sh 30
set -euo pipefail
SECONDS_TO_RUN="${1:-30}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${FUZZ_BUILD:-$ROOT/build-fuzz}"
CXX="${FUZZ_CXX:-clang++-14}"
FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I "$ROOT/src")
mkdir -p "$OUT/corpus" "$OUT/corpus_isql" "$OUT/corpus_text"

"$CXX" "${FLAGS[@]}" \
    "$ROOT/src/core/script/zluSQL_reader.cpp" \
    "$ROOT/src/core/script/scriptsource.cpp" \
    "$ROOT/src/core/script/secrets.cpp" \
    "$ROOT/src/core/platform/pump.cpp" \
    "$ROOT/fuzz/script_reader_fuzz.cpp" \
    -o "$OUT/script_reader_fuzz"

"$CXX" "${FLAGS[@]}" \
    "$ROOT/src/core/script/isqlsplit.cpp" \
    "$ROOT/src/core/script/scriptcheck.cpp" \
    "$ROOT/src/core/script/zluSQL_reader.cpp" \
    "$ROOT/src/core/script/scriptsource.cpp" \
    "$ROOT/src/core/script/secrets.cpp" \
    "$ROOT/src/core/platform/pump.cpp" \
    "$ROOT/fuzz/isql_check_fuzz.cpp" \
    -o "$OUT/isql_check_fuzz"

# shellcheck disable=SC2046
"$CXX" "${FLAGS[@]}" -fPIC $(pkg-config --cflags Qt6Core) \
    "$ROOT/src/core/script/messagetext.cpp" \
    "$ROOT/src/core/script/secrets.cpp" \
    "$ROOT/src/core/script/zluSQL_reader.cpp" \
    "$ROOT/src/core/script/scriptsource.cpp" \
    "$ROOT/src/core/platform/pump.cpp" \
    "$ROOT/src/core/platform/cp932.cpp" \
    "$ROOT/src/core/platform/lasterror.cpp" \
    "$ROOT/src/core/platform/paths.cpp" \
    "$ROOT/src/core/config/datapacket.cpp" \
    "$ROOT/src/core/config/EConfigFile.cpp" \
    "$ROOT/src/core/console/scriptrun_text.cpp" \
    "$ROOT/fuzz/text_fuzz.cpp" \
    $(pkg-config --libs Qt6Core) \
    -o "$OUT/text_fuzz"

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
