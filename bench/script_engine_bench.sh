#!/usr/bin/env bash
# Script engine beside isql: the command-line runner (corvel_ansa_script)
# and isql-fb run the same generated scripts on fresh databases, embedded
# and through the server, with and without the statement statistics; the
# requests each makes per INSERT, by client call (bench/preload); and the
# peak memory of both on the same script.  Prints the median of RUNS runs
# of each, the runner and isql taking turns.
#
#   bench/script_engine_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD="$(cd "${1:?usage: script_engine_bench.sh BUILD_DIR [RUNS]}" && pwd)"
RUNS="${2:-5}"
RUNNER="$BUILD/corvel_ansa_script"
export ISC_USER="${ISC_USER:-sysdba}" ISC_PASSWORD="${ISC_PASSWORD:-plumvatic}"
WORK="$(mktemp -d /var/tmp/script-bench.XXXXXX)"
chown firebird:firebird "$WORK"
trap 'rm -rf "$WORK"' EXIT

gen_inserts() {  # count
    echo "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT NUMERIC(12,2));"
    echo "COMMIT;"
    awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "INSERT INTO T VALUES (%d, '"'"'name %d'"'"', %d.25);\n", i, i, i }'
    echo "COMMIT;"
}

gen_ddl() {  # tables (each with a procedure and a trigger)
    awk -v n="$1" 'BEGIN {
        for (i = 1; i <= n; i++) {
            printf "CREATE TABLE T%d (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CHANGED TIMESTAMP);\n", i
            printf "CREATE GENERATOR G%d;\n", i
        }
        print "SET TERM ^ ;"
        for (i = 1; i <= n; i++) {
            printf "CREATE PROCEDURE P%d (A INTEGER) RETURNS (B INTEGER) AS\nBEGIN\n  B = A + %d;\n  SUSPEND;\nEND^\n", i, i
            printf "CREATE TRIGGER TR%d FOR T%d BEFORE INSERT AS\nBEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G%d, 1);\n  NEW.CHANGED = CURRENT_TIMESTAMP;\nEND^\n", i, i, i
        }
        print "SET TERM ; ^"
    }'
}

fresh_db() {  # path
    rm -f "$1"
    printf "CREATE DATABASE '127.0.0.1:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" "$1" | isql-fb -q >/dev/null
}

# Runs a command; prints its wall time and its CPU time (user and system), in seconds.
seconds() {
    /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$WORK/time"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

measure() {  # label script isql-script connect-prefix runner-args...
    local label="$1" script="$2" isqlScript="$3" prefix="$4"; shift 4
    local db="$WORK/bench.fdb" wall=() cpu=() wallRatios=() cpuRatios=() a b
    for _ in $(seq "$RUNS"); do
        fresh_db "$db"
        read -r aw ac < <(seconds "$RUNNER" --quiet "$@" --database "$prefix$db" "$script")
        fresh_db "$db"
        read -r bw bc < <(seconds isql-fb -q -b -i "$isqlScript" "$prefix$db")
        wallRatios+=("$(echo "$aw / $bw" | bc -l)")
        cpuRatios+=("$(echo "$ac / $bc" | bc -l)")
        wall+=("$aw $bw")
        cpu+=("$ac $bc")
    done
    a=$(printf '%s\n' "${wall[@]}" | awk '{ print $1 }' | median)
    b=$(printf '%s\n' "${wall[@]}" | awk '{ print $2 }' | median)
    printf '%-40s wall: engine %6.2f s, isql %6.2f s, median of pair ratios %4.2f' "$label" "$a" "$b" \
        "$(printf '%s\n' "${wallRatios[@]}" | median)"
    a=$(printf '%s\n' "${cpu[@]}" | awk '{ print $1 }' | median)
    b=$(printf '%s\n' "${cpu[@]}" | awk '{ print $2 }' | median)
    printf '   CPU: engine %6.2f s, isql %6.2f s, median of pair ratios %4.2f\n' "$a" "$b" \
        "$(printf '%s\n' "${cpuRatios[@]}" | median)"
}

gen_inserts 20000 > "$WORK/inserts.sql"
gen_ddl 100 > "$WORK/ddl.sql"
echo "inserts.sql: $(grep -c '^INSERT' "$WORK/inserts.sql") INSERT statements; ddl.sql: $(grep -c '^CREATE' "$WORK/ddl.sql") CREATE statements"

# With the statement figures the runner gives (--statistics, as the update
# run gathers them) isql runs the script after SET STATS ON, which makes it
# read its figures after each statement too: one more server request for
# each statement in both.
{ echo "SET STATS ON;"; cat "$WORK/inserts.sql"; } > "$WORK/inserts-stats.sql"
measure "20,000 inserts, embedded" "$WORK/inserts.sql" "$WORK/inserts.sql" ""
measure "20,000 inserts, embedded, statistics" "$WORK/inserts.sql" "$WORK/inserts-stats.sql" "" --statistics
measure "20,000 inserts, 127.0.0.1" "$WORK/inserts.sql" "$WORK/inserts.sql" "127.0.0.1:"
measure "20,000 inserts, 127.0.0.1, statistics" "$WORK/inserts.sql" "$WORK/inserts-stats.sql" "127.0.0.1:" --statistics
# isql commits each DDL statement (its AUTODDL is on); the runner does the same with --autoddl.
measure "400 DDL, embedded" "$WORK/ddl.sql" "$WORK/ddl.sql" "" --autoddl
measure "400 DDL, 127.0.0.1" "$WORK/ddl.sql" "$WORK/ddl.sql" "127.0.0.1:" --autoddl

# Requests per INSERT through the server, by client call: the difference
# between 2,000 and 1,000 INSERTs leaves connecting and the rest of the
# script out.  isql calls the client's other interface: its requests show
# under "(other)".
PRELOAD="$BUILD/bench/librequest_count.so"
if [ -f "$PRELOAD" ]; then
    gen_inserts 1000 > "$WORK/r1.sql"
    gen_inserts 2000 > "$WORK/r2.sql"
    remote="127.0.0.1:$WORK/bench.fdb"
    count() {  # label command... (the script's place is marked SCRIPT)
        local label="$1"; shift
        for n in 1 2; do
            fresh_db "$WORK/bench.fdb"
            REQUEST_COUNT_FILE="$WORK/rc$n" LD_PRELOAD="$PRELOAD" "${@/SCRIPT/$WORK/r$n.sql}" >/dev/null 2>&1
        done
        echo "$label:"
        join -a1 -a2 -e0 -o 0,1.2,1.3,2.2,2.3 <(sort "$WORK/rc1") <(sort "$WORK/rc2") |
            awk '{ c = ($4 - $2) / 1000; r = ($5 - $3) / 1000; t += r
                   if (c > 0 || r > 0) printf "  %-26s %5.2f calls %5.2f requests per INSERT\n", $1, c, r }
                 END { printf "  %-26s %5s       %5.2f requests per INSERT\n", "total", "", t }'
    }
    count "runner, 127.0.0.1" "$RUNNER" --quiet --database "$remote" SCRIPT
    count "runner, 127.0.0.1, statistics" "$RUNNER" --quiet --statistics --database "$remote" SCRIPT
    count "isql, 127.0.0.1" isql-fb -q -b -i SCRIPT "$remote"
else
    echo "($PRELOAD is not built: requests per INSERT not counted)"
fi

echo "peak memory of the runner and of isql on the same script (inserts):"
for n in 20000 200000; do
    gen_inserts "$n" > "$WORK/mem.sql"
    bytes=$(stat -c %s "$WORK/mem.sql")
    for prefix in "" "127.0.0.1:"; do
        fresh_db "$WORK/bench.fdb"
        /usr/bin/time -f "%M" -o "$WORK/rss" "$RUNNER" --quiet --database "$prefix$WORK/bench.fdb" "$WORK/mem.sql" >/dev/null
        fresh_db "$WORK/bench.fdb"
        /usr/bin/time -f "%M" -o "$WORK/rss-isql" isql-fb -q -b -i "$WORK/mem.sql" "$prefix$WORK/bench.fdb" >/dev/null
        printf '  %7d statements (script %5.1f MB), %-10s runner %6.1f MB, isql %6.1f MB, ratio %4.2f\n' "$n" \
            "$(echo "$bytes / 1048576" | bc -l)" "${prefix:-embedded}" "$(echo "$(cat "$WORK/rss") / 1024" | bc -l)" \
            "$(echo "$(cat "$WORK/rss-isql") / 1024" | bc -l)" "$(echo "$(cat "$WORK/rss") / $(cat "$WORK/rss-isql")" | bc -l)"
    done
done
