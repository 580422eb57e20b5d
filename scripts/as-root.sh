# Sourced by the README's commands: they need root (packages, the Firebird
# server, database files owned by its user).  As root nothing happens; a
# user with sudo is asked for it here and the script starts again under it.
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
        exec sudo --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,ISC_USER,ISC_PASSWORD,CORVEL_ANSA_SERVICES,BUILD \
            "$0" "$@"
    fi
    echo "$(basename "$0"): run this as root (this machine has no sudo)" >&2
    exit 1
fi
