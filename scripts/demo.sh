#!/usr/bin/env bash
# One command for a demo: installs what is missing, builds, prepares a demo
# installation (build/demo) with a product database in the Firebird server,
# setup programs and update scripts, and starts the maintenance console on it.
# Without a display the console runs under a virtual X server, a screenshot is
# saved to build/demo/console.png and the program is closed again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"

"$ROOT/scripts/setup.sh"
BUILD="$BUILD" "$ROOT/scripts/build.sh"
"$ROOT/scripts/make-demo.sh" "$BUILD"

DEMO="$BUILD/demo"
PROGRAM="$DEMO/product/BRELLIC/corvel_ansa"
# The console's default paths name drive d:; it is the demo's d folder.
export CORVEL_ANSA_DRIVES="d=$DEMO/d"
cd "$DEMO"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo.sh: starting the maintenance console (drive d: is $DEMO/d)"
    exec "$PROGRAM" "$@"
fi

SHOT="$DEMO/console.png"
echo "demo.sh: no display; running the console under Xvfb for a screenshot"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$0" & pid=$!
    sleep 4
    import -window root "$1"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' "$PROGRAM" "$SHOT"
echo "demo.sh: the maintenance console started on the demo installation; screenshot: $SHOT"
echo "demo.sh: to use it, run this command again where a display is available"
