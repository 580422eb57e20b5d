#!/usr/bin/env bash
# One command for the tests: installs what is missing, builds, starts the
# Firebird server (listening on 127.0.0.1) and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/as-root.sh"
BUILD="${BUILD:-$ROOT/build}"

"$ROOT/scripts/setup.sh"
BUILD="$BUILD" "$ROOT/scripts/build.sh"
# The code's habits: formatted as .clang-format says, nothing clang-tidy's
# checks (.clang-tidy) find in src/; the build above treats warnings as errors.
BUILD="$BUILD" "$ROOT/scripts/check-style.sh"
# A short fuzzing run of the script reader (no crash, no hang on any bytes).
FUZZ_BUILD="$BUILD/fuzz" "$ROOT/fuzz/run.sh" 30

# The unit lane keeps its promise: no root, no server, no database.
BUILD="$BUILD" "$ROOT/scripts/unit-lane.sh"

cd "$BUILD"
export QT_QPA_PLATFORM=offscreen
# Tests that stop and start the database server are labelled "server-control";
# they run alone, after the others.
ctest --output-on-failure -j 2 -LE server-control
if ctest -N -L server-control | grep -q 'Total Tests: [1-9]'; then
    ctest --output-on-failure -L server-control
fi
