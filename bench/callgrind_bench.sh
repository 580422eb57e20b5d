#!/usr/bin/env bash
# Instructions a statement costs the script runner (corvel_ansa_script) and
# isql-fb, counted by callgrind, which gives the same figure on a busy
# machine as on a quiet one.  Each program runs a script of N one-row
# INSERTs and one of none on fresh embedded databases; the difference,
# divided by N, is the cost of a statement with starting up and the engine's
# own opening left out.  Prints both and their ratio.
#
#   bench/callgrind_bench.sh BUILD_DIR [N]      (N defaults to 5,000)
set -euo pipefail
BUILD="$(cd "${1:?usage: callgrind_bench.sh BUILD_DIR [N]}" && pwd)"
N="${2:-5000}"
RUNNER="$BUILD/corvel_ansa_script"
export ISC_USER="${ISC_USER:-sysdba}" ISC_PASSWORD="${ISC_PASSWORD:-plumvatic}"
command -v valgrind >/dev/null || { echo "callgrind_bench.sh: valgrind is not installed" >&2; exit 2; }
WORK="$(mktemp -d /var/tmp/callgrind-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

inserts() {  # count
    echo "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT NUMERIC(12,2));"
    echo "COMMIT;"
    awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "INSERT INTO T VALUES (%d, '"'"'name %d'"'"', %d.25);\n", i, i, i }'
    echo "COMMIT;"
}
inserts 0 > "$WORK/none.sql"
inserts "$N" > "$WORK/many.sql"
printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" "$WORK/empty.fdb" | isql-fb -q >/dev/null

instructions() {  # script command... (the database's place is marked DB, the script's SCRIPT)
    local script="$1"; shift
    cp "$WORK/empty.fdb" "$WORK/run.fdb"
    local args=("${@/DB/$WORK/run.fdb}")
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "${args[@]/SCRIPT/$script}" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

measure() {  # label command...
    local label="$1"; shift
    local none many
    none=$(instructions "$WORK/none.sql" "$@")
    many=$(instructions "$WORK/many.sql" "$@")
    local per=$(( (many - none) / N ))
    printf '%-8s start-up %6.1f M instructions, %d INSERTs %8.1f M, a statement %8d\n' "$label" \
        "$(echo "$none / 1000000" | bc -l)" "$N" "$(echo "$many / 1000000" | bc -l)" "$per" >> "$WORK/lines"
    echo "$per"
}

ours=$(measure runner "$RUNNER" --quiet --database DB SCRIPT)
theirs=$(measure isql isql-fb -q -b -i SCRIPT DB)
cat "$WORK/lines"
printf 'instructions a statement, runner / isql: %.2f\n' "$(echo "$ours / $theirs" | bc -l)"
