#!/usr/bin/env bash
# Installs what corvel_ansa needs on Debian 12, configures the Firebird server
# for loopback connections and starts it.  Safe to run again.
#
# The SYSDBA password is taken from ISC_PASSWORD (default: the product's
# standard password) and written into the server's security database, so that
# the program and the tests reach the server with the same setting.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "setup.sh: run as root (or through sudo)" >&2; exit 1; }

PACKAGES=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev googletest
          firebird3.0-server firebird3.0-utils firebird-dev libfbclient2 libxxhash-dev
          qt6-translations-l10n xvfb xauth imagemagick fontconfig fonts-ipafont-gothic fonts-ipafont-mincho
          clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 clang-format clang-tidy
          xdotool iproute2 procps strace)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

FB_CONF=/etc/firebird/3.0/firebird.conf
FB_SECURITY=/var/lib/firebird/3.0/system/security3.fdb
PASSWORD="${ISC_PASSWORD:-plumvatic}"

port_open() { ss -ltn 2>/dev/null | grep -q '127.0.0.1:3050 '; }

wait_port() {
    for _ in $(seq 1 100); do
        port_open && return 0
        sleep 0.2
    done
    return 1
}

# The packaged configuration binds to "localhost", which resolves to [::1]
# only; connections to "127.0.0.1:" would be refused.
if ! grep -qE '^RemoteBindAddress = 127\.0\.0\.1$' "$FB_CONF"; then
    service firebird3.0 stop >/dev/null 2>&1 || true
    sed -i -E 's/^#?[[:space:]]*RemoteBindAddress[[:space:]]*=.*/RemoteBindAddress = 127.0.0.1/' "$FB_CONF"
    grep -qE '^RemoteBindAddress' "$FB_CONF" || echo 'RemoteBindAddress = 127.0.0.1' >> "$FB_CONF"
fi

# Set the SYSDBA password in the security database.  The server keeps that
# file open, so this is done embedded while the server is down.
marker=/var/lib/firebird/3.0/system/.corvel_ansa_password
want="$(printf '%s' "$PASSWORD" | sha256sum | cut -c1-64)"
if [ ! -f "$marker" ] || [ "$(cat "$marker")" != "$want" ]; then
    service firebird3.0 stop >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do pidof firebird >/dev/null || break; sleep 0.2; done
    esc="${PASSWORD//\'/\'\'}"
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$esc" |
        isql-fb -q -user SYSDBA "$FB_SECURITY" >/dev/null
    chown firebird:firebird "$FB_SECURITY"
    printf '%s\n' "$want" > "$marker"
    chmod 600 "$marker"
fi

if ! port_open; then
    service firebird3.0 start >/dev/null 2>&1 || true
    if ! wait_port; then
        echo "setup.sh: the Firebird server did not start listening on 127.0.0.1:3050" >&2
        exit 1
    fi
fi
echo "setup.sh: Firebird server listening on 127.0.0.1:3050"
