#!/usr/bin/env bash
# Builds a demo installation under BUILD/demo from the files in demo/:
#   demo/d/...                 drive d: of the console's default paths
#     db/orvane.gdb            the product database (owned by the server, version ML00864)
#     db/work_orvane.gdb       the work database: the rows the data migration moves
#     Tools/DATABASE/MLXXX_ORVANE.GDB   an empty database of the same schema
#     Setup/setup.exe, Tools/setup/{,ALVEX/,BORIN/}setup.exe
#     Tools/UPDATE_DATA/移行テーブルリスト.txt, Tools/UPDATE_DATA/update_list.txt
#   demo/product/BRELLIC/UPDATE/  the program, its update list, screen text and scripts (SCRIPT/BRELLIC)
#   demo/product/conf/CONF.xml the product's configuration, naming d:\db\orvane.gdb
# Text files are written in code page 932, as the product keeps them.
set -euo pipefail

BUILD="$(cd "${1:?usage: make-demo.sh BUILD_DIR}" && pwd)"
SRC="$(cd "$(dirname "$0")/.." && pwd)/demo"
DEMO="$BUILD/demo"
D="$DEMO/d"
# The program lives in a folder under the product's BRELLIC folder; the
# product's configuration is then found in product/conf.
PROGRAM_DIR="$DEMO/product/BRELLIC/UPDATE"

export ISC_USER="${ISC_USER:-sysdba}"
export ISC_PASSWORD="${ISC_PASSWORD:-plumvatic}"

rm -rf "$DEMO"
mkdir -p "$D/db" "$D/Setup" "$D/Tools/setup/ALVEX" "$D/Tools/setup/BORIN" "$D/Tools/DATABASE" \
         "$D/Tools/UPDATE_DATA" "$PROGRAM_DIR/SCRIPT/BRELLIC"

to932() { iconv -f UTF-8 -t CP932 "$1"; }

# Database folders belong to the server's user, so the server can create and
# open files there; root (embedded access) can use them too.
chown firebird:firebird "$D/db" "$D/Tools/DATABASE"
chmod 0775 "$D/db" "$D/Tools/DATABASE"

make_db() {  # path, with data (yes/no)
    local path="$1" with_data="$2" sql
    sql="$(mktemp)"
    {
        printf "SET NAMES NONE;\nCREATE DATABASE '127.0.0.1:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n" "$path"
        to932 "$SRC/schema.sql"
        [ "$with_data" = yes ] && to932 "$SRC/data.sql"
    } > "$sql"
    isql-fb -q -b -i "$sql" >/dev/null
    rm -f "$sql"
    chmod 0660 "$path"
}
make_db "$D/db/orvane.gdb" yes
make_db "$D/Tools/DATABASE/MLXXX_ORVANE.GDB" no
# The work database of the data migration ("データコピー"): the rows to move
# into the new database.
make_db "$D/db/work_orvane.gdb" yes

printf 'OLD SETUP PROGRAM (demo) - build 2026.10\n' > "$D/Setup/setup.exe"
printf 'NEW SETUP PROGRAM (demo) - Alvex and Borin - build 2026.12\n' > "$D/Tools/setup/setup.exe"
printf 'NEW SETUP PROGRAM (demo) - Alvex - build 2026.12\n' > "$D/Tools/setup/ALVEX/setup.exe"
printf 'NEW SETUP PROGRAM (demo) - Borin - build 2026.12\n' > "$D/Tools/setup/BORIN/setup.exe"

# The migration table list as the copy tool stores it: each name padded to
# the catalogue's 31 characters, CR LF.
to932 "$SRC/table_list.txt" | awk '{ printf "%-31s\r\n", $0 }' > "$D/Tools/UPDATE_DATA/移行テーブルリスト.txt"
printf 'Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION\r\n' \
    > "$D/Tools/UPDATE_DATA/update_list.txt"
for f in "$SRC"/update/*; do
    to932 "$f" | sed 's/$/\r/' > "$PROGRAM_DIR/SCRIPT/BRELLIC/$(basename "$f")"
done

# The update wizard's files: the product's configuration (naming the
# database), the update list beside the program, and the screen text.
mkdir -p "$DEMO/product/conf"
{
    printf '<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>'
    printf '<FIELD attrname="DBNAME" fieldtype="string" WIDTH="255"/></FIELDS><PARAMS/></METADATA>'
    printf '<ROWDATA><ROW DBNAME="d:&#092;db&#092;orvane.gdb"/></ROWDATA></DATAPACKET>'
} > "$DEMO/product/conf/CONF.xml"
cp "$D/Tools/UPDATE_DATA/update_list.txt" "$PROGRAM_DIR/差分Orvaneシリーズ.txt"
to932 "$SRC/screen_text.txt" | sed 's/$/\r/' > "$PROGRAM_DIR/画面表示内容.txt"

cp "$BUILD/corvel_ansa" "$BUILD/corvel_ansa_script" "$BUILD/corvel_ansa_copy" "$BUILD/corvel_ansa_update" "$PROGRAM_DIR/"
echo "make-demo.sh: demo installation ready in $DEMO"
