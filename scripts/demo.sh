#!/usr/bin/env bash
# One command for a demo: installs what is missing, builds, prepares a demo
# installation (build/demo) with a product database in the Firebird server
# two versions behind its update scripts, setup programs and the product's
# configuration, and starts the update wizard on it.  "scripts/demo.sh
# console" opens the maintenance console instead; "scripts/demo.sh update
# [OPTIONS]" runs the update without windows (corvel_ansa_update, e.g. with
# --dry-run) in the terminal.  Without a display the
# program runs under a virtual X server, a screenshot is saved to
# build/demo/<wizard|console>.png and the program is closed again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/as-root.sh"
BUILD="${BUILD:-$ROOT/build}"

"$ROOT/scripts/setup.sh"
# Only the programs the demo installation holds; the test command builds the rest.
BUILD="$BUILD" "$ROOT/scripts/build.sh" corvel_ansa corvel_ansa_script corvel_ansa_copy corvel_ansa_update
"$ROOT/scripts/make-demo.sh" "$BUILD"

DEMO="$BUILD/demo"
PROGRAM="$DEMO/product/BRELLIC/UPDATE/corvel_ansa"
WHAT=wizard
ARGS=(AUTO)          # any first argument but "XML": the product-folder layout
if [ "${1:-}" = console ]; then WHAT=console; ARGS=(); fi
# The console's default paths name drive d:; it is the demo's d folder.
export CORVEL_ANSA_DRIVES="d=$DEMO/d"
cd "$DEMO"

if [ "${1:-}" = update ]; then
    shift
    echo "demo.sh: corvel_ansa_update $* (drive d: is $DEMO/d; the log goes to $DEMO/corvel_ansa.Log)"
    exec "$DEMO/product/BRELLIC/UPDATE/corvel_ansa_update" "$@"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo.sh: starting the $WHAT (drive d: is $DEMO/d)"
    exec "$PROGRAM" "${ARGS[@]}"
fi

SHOT="$DEMO/$WHAT.png"
echo "demo.sh: no display; running the $WHAT under Xvfb for a screenshot"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    shot="$1"; what="$2"; shift 2
    "$@" & pid=$!
    sleep 4
    if [ "$what" = wizard ]; then
        # The wizard opens with its start-up notice: keep a picture of it,
        # answer it with Enter, then take the wizard itself.
        import -window root "${shot%.png}-notice.png"
        xdotool key Return
        sleep 2
    fi
    import -window root "$shot"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' _ "$SHOT" "$WHAT" "$PROGRAM" "${ARGS[@]}"
echo "demo.sh: the $WHAT started on the demo installation; screenshot: $SHOT"
echo "demo.sh: to use it, run this command again where a display is available"
