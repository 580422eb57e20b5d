#!/usr/bin/env bash
# The project's code habits, as CI checks them:
#   every C++ file of the repository formatted as .clang-format says;
#   src/ free of the findings of the checks .clang-tidy names
#   (likely bugs, needless copies, overrides that do not say so).
# BUILD is the build folder whose compile_commands.json clang-tidy reads.
#
#   BUILD=build scripts/check-style.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
cd "$ROOT"

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$BUILD/format.log"; then
    head -40 "$BUILD/format.log" >&2
    echo "check-style.sh: files not formatted as .clang-format says (clang-format -i FILE)" >&2
    exit 1
fi
echo "check-style.sh: ${#files[@]} files formatted"

if ! run-clang-tidy -p "$BUILD" -quiet -j "$(nproc)" "$ROOT/src/.*" >"$BUILD/tidy.log" 2>&1; then
    grep -E "error:|warning:" "$BUILD/tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u | head -40 >&2
    echo "check-style.sh: clang-tidy findings in src/ (the whole output: $BUILD/tidy.log)" >&2
    exit 1
fi
echo "check-style.sh: clang-tidy finds nothing in src/"
