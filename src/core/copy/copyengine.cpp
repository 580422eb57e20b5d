#include "core/copy/copyengine.h"

#include "core/copy/blobnarrowing.h"
#include "core/copy/mastertransfer.h"
#include "core/copy/sqlnames.h"
#include "core/copy/verification.h"
#include "core/platform/cp932.h"
#include "core/platform/process.h"

#include <algorithm>
#include <climits>
#include <QStringList>
#include <cstdio>

namespace copy {

namespace {

QString number(long long n) { return QString::number(n); }

int clampInt(long long value, long long low) { return static_cast<int>(std::clamp<long long>(value, low, INT_MAX)); }

}  // namespace

// What one table's copy keeps between its steps.
struct CopyEngine::TableRun {
    std::string entry;                 // the list entry, as the catalogue gave it
    std::string table;                 // its name without the padding
    QString shown;                     // the name as the log shows it
    bool update = false;               // a DB update (else output lines only)
    std::vector<std::string> columns;  // the columns written, without padding
    std::vector<ColumnInfo> target;    // the target's columns (DB update)
    DataSelect select;                 // the source's rows
    // What the verification compares: the columns written and the source's
    // columns that the target computes (a stored value that the target
    // would drop), and their select.
    std::vector<std::string> checked;
    DataSelect checkSelect;
    // The verification's source side, summed from the rows as they are
    // sent, when it compares just the columns written.
    bool summing = false;
    SourceSum sum;
    QString refusal;                       // why the table is not copied at all, or empty
    std::string outputHead;                // the INSERT head sent to the target
    std::string lineHead;                  // and as output lines write it (code page 932)
    std::vector<std::string> lineColumns;  // the columns' names in code page 932
    std::vector<ibx::TField> fields;       // the data query's fields, in column order
    std::vector<ibx::SqlType> types;       // the target's column types, once the INSERT is prepared
    std::vector<ibx::SqlValue> sent;       // the row's values as bound, kept from row to row
    std::int64_t rows = 0;
    QString prefix;     // "1500件中"
    long long row = 0;  // rows begun
};

QString FormatDuration(std::uint32_t milliseconds, bool withMilliseconds) {
    const std::uint32_t v = milliseconds;
    const unsigned hours = v / 3600000, minutes = v % 3600000 / 60000, seconds = v % 60000 / 1000, ms = v % 1000;
    char buffer[32];
    if (withMilliseconds)
        std::snprintf(buffer, sizeof buffer, "%2.2u:%2.2u:%2.2u:%3.3u", hours, minutes, seconds, ms);
    else
        std::snprintf(buffer, sizeof buffer, "%2.2u:%2.2u:%2.2u", hours, minutes, seconds);
    return QString::fromLatin1(buffer);
}

std::vector<std::string> MatchFields(const std::vector<std::string>& source, const std::vector<std::string>& target) {
    std::vector<std::string> columns;
    for (const std::string& name : source)
        if (std::find(target.begin(), target.end(), name) != target.end()) columns.push_back(name);
    return columns;
}

QString CopyEngine::ModeName(OutputKind kind) {
    switch (kind) {
    case OutputKind::DBUpdate:
        return QStringLiteral("データベース間データコピー");
    case OutputKind::Insert:
        return QStringLiteral("テーブルInsert文エクスポート");
    case OutputKind::Csv:
        break;
    }
    return QStringLiteral("CSVエクスポート");
}

QString CopyEngine::CheckInput(const CopyRequest& request) {
    QString message;
    if (!c_.ibDataBase1.Connected()) {
        message = QStringLiteral("コピー元DBをオープンして下さい。");
        host_.SetFocus(CopyHost::Focus::SourcePath);
    }
    if (request.kind == OutputKind::DBUpdate) {
        if (!c_.ibDataBase2.Connected()) {
            message = QStringLiteral("コピー先DBをオープンして下さい。");
            host_.SetFocus(CopyHost::Focus::TargetPath);
        }
    } else if (!host_.OutputLinesWanted()) {
        message = QStringLiteral("DB更新の指定以外は、ログ出力のチェックを付けて下さい。");
        host_.SetFocus(CopyHost::Focus::LogOutput);
    }
    const std::vector<std::string> tables = host_.SourceTables();
    bool any = false;
    for (std::size_t i = 0; i < tables.size() && !any; ++i) any = host_.IsTicked(i);
    if (!any) {
        message = QStringLiteral("対象となるテーブルを選択して下さい。");
        host_.SetFocus(CopyHost::Focus::TableList);
    }
    return message;
}

std::uint32_t CopyEngine::now() const { return Ticks ? Ticks() : platform::tickCount(); }

std::int64_t CopyEngine::CountRows(const std::string& table) {
    c_.ibqData.Close();
    c_.ibqData.SQL() = {"select count(*) as c from " + sqlName(table, c_.ibDataBase1.SQLDialect())};
    c_.ibqData.Open();
    return c_.ibqData.FieldByName("c").AsInt64();
}

bool CopyEngine::Run(const CopyRequest& request) {
    failed_.clear();
    mismatched_.clear();
    verified_.clear();
    const QString message = CheckInput(request);
    if (!message.isEmpty()) {
        host_.Warning(message);
        return false;
    }
    if (!request.silent && !host_.Confirm(ModeName(request.kind) + QStringLiteral("を行いますか？"))) return false;

    // The source connection asks for dialect 1, as old product databases
    // are; a dialect 3 database is read in dialect 3, or its BIGINT, TIME
    // and exact NUMERIC columns could not be read at all.
    if (c_.ibDataBase1.Connected() && c_.ibDataBase1.DBSQLDialect() >= 3 && c_.ibDataBase1.SQLDialect() < 3)
        c_.ibDataBase1.SetSQLDialect(3);

    host_.SetControlsEnabled(false);
    struct Enable {
        CopyHost& host;
        ~Enable() { host.SetControlsEnabled(true); }
    } enable{host_};

    const std::vector<std::string> tables = host_.SourceTables();
    const std::vector<std::int64_t> counted = CountTicked(tables);
    long long total = 0;
    for (std::int64_t rows : counted) total += rows;
    if (total == 0) total = 1;
    if (request.ginkoMove) total += 2;
    allMax_ = total;
    host_.SetAllBar(clampInt(total, 0), 0);
    processed_ = 0;
    lastShown_ = 0;
    abandonLogged_ = false;
    const std::uint32_t start = now();
    host_.ClearOutput();
    CopyTicked(tables, counted, request, start);
    WriteCompletion(start, nullptr);
    return true;
}

std::vector<std::int64_t> CopyEngine::CountTicked(const std::vector<std::string>& tables) {
    std::vector<std::int64_t> counted(tables.size(), 0);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (host_.Cancelled() || host_.Interrupted()) break;
        if (!host_.IsTicked(i)) continue;
        try {
            counted[i] = CountRows(unpadded(tables[i]));
        } catch (const ibx::EIBError&) {
            // A table that cannot be counted fails when its turn comes.
        }
    }
    return counted;
}

void CopyEngine::CopyTicked(const std::vector<std::string>& tables, const std::vector<std::int64_t>& counted,
                            const CopyRequest& request, std::uint32_t start) {
    std::size_t reached = 0;  // the entry in progress
    bool mastersDone = !request.ginkoMove;
    try {
        for (; reached < tables.size(); ++reached) {
            host_.Pump();
            if (host_.Interrupted()) Interrupt(std::string());
            if (!host_.IsTicked(reached)) continue;
            host_.TableSelected(reached);
            CopyTable(tables[reached], request, start, counted[reached]);
            if (host_.Cancelled()) break;
        }
        reached = tables.size();
        if (request.verify && request.kind == OutputKind::DBUpdate && !host_.Cancelled()) FinalCheck();
        if (request.ginkoMove) {
            // The transfers do not move the bar while they run; each counts
            // once it is over.
            TransferGinko(c_, host_);
            host_.SetAllBar(clampInt(allMax_, 0), clampInt(++processed_, 0));
            TransferSiten(c_, host_);
            host_.SetAllBar(clampInt(allMax_, 0), clampInt(++processed_, 0));
            mastersDone = true;
        }
    } catch (const platform::EInterrupted&) {
        throw;  // the run did not complete: no closing entry
    } catch (const std::exception& e) {
        // Any other error leaves the run: said in red with its whole text,
        // with what it kept from being done, before the caller's box shows it.
        if (!abandonLogged_)
            host_.WriteError(QStringLiteral("▲処理中にエラーが発生しました。 - ") + platform::messageOf(e));
        QStringList notDone;
        for (std::size_t i = reached + 1; i < tables.size(); ++i)
            if (host_.IsTicked(i))
                notDone << QStringLiteral("【") + nameText(unpadded(tables[i])) + QStringLiteral("】");
        if (!mastersDone) notDone << QStringLiteral("銀行・支店マスタ（9900）");
        WriteCompletion(start, &notDone);
        throw;
    }
}

std::vector<std::string> CopyEngine::NotCopiedTables() const {
    std::vector<std::string> tables;
    for (const auto* list : {&failed_, &mismatched_})
        for (const std::string& table : *list)
            if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    return tables;
}

void CopyEngine::WriteCompletion(std::uint32_t start, const QStringList* notDone) {
    const QString elapsed = QStringLiteral("\r\n経過時間 = ") + FormatDuration(now() - start, true);
    host_.SetRemaining(FormatDuration(0, false));  // nothing is left to do
    QStringList notCopied;
    for (const std::string& table : NotCopiedTables())
        notCopied << QStringLiteral("【") + nameText(table) + QStringLiteral("】");
    QString text;
    if (notDone) {
        text = QStringLiteral("▲処理を中断しました。");
        if (!notCopied.isEmpty())
            text += QStringLiteral("正しくコピーできなかったテーブル：") + notCopied.join(QStringLiteral("、")) +
                    QStringLiteral("。");
        text += notDone->isEmpty() ? QStringLiteral("残りの処理はありません。")
                                   : QStringLiteral("次は処理していません：") + notDone->join(QStringLiteral("、")) +
                                         QStringLiteral("。");
    } else if (!notCopied.isEmpty()) {
        text = QStringLiteral("▲処理を終了しました。正しくコピーできなかったテーブル：") +
               notCopied.join(QStringLiteral("、")) + QStringLiteral("。");
    } else {
        text = QStringLiteral("●完了しました。");
        host_.WriteText(text + elapsed);
        host_.RunEnded(text + elapsed, true);
        return;
    }
    host_.WriteError(text + elapsed);
    host_.RunEnded(text + elapsed, false);
}

void CopyEngine::ShowProgress(long long row, long long rows, const QString& prefix, std::uint32_t start) {
    ++processed_;
    // The labels, the bars and the message pump cost more than a row copied
    // embedded; they are brought up to date every kProgressMs (and on the
    // first and the last row), which keeps the window as responsive.
    const std::uint32_t elapsed = now() - start;
    if (row != 1 && row != rows && elapsed - lastShown_ < kProgressMs) return;
    lastShown_ = elapsed;
    host_.SetRowLabel(prefix + number(row) + QStringLiteral("件処理"));
    host_.SetRecordBar(clampInt(rows, 1), clampInt(row, 0));
    host_.SetAllBar(clampInt(allMax_, 0), clampInt(processed_, 0));
    host_.Pump();
    const long long estimate = processed_ == 0 ? 0 : static_cast<long long>(elapsed) * allMax_ / processed_;
    // Shown in whole seconds, rounded up: 00:00:00 only when nothing is left.
    const long long left = std::max<long long>(0, estimate - elapsed);
    host_.SetRemaining(
        FormatDuration(static_cast<std::uint32_t>(std::min<long long>((left + 999) / 1000 * 1000, UINT32_MAX)), false));
}

CopyEngine::TableRun CopyEngine::BeginTable(const std::string& entry, OutputKind kind) {
    TableRun t;
    t.entry = entry;
    t.table = unpadded(entry);
    t.shown = nameText(t.table);
    t.update = kind == OutputKind::DBUpdate;
    host_.SetRowLabel(QString());
    t.rows = CountRows(t.table);

    // The columns written: DB update, the source's fields that the target
    // also has, except the target's computed ones; INSERT output, the
    // source's fields except its computed ones; CSV output, every field.
    const std::vector<ColumnInfo> source = columnsOf(c_.ibDataBase1, c_.ibtDefoultTransaction1, t.table);
    std::vector<std::string> fields = fieldsOf(c_.ibqFieldList1, entry);
    if (t.update) {
        t.target = columnsOf(c_.ibDataBase2, c_.ibtDefoultTransaction2, t.table);
        fields = MatchFields(fields, fieldsOf(c_.ibqFieldList2, entry));
    }
    const std::vector<ColumnInfo>& writes = t.update ? t.target : source;
    for (const std::string& field : fields) {
        const ColumnInfo* info = findColumn(writes, unpadded(field));
        const ColumnInfo* own = findColumn(source, unpadded(field));
        if (t.update && info && info->computed && own && !own->computed) t.checked.push_back(unpadded(field));
        if (kind != OutputKind::Csv && info && info->computed) continue;
        t.columns.push_back(unpadded(field));
    }
    t.outputHead = BuildInsertHead(t.table, t.columns);
    for (const std::string& column : t.columns) t.lineColumns.push_back(cp932Name(column));
    t.lineHead = BuildInsertHead(cp932Name(t.table), t.lineColumns);
    t.prefix = number(t.rows) + QStringLiteral("件中");
    host_.SetRowLabel(t.prefix);
    host_.WriteText(QStringLiteral("▼【") + t.shown + QStringLiteral("】 - ") + number(t.rows) +
                    QStringLiteral("件処理開始"));

    // An ARRAY column, on either side, is not carried: the table is left
    // as it is and the run goes on.
    for (const std::string& column : t.columns) {
        const ColumnInfo* from = findColumn(source, column);
        const ColumnInfo* into = t.update ? findColumn(t.target, column) : nullptr;
        if ((from && from->array) || (into && into->array)) {
            t.refusal = QStringLiteral("列") + nameText(column) + QStringLiteral("は配列型のため、コピーできません。");
            return t;
        }
    }

    c_.ibqData.Close();
    t.select = dataSelect(c_.ibDataBase1, c_.ibtDefoultTransaction1, t.table, t.columns, source);
    c_.ibqData.SQL() = {t.select.sql};
    c_.ibqData.Open();
    for (int field : t.select.fields) t.fields.push_back(c_.ibqData.Fields(field));
    if (t.checked.empty()) {
        t.checked = t.columns;
        t.checkSelect = t.select;
    } else {
        t.checked.insert(t.checked.begin(), t.columns.begin(), t.columns.end());
        t.checkSelect = dataSelect(c_.ibDataBase1, c_.ibtDefoultTransaction1, t.table, t.checked, source);
    }
    host_.SetRecordBar(clampInt(t.rows, 1), 0);
    return t;
}

QString CopyEngine::CascadeRefusal(const TableRun& t) {
    QStringList holding;
    for (const std::string& child : deleteReaches(c_.ibDataBase2, c_.ibtUpdate, t.table)) {
        c_.ibsqlUpdate.SetSQLText("select count(*) from " + sqlName(child));
        c_.ibsqlUpdate.ExecQuery();
        const std::int64_t rows = c_.ibsqlUpdate.Fields(0).AsInt64();
        c_.ibsqlUpdate.Close();
        if (rows > 0)
            holding << QStringLiteral("【") + nameText(child) + QStringLiteral("】") + number(rows) +
                           QStringLiteral("件");
    }
    c_.ibsqlUpdate.SetSQLText(std::string());
    if (holding.isEmpty()) return QString();
    return QStringLiteral("削除が外部キーで") + holding.join(QStringLiteral("、")) +
           QStringLiteral("に及ぶため、コピーしませんでした。");
}

void CopyEngine::ClearTargetTable(const TableRun& t) {
    if (!c_.ibtUpdate.InTransaction()) return;
    c_.ibsqlUpdate.SetSQLText("delete from " + sqlName(t.table));
    c_.ibsqlUpdate.ExecQuery();
    c_.ibsqlUpdate.SetSQLText(std::string());
}

void CopyEngine::ExecuteOnTarget(TableRun& t) {
    if (!c_.ibtUpdate.InTransaction()) return;
    if (t.types.empty() && !t.columns.empty()) {
        // The table's INSERT is prepared once, for the first row; each row's
        // values are bound in the forms their target columns take.
        std::string marked = t.outputHead;
        for (std::size_t i = 0; i < t.columns.size(); ++i) marked += i == 0 ? "?" : ",?";
        c_.ibsqlUpdate.SetSQLText(marked + ")");
        t.types = c_.ibsqlUpdate.ParamTypes();
    } else if (t.columns.empty()) {
        c_.ibsqlUpdate.SetSQLText(t.outputHead + ")");
    }
    t.sent.resize(t.fields.size());
    for (std::size_t i = 0; i < t.fields.size(); ++i) t.sent[i] = sendValue(t.fields[i], t.types.at(i));
    c_.ibsqlUpdate.ExecWithValues(t.sent);
}

void CopyEngine::RollbackUpdate() noexcept {
    try {
        if (c_.ibtUpdate.InTransaction()) c_.ibtUpdate.Rollback();
    } catch (...) {
        // The table's own error is reported; a connection that is gone has
        // ended the transaction on the server all the same.
    }
    c_.ibsqlUpdate.FreeHandle();
}

void CopyEngine::TableRefused(const TableRun& t, const QString& reason) {
    RollbackUpdate();
    host_.WriteError(QStringLiteral("▲【") + t.shown + QStringLiteral("】 - ") + reason);
    failed_.push_back(t.table);
}

QString CopyEngine::EndEntry(const TableRun& t) const {
    return QStringLiteral("▲【") + t.shown + QStringLiteral("】 - ") + number(t.row) + QStringLiteral("件処理終了");
}

void CopyEngine::TableFailed(const TableRun& t, const std::exception& e) {
    RollbackUpdate();
    host_.WriteError(EndEntry(t) + QStringLiteral(" - ") + platform::messageOf(e));
    failed_.push_back(t.table);
    host_.ShowError(platform::messageOf(e));
}

void CopyEngine::Interrupt(const std::string& table) {
    RollbackUpdate();
    throw platform::EInterrupted(table);
}

bool CopyEngine::CopyRows(TableRun& t, const CopyRequest& request, std::uint32_t start) {
    std::vector<OutputValue> values(t.fields.size());
    while (!c_.ibqData.Eof() && !host_.Cancelled()) {
        if (host_.Interrupted()) Interrupt(t.table);
        ++t.row;
        ShowProgress(t.row, t.rows, t.prefix, start);
        const bool lines = host_.OutputLinesWanted();
        if (lines)
            for (std::size_t i = 0; i < t.fields.size(); ++i)
                values[i] = request.kind == OutputKind::Csv ? csvValue(t.fields[i]) : insertValue(t.fields[i]);
        try {
            if (request.kind == OutputKind::Csv) {
                if (lines) host_.AddOutputLine(BuildCsvRow(values));
            } else {
                if (lines) host_.AddOutputLine(BuildInsertValues(t.lineHead, values));
                ExecuteOnTarget(t);
                if (t.summing) t.sum.Add(t.fields, t.types);
            }
        } catch (const ibx::EIBError& e) {
            if (host_.Interrupted()) Interrupt(t.table);
            TableFailed(t, e);
            return false;
        }
        c_.ibqData.Next();
    }
    return true;
}

void CopyEngine::CopyTable(const std::string& entry, const CopyRequest& request, std::uint32_t start,
                           std::int64_t counted) {
    if (host_.Interrupted()) Interrupt(std::string());
    TableRun t;
    struct Unreached {
        CopyEngine& engine;
        const TableRun& t;
        std::int64_t counted;
        ~Unreached() {
            const long long left = counted - std::min<long long>(t.row, counted);
            engine.allMax_ = std::max(engine.processed_, engine.allMax_ - left);
        }
    } unreached{*this, t, counted};
    try {
        t = BeginTable(entry, request.kind);
    } catch (const ibx::EIBError& e) {
        // The table cannot even be read: that table fails, the run goes on.
        if (host_.Interrupted()) Interrupt(unpadded(entry));
        // BeginTable did not return: t names nothing yet.
        t.table = unpadded(entry);
        t.shown = nameText(t.table);
        TableFailed(t, e);
        return;
    }
    if (!t.refusal.isEmpty()) {
        TableRefused(t, t.refusal);
        return;
    }
    try {
        CopyTableRows(t, request, start);
    } catch (const platform::EInterrupted&) {
        throw;
    } catch (const std::exception& e) {
        // Any other error leaves the run, this table rolled back.
        RollbackUpdate();
        host_.WriteError(EndEntry(t) + QStringLiteral(" - ") + platform::messageOf(e));
        failed_.push_back(t.table);
        abandonLogged_ = true;
        throw;
    } catch (...) {
        RollbackUpdate();
        throw;
    }
}

void CopyEngine::CopyTableRows(TableRun& t, const CopyRequest& request, std::uint32_t start) {
    t.summing = request.verify && t.update && !t.columns.empty() && t.checked == t.columns;
    if (t.update) c_.ibtUpdate.StartTransaction();
    try {
        if (t.update) {
            const QString refusal = CascadeRefusal(t);
            if (!refusal.isEmpty()) {
                TableRefused(t, refusal);
                return;
            }
        }
        ClearTargetTable(t);
        if (request.kind == OutputKind::Csv && host_.OutputLinesWanted())
            host_.AddOutputLine(BuildCsvHeader(t.lineColumns));
    } catch (const ibx::EIBError& e) {
        if (host_.Interrupted()) Interrupt(t.table);
        TableFailed(t, e);
        return;
    }
    host_.Pump();
    if (!CopyRows(t, request, start)) return;
    try {
        if (c_.ibtUpdate.InTransaction()) c_.ibtUpdate.Commit();
    } catch (const ibx::EIBError& e) {
        if (host_.Interrupted()) Interrupt(t.table);
        TableFailed(t, e);
        return;
    }
    c_.ibsqlUpdate.FreeHandle();
    if (!t.update) return;
    MoveIdentities(t);
    if (request.verify && !host_.Cancelled() && !host_.Interrupted()) VerifyTable(t);
}

void CopyEngine::MoveIdentities(const TableRun& t) {
    // An identity column goes on after the highest value copied into it;
    // one whose sequence is already further stays as it is.
    for (const std::string& column : t.columns) {
        const ColumnInfo* info = findColumn(t.target, column);
        if (!info || info->identityGenerator.empty()) continue;
        try {
            c_.ibtUpdate.StartTransaction();
            c_.ibsqlUpdate.SetSQLText("select coalesce(max(" + sqlName(column) + "), 0) - gen_id(" +
                                      sqlName(info->identityGenerator) + ", 0) as BEHIND, max(" + sqlName(column) +
                                      ") as HIGHEST from " + sqlName(t.table));
            c_.ibsqlUpdate.ExecQuery();
            const bool behind = c_.ibsqlUpdate.FieldByName("BEHIND").AsInt64() > 0;
            const std::string highest = c_.ibsqlUpdate.FieldByName("HIGHEST").AsString();
            c_.ibsqlUpdate.Close();
            if (behind) {
                c_.ibsqlUpdate.SetSQLText("alter table " + sqlName(t.table) + " alter column " + sqlName(column) +
                                          " restart with " + highest);
                c_.ibsqlUpdate.ExecQuery();
            }
            c_.ibtUpdate.Commit();
            c_.ibsqlUpdate.FreeHandle();
        } catch (const ibx::EIBError& e) {
            RollbackUpdate();
            host_.WriteError(QStringLiteral("▲【") + t.shown + QStringLiteral("】 - ") +
                             platform::displayBytes(column) + QStringLiteral("の採番を進められませんでした。 - ") +
                             platform::messageOf(e));
            failed_.push_back(t.table);
            host_.ShowError(platform::messageOf(e));
        }
    }
}

QString CopyEngine::MismatchText(const QString& shown, const TableComparison& result, const QString& what) {
    QString text = QStringLiteral("▲【") + shown + QStringLiteral("】 - ") + what + QStringLiteral("（元DB ") +
                   number(result.sourceRows) + QStringLiteral("件、先DB ") + number(result.targetRows) +
                   QStringLiteral("件、異なる値 ") + number(result.differingValues) +
                   QStringLiteral("件）。コピーされたデータが元DBと一致しません。");
    for (const ValueDifference& d : result.examples) {
        text += QStringLiteral("\r\n　") +
                (d.column.empty() ? QString() : QStringLiteral("列") + nameText(d.column) + QStringLiteral("、")) +
                d.where + QStringLiteral("：元DB ") + d.source + QStringLiteral("、先DB ") + d.target;
    }
    return text;
}

void CopyEngine::VerifyTable(const TableRun& t) {
    try {
        TableComparison result = compareCopy(c_, t.table, t.checkSelect, t.checked, t.summing ? &t.sum : nullptr);
        if (result.same) {
            host_.WriteText(QStringLiteral("【") + t.shown + QStringLiteral("】 - ") + number(result.targetRows) +
                            QStringLiteral("件照合一致"));
            verified_.push_back({t.table, t.shown, t.checked, t.checkSelect, std::move(result)});
            return;
        }
        host_.WriteError(MismatchText(t.shown, result, QStringLiteral("照合不一致")));
    } catch (const ibx::EIBError& e) {
        host_.WriteError(QStringLiteral("▲【") + t.shown + QStringLiteral("】 - 照合できませんでした - ") +
                         platform::messageOf(e));
    }
    mismatched_.push_back(t.table);
}

void CopyEngine::FinalCheck() {
    // A target trigger that fires while a later table is copied can write
    // into a table already compared: every table that matched is checked
    // once more after the last one, and compared again if it has changed.
    std::size_t same = 0;
    for (const Verified& v : verified_) {
        if (host_.Interrupted()) return;
        try {
            if (unchangedSince(c_, v.table, v.result)) {
                ++same;
                continue;
            }
            const TableComparison again = compareCopy(c_, v.table, v.select, v.columns);
            if (again.same) {
                ++same;
                continue;
            }
            host_.WriteError(MismatchText(v.shown, again, QStringLiteral("最終照合不一致")));
        } catch (const ibx::EIBError& e) {
            host_.WriteError(QStringLiteral("▲【") + v.shown + QStringLiteral("】 - 最終照合できませんでした - ") +
                             platform::messageOf(e));
        }
        mismatched_.push_back(v.table);
    }
    if (!verified_.empty() && same == verified_.size())
        host_.WriteText(QStringLiteral("最終照合 - ") + number(static_cast<long long>(same)) +
                        QStringLiteral("テーブルとも変化なし"));
}

}  // namespace copy
