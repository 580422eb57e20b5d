#!/usr/bin/env bash
# Script engine beside isql: the command-line runner (corvel_ansa_script)
# and isql-fb run the same generated scripts on fresh databases, embedded
# and through the server; and the runner's peak memory over growing
# scripts.  Prints the median of RUNS runs of each.
#
#   bench/script_engine_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD="$(cd "${1:?usage: script_engine_bench.sh BUILD_DIR [RUNS]}" && pwd)"
RUNS="${2:-3}"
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

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }; e=$(date +%s.%N); echo "$e - $s" | bc; }

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

measure() {  # label script connect-prefix runner-args...
    local label="$1" script="$2" prefix="$3"; shift 3
    local db="$WORK/bench.fdb" ours=() theirs=()
    for _ in $(seq "$RUNS"); do
        fresh_db "$db"
        ours+=("$(seconds "$RUNNER" --quiet "$@" --database "$prefix$db" "$script")")
        fresh_db "$db"
        theirs+=("$(seconds isql-fb -q -b -i "$script" "$prefix$db")")
    done
    local a b
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    printf '%-36s engine %7.2f s   isql %7.2f s   ratio %5.2f\n' "$label" "$a" "$b" "$(echo "$a / $b" | bc -l)"
}

gen_inserts 20000 > "$WORK/inserts.sql"
gen_ddl 100 > "$WORK/ddl.sql"
echo "inserts.sql: $(grep -c '^INSERT' "$WORK/inserts.sql") INSERT statements; ddl.sql: $(grep -c '^CREATE' "$WORK/ddl.sql") CREATE statements"

measure "20,000 inserts, embedded" "$WORK/inserts.sql" ""
measure "20,000 inserts, 127.0.0.1" "$WORK/inserts.sql" "127.0.0.1:"
# With the statement figures the update-script run gathers (two more server
# requests for each data statement).
measure "20,000 inserts, 127.0.0.1, figures" "$WORK/inserts.sql" "127.0.0.1:" --statistics
# isql commits each DDL statement (its AUTODDL is on); the runner does the same with --autoddl.
measure "400 DDL, embedded" "$WORK/ddl.sql" "" --autoddl
measure "400 DDL, 127.0.0.1" "$WORK/ddl.sql" "127.0.0.1:" --autoddl

# Round trips per INSERT through the server: the client waits for one
# answer per request, so the receives it makes are its requests.  The
# difference between 2,000 and 1,000 INSERTs leaves connecting and the rest
# of the script out.
if command -v strace >/dev/null; then
    gen_inserts 1000 > "$WORK/r1.sql"
    gen_inserts 2000 > "$WORK/r2.sql"
    receives() {  # command... (the script comes last or in isql's -i)
        fresh_db "$WORK/bench.fdb"
        strace -f -e trace=recvfrom -o "$WORK/trace" "$@" >/dev/null 2>&1
        grep -c 'recvfrom(' "$WORK/trace"
    }
    per_insert() {  # label a b
        printf '%-36s %5.2f requests per INSERT\n' "$1" "$(echo "($3 - $2) / 1000" | bc -l)"
    }
    remote="127.0.0.1:$WORK/bench.fdb"
    per_insert "runner, 127.0.0.1" \
        "$(receives "$RUNNER" --quiet --database "$remote" "$WORK/r1.sql")" \
        "$(receives "$RUNNER" --quiet --database "$remote" "$WORK/r2.sql")"
    per_insert "runner, 127.0.0.1, figures" \
        "$(receives "$RUNNER" --quiet --statistics --database "$remote" "$WORK/r1.sql")" \
        "$(receives "$RUNNER" --quiet --statistics --database "$remote" "$WORK/r2.sql")"
    per_insert "isql, 127.0.0.1" \
        "$(receives isql-fb -q -b -i "$WORK/r1.sql" "$remote")" \
        "$(receives isql-fb -q -b -i "$WORK/r2.sql" "$remote")"
else
    echo "(strace is not installed: requests per INSERT not counted)"
fi

echo "peak memory of the runner and of isql on the same script (embedded):"
for n in 50000 100000 200000; do
    gen_inserts "$n" > "$WORK/mem.sql"
    fresh_db "$WORK/bench.fdb"
    /usr/bin/time -f "%M" -o "$WORK/rss" "$RUNNER" --quiet --database "$WORK/bench.fdb" "$WORK/mem.sql" >/dev/null
    fresh_db "$WORK/bench.fdb"
    /usr/bin/time -f "%M" -o "$WORK/rss-isql" isql-fb -q -b -i "$WORK/mem.sql" "$WORK/bench.fdb" >/dev/null
    bytes=$(stat -c %s "$WORK/mem.sql")
    printf '  %7d statements: script %6.1f MB, runner peak RSS %6.1f MB, isql peak RSS %6.1f MB\n' "$n" \
        "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$(cat "$WORK/rss") / 1024" | bc -l)" "$(echo "$(cat "$WORK/rss-isql") / 1024" | bc -l)"
done
