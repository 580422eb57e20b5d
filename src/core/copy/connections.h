#pragma once
// The connections of the copy tool and what it reads from the catalogues:
// the user tables, the fields of a table, and what the copy must know of
// each column.

#include "core/ibx/ibx.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace copy {

// The connections and components of the copy tool, set up as the product
// sets them: login from the settings, the source in SQL dialect 1, the
// target in dialect 3, every transaction read_committed, rec_version, nowait.
enum class Side { Source, Target };

struct CopyConnections {
    CopyConnections();
    ~CopyConnections();
    CopyConnections(const CopyConnections&) = delete;
    CopyConnections& operator=(const CopyConnections&) = delete;

    // What the copy tool window shows of the connections: a connection has
    // opened or closed; a table list has been read (the entries exactly as
    // fetched) or emptied (when its connection or transaction ended).
    std::function<void(Side, bool connected)> ConnectionChanged;
    std::function<void(Side, const std::vector<std::string>& tables)> TablesChanged;

    ibx::TIBDatabase& Database(Side side) { return side == Side::Source ? ibDataBase1 : ibDataBase2; }
    // The connect button: with the connection closed, it opens on
    // `pathText` (trimmed, drive and host prefix resolved) and lists the
    // tables; open, it closes (an open connection refuses another name, so
    // a changed path is an error and the connection stays open).
    void Toggle(Side side, const QString& pathText);
    // The fields of a listed table (untrimmed, catalogue order).
    std::vector<std::string> Fields(Side side, const std::string& table);
    // Closes whichever connection is open.
    void CloseAll();

    ibx::TIBDatabase ibDataBase1;  // source
    ibx::TIBTransaction ibtDefoultTransaction1;
    ibx::TIBDatabase ibDataBase2;  // target
    ibx::TIBTransaction ibtDefoultTransaction2;
    ibx::TIBQuery ibqTableList1, ibqTableList2;  // user tables without views, by name
    ibx::TIBQuery ibqFieldList1, ibqFieldList2;  // fields of :TABLE_NAME in catalogue order
    ibx::TIBQuery ibqData;                       // source rows, forward-only, chunks of 10000
    ibx::TIBTransaction ibtUpdate;               // the DB update's own transaction on the target
    ibx::TIBSQL ibsqlUpdate;
};

// The entries of a catalogue list as fetched: blank-padded, untrimmed.
std::vector<std::string> catalogueList(ibx::TIBQuery& query, const char* field);
// The fields of `table` (untrimmed, as listed) in catalogue order, through
// the field list query of that connection.
std::vector<std::string> fieldsOf(ibx::TIBQuery& fieldList, const std::string& table);

// What a copy must know of a column beyond its name.
struct ColumnInfo {
    std::string name;               // without the catalogue's padding
    bool computed = false;          // COMPUTED BY: no INSERT can write it
    bool textBlob = false;          // a text BLOB of character set NONE
    std::string identityGenerator;  // the sequence behind an identity column
    bool array = false;             // an ARRAY: the copy does not carry it
};

// The columns of `table` (unpadded name) on a connection, in catalogue order.
std::vector<ColumnInfo> columnsOf(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                  const std::string& table);
// The column named `name` (unpadded, exact), or nullptr.
const ColumnInfo* findColumn(const std::vector<ColumnInfo>& columns, const std::string& name);

// The other tables whose rows a delete from `table` (unpadded name)
// changes through foreign keys: ON DELETE CASCADE, followed on, and
// ON DELETE SET NULL or SET DEFAULT.  Unpadded names, each once.
std::vector<std::string> deleteReaches(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                       const std::string& table);

// How many tables of the database at `databasePath` (a field's text: a
// path, or a host prefix and a path) the check-list lines name.  Opens its
// own connection and closes it; throws when the database cannot be read.
std::size_t listedTableCount(const QString& databasePath, const std::vector<std::string>& lines);

}  // namespace copy
