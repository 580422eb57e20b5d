#!/usr/bin/env bash
# The dry run's overhead beside a plain copy: corvel_ansa_script --dry-run
# of a one-statement script on a database of about SIZE_MB megabytes (taken
# through the server, so inside its backup lock, and fixed up with
# nbackup -F), beside `cp` of the same file to the same disk.  Prints the
# median of RUNS runs of each.
#
#   bench/dry_run_bench.sh BUILD_DIR [SIZE_MB] [RUNS]
set -euo pipefail
BUILD="$(cd "${1:?usage: dry_run_bench.sh BUILD_DIR [SIZE_MB] [RUNS]}" && pwd)"
SIZE_MB="${2:-1024}"
RUNS="${3:-3}"
RUNNER="$BUILD/corvel_ansa_script"
export ISC_USER="${ISC_USER:-sysdba}" ISC_PASSWORD="${ISC_PASSWORD:-plumvatic}"
WORK="$(mktemp -d /var/tmp/dry-run-bench.XXXXXX)"
chown firebird:firebird "$WORK"
trap 'rm -rf "$WORK"' EXIT
DB="$WORK/big.fdb"

# Rows of about 8 KB that the record compression cannot shrink, written
# with forced writes off.
rows=$(( SIZE_MB * 1024 / 8 ))
printf "CREATE DATABASE '127.0.0.1:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" "$DB" | isql-fb -q
gfix -write async "127.0.0.1:$DB"
isql-fb -q -b "127.0.0.1:$DB" <<SQL
CREATE TABLE FILLER (ID INTEGER, DATA VARCHAR(8000));
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE S VARCHAR(8000);
  DECLARE K INTEGER;
BEGIN
  WHILE (I < $rows) DO BEGIN
    S = ''; K = 0;
    WHILE (K < 222) DO BEGIN S = S || UUID_TO_CHAR(GEN_UUID()); K = K + 1; END
    INSERT INTO FILLER VALUES (:I, :S);
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
gfix -write sync "127.0.0.1:$DB"
echo "SELECT COUNT(*) FROM RDB\$DATABASE;" > "$WORK/one.sql"
echo "database: $(( $(stat -c %s "$DB") / 1048576 )) MB"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }; e=$(date +%s.%N); echo "$e - $s" | bc; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

dry=() plain=()
for _ in $(seq "$RUNS"); do
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    dry+=("$(TMPDIR="$WORK" seconds "$RUNNER" --quiet --dry-run --database "127.0.0.1:$DB" "$WORK/one.sql")")
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    plain+=("$(seconds cp "$DB" "$WORK/copy.fdb")")
    rm -f "$WORK/copy.fdb"
done
a=$(printf '%s\n' "${dry[@]}" | median)
b=$(printf '%s\n' "${plain[@]}" | median)
printf 'dry run (copy, lock, fix-up, run, remove) %6.2f s   cp %6.2f s   ratio %5.2f\n' "$a" "$b" "$(echo "$a / $b" | bc -l)"

# What does not grow with the file: the same dry run on an empty database.
SMALL="$WORK/small.fdb"
printf "CREATE DATABASE '127.0.0.1:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" "$SMALL" | isql-fb -q
small=()
for _ in $(seq "$RUNS"); do
    small+=("$(TMPDIR="$WORK" seconds "$RUNNER" --quiet --dry-run --database "127.0.0.1:$SMALL" "$WORK/one.sql")")
done
printf 'dry run of an empty database (%d KB)   %6.2f s\n' "$(( $(stat -c %s "$SMALL") / 1024 ))" "$(printf '%s\n' "${small[@]}" | median)"
