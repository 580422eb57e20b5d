#pragma once
// A copy run against real databases with a host that records what the run
// reports, and the values of a table read back exactly.

#include "core/copy/copyengine.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace copytest {

// Records what the run reports; ticks the tables named in `ticked`.
class RecordingCopyHost : public copy::CopyHost {
public:
    copy::CopyConnections& c;
    QStringList log, errors, warnings, boxes;
    QString closing;
    std::vector<std::string> lines;
    std::vector<std::string> ticked;  // names without padding
    bool linesWanted = false;
    int cancelAfterRows = -1;
    int rowsSeen = 0;
    bool copying = false;

    explicit RecordingCopyHost(copy::CopyConnections& connections) : c(connections) {}

    // Whether a red entry begins with `entry` ("▲【A】 - 3件処理終了")
    // followed by the reason.
    bool failedWith(const QString& entry) const {
        return std::any_of(errors.begin(), errors.end(), [&](const QString& e) { return e.startsWith(entry + " - "); });
    }

    void WriteText(const QString& text) override { log << text; }
    void WriteError(const QString& text) override { errors << text; }
    // The closing entry: kept in `closing`, and out of `errors`, which holds
    // the red entries of the tables.
    void RunEnded(const QString& text, bool complete) override {
        closing = text;
        if (!complete && !errors.isEmpty() && errors.last() == text) errors.removeLast();
    }
    void AddOutputLine(const std::string& line) override { lines.push_back(line); }
    bool OutputLinesWanted() override { return linesWanted; }
    void ShowError(const QString& message) override { boxes << message; }
    void Warning(const QString& message) override { warnings << message; }
    bool Confirm(const QString&) override { return true; }
    void ClearOutput() override { lines.clear(); }
    // The time left and the run's bar ("position/maximum") as shown, in order.
    QStringList remaining, allBar;
    void SetRemaining(const QString& text) override { remaining << text; }
    void SetAllBar(int maximum, int position) override { allBar << QStringLiteral("%1/%2").arg(position).arg(maximum); }
    // Asked before every row once a table has begun: the user cancels after
    // `cancelAfterRows` rows.
    bool Cancelled() override { return copying && cancelAfterRows >= 0 && rowsSeen++ >= cancelAfterRows; }
    void TableSelected(std::size_t) override { copying = true; }
    std::vector<std::string> SourceTables() override {
        if (!c.ibDataBase1.Connected()) return {};
        c.ibqTableList1.Close();
        c.ibqTableList1.Open();
        std::vector<std::string> tables = copy::catalogueList(c.ibqTableList1, "TABLE_NAME");
        c.ibqTableList1.Close();
        return tables;
    }
    bool IsTicked(std::size_t index) override {
        const std::string name = copy::unpadded(SourceTables().at(index));
        return std::find(ticked.begin(), ticked.end(), name) != ticked.end();
    }
};

// Two databases served by the server, the copy tool's connections to them
// and a recording host.
class CopyFixture : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string source = folder.file("source.fdb"), target = folder.file("target.fdb");
    fbtest::DropGuard dropSource{fbtest::serverName(source)}, dropTarget{fbtest::serverName(target)};
    copy::CopyConnections c;
    RecordingCopyHost host{c};

    void create(int sourceDialect = 3) {
        fbtest::createDatabase(source, {sourceDialect, "NONE"});
        fbtest::createDatabase(target);
    }
    void SetUp() override { create(); }
    void TearDown() override {
        for (ibx::TIBDatabase* db : {&c.ibDataBase1, &c.ibDataBase2})
            if (db->Connected()) db->Close();
    }
    void connect() {
        c.ibDataBase1.SetDatabaseName(fbtest::serverName(source));
        c.ibDataBase1.Open();
        c.ibDataBase2.SetDatabaseName(fbtest::serverName(target));
        c.ibDataBase2.Open();
    }
    bool run(copy::OutputKind kind, bool lines = false, bool verify = false) {
        copy::CopyEngine engine(c, host);
        host.linesWanted = lines;
        copy::CopyRequest request;
        request.kind = kind;
        request.verify = verify;
        return engine.Run(request);
    }
    std::string log() const { return host.log.join('\n').toStdString() + "\n" + host.errors.join('\n').toStdString(); }
};

using testsupport::exactRows;

}  // namespace copytest
