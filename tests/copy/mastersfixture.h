#pragma once
// Two real databases through the server, shaped like the product's bank and
// branch masters: a source in SQL dialect 1 and a target in dialect 3, each
// with a column the other lacks; the copy tool's connections on them; and a
// host that records what the transfer reports.

#include "core/copy/copyengine.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace masterstest {

// Everything the transfer may report, in order.  The transfer must neither
// move the overall bar nor pump messages nor ask for a cancel, so those are
// recorded too.
class RecordingCopyHost : public copy::CopyHost {
public:
    QStringList events;

    void WriteText(const QString& text) override { events << QStringLiteral("text: ") + text; }
    void WriteError(const QString& text) override { events << QStringLiteral("error: ") + text; }
    void AddOutputLine(const std::string& line) override { events << QStringLiteral("output: ") + line.c_str(); }
    void ShowError(const QString& message) override { events << QStringLiteral("box: ") + message; }
    void Warning(const QString& message) override { events << QStringLiteral("warning: ") + message; }
    bool Confirm(const QString& question) override {
        events << QStringLiteral("confirm: ") + question;
        return false;
    }
    void SetRowLabel(const QString& text) override { events << QStringLiteral("label: ") + text; }
    void SetRecordBar(int maximum, int position) override {
        events << QStringLiteral("record bar: %1 %2").arg(maximum).arg(position);
    }
    void SetAllBar(int maximum, int position) override { events << QStringLiteral("all bar"); }
    void Pump() override { events << QStringLiteral("pump"); }
    bool Cancelled() override {
        events << QStringLiteral("cancelled?");
        return true;
    }
    std::vector<std::string> SourceTables() override { return {}; }
    bool IsTicked(std::size_t) override { return false; }
};

// The source, as an older database of the product: dialect 1, where a
// time stamp is its DATE; HAISI_FLG exists only here.
inline const std::vector<std::string> kSourceSchema = {
    "CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(40),"
    " GINKO_KANA VARCHAR(40), TESURYO NUMERIC(9,2), KOUSIN_DATE TIMESTAMP, HAISI_FLG CHAR(1))",
    "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL, SITEN_NAME VARCHAR(40),"
    " JUSYO VARCHAR(60), PRIMARY KEY (GINKO_CODE, SITEN_CODE))",
};

// The target: dialect 3; BIKOU exists only here and has a default.
// PENDING takes rows that a test leaves uncommitted in the target's
// default transaction.
inline std::vector<std::string> targetSchema(const std::string& sitenNameColumn = "VARCHAR(40)") {
    return {
        "CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(40),"
        " GINKO_KANA VARCHAR(40), TESURYO NUMERIC(9,2), KOUSIN_DATE TIMESTAMP, BIKOU VARCHAR(20) DEFAULT "
        "'TARGET-ONLY')",
        "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL, SITEN_NAME " +
            sitenNameColumn + ", JUSYO VARCHAR(60), PRIMARY KEY (GINKO_CODE, SITEN_CODE))",
        "CREATE TABLE PENDING (N INTEGER)",
    };
}

// Rows as one text each: "9900|001|name|<null>", in key order.
inline const char* kGinkoRows =
    "select GINKO_CODE || '|' || coalesce(GINKO_NAME, '<null>') || '|' || coalesce(GINKO_KANA, '<null>') || '|' ||"
    " coalesce(cast(TESURYO as varchar(20)), '<null>') || '|' || coalesce(cast(KOUSIN_DATE as varchar(30)), '<null>')"
    " from TBL_GINKO order by GINKO_CODE";
inline const char* kSitenRows =
    "select GINKO_CODE || '|' || SITEN_CODE || '|' || coalesce(SITEN_NAME, '<null>') || '|' ||"
    " coalesce(JUSYO, '<null>') from TBL_SITEN order by GINKO_CODE, SITEN_CODE";

class MastersTest : public ::testing::Test {
protected:
    // The schema of both databases, then `sourceRows` and `targetRows`,
    // then the copy tool's connections through the server.
    void prepare(const std::vector<std::string>& sourceRows, const std::vector<std::string>& targetRows,
                 const std::vector<std::string>& target = targetSchema()) {
        std::vector<std::string> sourceSql = kSourceSchema, targetSql = target;
        sourceSql.insert(sourceSql.end(), sourceRows.begin(), sourceRows.end());
        targetSql.insert(targetSql.end(), targetRows.begin(), targetRows.end());
        fbtest::execute(source.path(), sourceSql);
        fbtest::execute(target_.path(), targetSql);
        c.ibDataBase1.SetDatabaseName(source.remote());
        c.ibDataBase1.Open();
        c.ibDataBase2.SetDatabaseName(target_.remote());
        c.ibDataBase2.Open();
    }

    // Read on connections of their own: what is committed.
    std::vector<std::string> sourceRows(const char* sql) { return testsupport::column(source.remote(), sql); }
    std::vector<std::string> targetRows(const char* sql) { return testsupport::column(target_.remote(), sql); }

    // Declared before the connections: dropped once they are gone.
    fbtest::ScratchDatabase source{fbtest::CreateOptions{1}};
    fbtest::ScratchDatabase target_;
    copy::CopyConnections c;
    RecordingCopyHost host;
};

}  // namespace masterstest
