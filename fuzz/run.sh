#!/usr/bin/env bash
# Fuzzes the script reader for SECONDS seconds (default 30) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.  Needs clang-14 and
# libclang-rt-14-dev.  Exits non-zero on a finding (crash, sanitizer report,
# hang, leak); the input that caused it is left in build-fuzz/.
#
#   fuzz/run.sh 30
set -euo pipefail
SECONDS_TO_RUN="${1:-30}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${FUZZ_BUILD:-$ROOT/build-fuzz}"
CXX="${FUZZ_CXX:-clang++-14}"
mkdir -p "$OUT/corpus"

"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$ROOT/src" \
    "$ROOT/src/core/script/zluSQL_reader.cpp" \
    "$ROOT/src/core/platform/pump.cpp" \
    "$ROOT/fuzz/script_reader_fuzz.cpp" \
    -o "$OUT/script_reader_fuzz"

# New inputs go to the working corpus in the build folder; the seeds in
# fuzz/corpus stay as they are.
set +e
"$OUT/script_reader_fuzz" "$OUT/corpus" "$ROOT/fuzz/corpus" \
    -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$OUT/" -print_final_stats=1 >"$OUT/fuzz.log" 2>&1
status=$?
set -e

runs="$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$OUT/fuzz.log" | tail -1 || true)"
if [ "$status" -eq 0 ]; then
    echo "script_reader_fuzz: ${runs:-done}(s), no findings"
else
    tail -40 "$OUT/fuzz.log"
    artifact="$(grep -oE '(crash|timeout|leak|oom|slow-unit)-[0-9a-f]+' "$OUT/fuzz.log" | tail -1 || true)"
    echo "script_reader_fuzz: FINDING (exit $status)${artifact:+, input $OUT/$artifact}; log $OUT/fuzz.log"
fi
exit "$status"
