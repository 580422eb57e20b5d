/*
 * Keeps a source and a target connection side by side and tells listeners when one opens or closes
 * and which tables it holds. Toggle flips one side; the database events wired in the constructor
 * then report its state, and the side's list query reports the table names on opening and an empty
 * list on closing. catalogueList turns an open query into names for table and field lists alike.
 * The free functions columnsOf and deleteReaches look up one table's columns and dependants under
 * the caller's transaction.
 */
#include "core/copy/connections.h"
#include "core/ibx/databasename.h"

#include "core/copy/checklist.h"
#include "core/copy/sqlnames.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

#include <QFile>
#include <algorithm>

namespace copy {

namespace {

// No order is asked for, so callers can't rely on the sequence of the fields; columnsOf is the one
// that sorts by position.
const std::vector<std::string> kFieldListSql = {"select RDB$FIELD_NAME as FIELD_NAME", "  from RDB$RELATION_FIELDS",
                                                " where RDB$RELATION_NAME = :TABLE_NAME"};

}  // namespace

// Target writes get a transaction of their own, ibtUpdate, so ending it leaves the one behind the
// target's catalogue queries alone. The handlers set below capture `this` and references to
// members, so they hold only while the object stays at its address.
CopyConnections::CopyConnections() {
    ibx::useProgramLogin(ibDataBase1, 1);
    ibx::useProgramLogin(ibDataBase2, 3);
    for (ibx::TIBTransaction* t : {&ibtDefoultTransaction1, &ibtDefoultTransaction2, &ibtUpdate})
        t->Params() = ibx::readCommittedNoWait();
    ibDataBase1.SetDefaultTransaction(&ibtDefoultTransaction1);
    ibtDefoultTransaction1.SetDefaultDatabase(&ibDataBase1);
    ibDataBase2.SetDefaultTransaction(&ibtDefoultTransaction2);
    ibtDefoultTransaction2.SetDefaultDatabase(&ibDataBase2);
    ibtUpdate.SetDefaultDatabase(&ibDataBase2);

    ibqTableList1.SetDatabase(&ibDataBase1);
    ibqTableList2.SetDatabase(&ibDataBase2);
    ibqFieldList1.SetDatabase(&ibDataBase1);
    ibqFieldList2.SetDatabase(&ibDataBase2);
    ibqTableList1.SQL() = ibqTableList2.SQL() = ibx::userTablesSql();
    ibqFieldList1.SQL() = ibqFieldList2.SQL() = kFieldListSql;
    ibqData.SetDatabase(&ibDataBase1);
    ibqData.SetBufferChunks(10000);
    // The data query is read once, front to back; code that uses it can't step back to an earlier
    // row.
    ibqData.SetUnidirectional(true);
    ibsqlUpdate.SetDatabase(&ibDataBase2);
    ibsqlUpdate.SetTransaction(&ibtUpdate);
    // The statement's text isn't searched for parameters, so a colon in it isn't taken for the
    // start of a parameter name.
    ibsqlUpdate.SetParamCheck(false);

    // Both events of a connection report its state; a table list is read
    // when its query opens and is gone when the query closes.
    for (Side side : {Side::Source, Side::Target}) {
        ibx::TIBDatabase& db = Database(side);
        db.AfterConnect = db.AfterDisconnect = [this, side] {
            if (ConnectionChanged) ConnectionChanged(side, Database(side).Connected());
        };
        ibx::TIBQuery& list = side == Side::Source ? ibqTableList1 : ibqTableList2;
        // Read only for a listener: other users read the list themselves.
        list.AfterOpen = [this, side, &list](ibx::TIBCustomDataSet&) {
            // This walks the query to its end. With a listener set, a second catalogueList on the
            // same open query finds no rows; without one the query still stands on its first row,
            // which listedTableCount depends on.
            if (TablesChanged) TablesChanged(side, catalogueList(list, "TABLE_NAME"));
        };
        list.AfterClose = [this, side](ibx::TIBCustomDataSet&) {
            if (TablesChanged) TablesChanged(side, {});
        };
    }
}

CopyConnections::~CopyConnections() {
    // The connections close after this body; nobody is told any more.
    ConnectionChanged = nullptr;
    // Closing during member destruction would otherwise fire the events into a listener that may
    // be partly destroyed itself.
    TablesChanged = nullptr;
}

// Opens a closed side and closes an open one, so the caller has to know the present state. A table
// list left open without a connection is closed first, because opening it again would otherwise do
// nothing and report no tables.
void CopyConnections::Toggle(Side side, const QString& pathText) {
    ibx::TIBDatabase& database = Database(side);
    ibx::TIBQuery& tableList = side == Side::Source ? ibqTableList1 : ibqTableList2;
    if (!database.Connected()) tableList.Close();
    // An open connection refuses another name; the same name is no change.
    const std::string name = ibx::databaseName(platform::trimBlanks(pathText));
    if (!database.Connected() || database.DatabaseName() != name) database.SetDatabaseName(name);
    if (database.Connected())
        database.Close();  // its queries close and empty their lists
    else
        database.Open();
    // Asked again because the state has just flipped: the list is opened only after a connect.
    if (database.Connected()) tableList.Open();
}

// The names come back as catalogueList gives them, possibly blank-padded; unpad them before
// comparing with the names from columnsOf.
std::vector<std::string> CopyConnections::Fields(Side side, const std::string& table) {
    return fieldsOf(side == Side::Source ? ibqFieldList1 : ibqFieldList2, table);
}

void CopyConnections::CloseAll() {
    if (!ibDataBase1.Connected() && !ibDataBase2.Connected()) return;
    ibDataBase1.Close();
    ibDataBase2.Close();
}

// Reads from the query's current row to the end, so the query must be open and is used up
// afterwards.
std::vector<std::string> catalogueList(ibx::TIBQuery& query, const char* field) {
    // Catalogue names are CHAR(31).  Under connection character set NONE the
    // server pads them to three bytes a character (their UNICODE_FSS width);
    // the check-list files the product keeps hold them at their declared
    // width, blank-padded to 31, so that is the width the lists use.
    constexpr std::size_t kNameWidth = 31;
    std::vector<std::string> entries;
    for (; !query.Eof(); query.Next()) {
        std::string name = query.FieldByName(field).AsString();
        // Cuts only when everything past byte 31 is blank: a five-letter name padded to 93 bytes
        // shrinks to 31, while a name with other bytes out there is kept whole.
        if (name.size() > kNameWidth && name.find_first_not_of(' ', kNameWidth) == std::string::npos)
            name.resize(kNameWidth);
        entries.push_back(std::move(name));
    }
    return entries;
}

// The query is closed before the parameter changes, so that Open runs it afresh for this table. A
// padded and an unpadded table name both work, as SQL comparison ignores trailing blanks.
std::vector<std::string> fieldsOf(ibx::TIBQuery& fieldList, const std::string& table) {
    fieldList.Close();
    fieldList.ParamByName("TABLE_NAME").SetAsString(table);
    fieldList.Open();
    std::vector<std::string> fields = catalogueList(fieldList, "FIELD_NAME");
    fieldList.Close();
    return fields;
}

// Names are unpadded here, unlike those of fieldsOf. The order by position is what lets dataSelect
// work out a column's place in r.*.
std::vector<ColumnInfo> columnsOf(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                  const std::string& table) {
    ibx::TIBQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    // TEXTBLOB is 1 only for a BLOB of text subtype without a character set of its own: a missing
    // subtype counts as 0 and so not as text, a missing character set counts as NONE. GENERATOR is
    // empty for a column that is no identity column. The results are read below in the order of
    // ColumnInfo's members.
    query.SQL() = {"select rf.RDB$FIELD_NAME as NAME, iif(f.RDB$COMPUTED_BLR is null, 0, 1) as COMPUTED,",
                   "       iif(f.RDB$FIELD_TYPE = 261 and coalesce(f.RDB$FIELD_SUB_TYPE, 0) = 1",
                   "           and coalesce(f.RDB$CHARACTER_SET_ID, 0) = 0, 1, 0) as TEXTBLOB,",
                   "       iif(rf.RDB$IDENTITY_TYPE is null, '', rf.RDB$GENERATOR_NAME) as GENERATOR,",
                   "       iif(coalesce(f.RDB$DIMENSIONS, 0) > 0, 1, 0) as ARRAYCOL",
                   "  from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE",
                   " where rf.RDB$RELATION_NAME = :TABLE_NAME order by rf.RDB$FIELD_POSITION"};
    query.ParamByName("TABLE_NAME").SetAsString(table);
    query.Open();
    std::vector<ColumnInfo> columns;
    for (; !query.Eof(); query.Next())
        columns.push_back(
            {unpadded(query.FieldByName("NAME").AsString()), query.FieldByName("COMPUTED").AsInteger() != 0,
             query.FieldByName("TEXTBLOB").AsInteger() != 0, unpadded(query.FieldByName("GENERATOR").AsString()),
             query.FieldByName("ARRAYCOL").AsInteger() != 0});
    query.Close();
    return columns;
}

// Follows foreign keys from `table` to the tables whose rows a delete there would remove or
// change. `pending` holds the tables still to be looked at, `reached` those found so far. The
// starting table is never part of the result, even when it refers to itself.
std::vector<std::string> deleteReaches(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                       const std::string& table) {
    ibx::TIBQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    query.SQL() = {"select distinct child.RDB$RELATION_NAME as CHILD, trim(ref.RDB$DELETE_RULE) as RULE",
                   "  from RDB$REF_CONSTRAINTS ref",
                   "  join RDB$RELATION_CONSTRAINTS child on child.RDB$CONSTRAINT_NAME = ref.RDB$CONSTRAINT_NAME",
                   "  join RDB$RELATION_CONSTRAINTS parent on parent.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ",
                   " where parent.RDB$RELATION_NAME = :TABLE_NAME",
                   "   and trim(ref.RDB$DELETE_RULE) in ('CASCADE', 'SET NULL', 'SET DEFAULT')"};
    std::vector<std::string> reached, pending{table};
    while (!pending.empty()) {
        const std::string parent = pending.back();
        pending.pop_back();
        query.Close();
        query.ParamByName("TABLE_NAME").SetAsString(parent);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const std::string child = unpadded(query.FieldByName("CHILD").AsString());
            // Passing over known tables also ends the walk where foreign keys form a ring.
            if (child == table || std::find(reached.begin(), reached.end(), child) != reached.end()) continue;
            reached.push_back(child);
            // Only CASCADE removes the child's rows and so carries the delete further. If B
            // cascades from A, and C is set to null from B, the result for A is B and C, and C's
            // own children aren't looked up. The rule is trimmed in the select, or the padded
            // catalogue text wouldn't equal "CASCADE".
            if (query.FieldByName("RULE").AsString() == "CASCADE") pending.push_back(child);
        }
    }
    query.Close();
    return reached;
}

// Counts tables, not lines: two lines for one table count once, and a line that is ambiguous or
// names nothing adds nothing. The connection is closed before the matching, which needs only the
// names already read.
std::size_t listedTableCount(const QString& databasePath, const std::vector<std::string>& lines) {
    CopyConnections c;
    c.Toggle(Side::Source, databasePath);
    std::vector<std::string> tables = catalogueList(c.ibqTableList1, "TABLE_NAME");
    c.CloseAll();
    const std::vector<bool> ticked = TickedEntries(tables, lines);
    return static_cast<std::size_t>(std::count(ticked.begin(), ticked.end(), true));
}

// The comparison is exact, case and padding included, so `name` must be unpadded. The pointer goes
// into the caller's vector and is valid only until that changes.
const ColumnInfo* findColumn(const std::vector<ColumnInfo>& columns, const std::string& name) {
    const auto found =
        std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo& c) { return c.name == name; });
    return found == columns.end() ? nullptr : &*found;
}

}  // namespace copy
