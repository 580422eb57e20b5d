#!/usr/bin/env bash
# Runs the tests labelled "unit" the way their label promises they can run:
# as a user who is not root, with no network (so no Firebird server can be
# reached) and with FIREBIRD pointing nowhere (so the client library finds no
# embedded engine).  A unit test that attaches a database or needs root fails
# here.  Run as root (the user and the network are taken away here); the
# build folder is only read.
#
#   BUILD=build scripts/unit-lane.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${BUILD:-$ROOT/build}" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): run this as root" >&2
    exit 1
fi

# ctest writes its logs beside the tests file it reads: a folder of its own
# that the unprivileged user may write, reading the build's tests by their
# absolute paths.
WORK="$(mktemp -d /tmp/corvel-unit-lane.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
echo "include(\"$BUILD/tests/CTestTestfile.cmake\")" >"$WORK/CTestTestfile.cmake"
chmod 0777 "$WORK"

run=(runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$WORK" TMPDIR="$WORK" FIREBIRD=/nonexistent
     QT_QPA_PLATFORM=offscreen ctest --test-dir "$WORK" -L unit -j "${JOBS:-4}" --output-on-failure --no-tests=error)
if unshare -n true 2>/dev/null; then
    unshare -n -- "${run[@]}"
else
    echo "$(basename "$0"): no network namespace here; the network stays" >&2
    "${run[@]}"
fi
