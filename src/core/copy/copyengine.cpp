#include "core/copy/copyengine.h"

#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"
#include "core/steps/stephost.h"

#include <QDate>
#include <QFile>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cstdio>

namespace copy {

namespace {

const std::vector<std::string> kTransactionParams = {"read_committed", "rec_version", "nowait"};
const std::vector<std::string> kTableListSql = {
    "select RDB$RELATION_NAME as TABLE_NAME", "  from RDB$RELATIONS", " where RDB$SYSTEM_FLAG=0",
    "   and RDB$RELATION_NAME not in (select distinct RDB$VIEW_NAME from RDB$VIEW_RELATIONS)",
    " order by RDB$RELATION_NAME"};
const std::vector<std::string> kFieldListSql = {"select RDB$FIELD_NAME as FIELD_NAME", "  from RDB$RELATION_FIELDS",
                                                " where RDB$RELATION_NAME = :TABLE_NAME"};

// Statements on the target between two commit retainings.
constexpr long long kCommitLimit = 3000000;

QString number(long long n) { return QString::number(n); }

std::string fromQString(const QString& text) { return platform::toCp932Lossy(text); }

// A table name (code page 932 bytes) as the log shows it.
QString displayName(const std::string& name) { return platform::displayBytes(name); }

// The shortest text that reads back as the same floating-point value.
template <typename T>
std::string shortest(T value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void put(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    out.append(buffer, static_cast<std::size_t>(n));
}

std::string isoDate(const ibx::DateTimeParts& p) {
    std::string out;
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d", p.year);
    out.append(buffer, static_cast<std::size_t>(n));
    put(out, "-%02u", p.month);
    put(out, "-%02u", p.day);
    return out;
}

std::string isoTime(const ibx::DateTimeParts& p) {
    std::string out;
    put(out, "%02u", p.hour);
    put(out, ":%02u", p.minute);
    put(out, ":%02u", p.second);
    put(out, ".%04u", p.fraction);
    return out;
}

}  // namespace

CopyConnections::CopyConnections() {
    for (ibx::TIBDatabase* db : {&ibDataBase1, &ibDataBase2}) {
        db->Params() = ibx::loginParams();
        db->SetLoginPrompt(false);
    }
    ibDataBase1.SetSQLDialect(1);
    ibDataBase2.SetSQLDialect(3);
    ibtDefoultTransaction1.Params() = kTransactionParams;
    ibtDefoultTransaction2.Params() = kTransactionParams;
    ibtUpdate.Params() = kTransactionParams;
    ibDataBase1.SetDefaultTransaction(&ibtDefoultTransaction1);
    ibtDefoultTransaction1.SetDefaultDatabase(&ibDataBase1);
    ibDataBase2.SetDefaultTransaction(&ibtDefoultTransaction2);
    ibtDefoultTransaction2.SetDefaultDatabase(&ibDataBase2);
    ibtUpdate.SetDefaultDatabase(&ibDataBase2);

    ibqTableList1.SetDatabase(&ibDataBase1);
    ibqTableList2.SetDatabase(&ibDataBase2);
    ibqFieldList1.SetDatabase(&ibDataBase1);
    ibqFieldList2.SetDatabase(&ibDataBase2);
    ibqTableList1.SQL() = ibqTableList2.SQL() = kTableListSql;
    ibqFieldList1.SQL() = ibqFieldList2.SQL() = kFieldListSql;
    ibqData.SetDatabase(&ibDataBase1);
    ibqData.SetBufferChunks(10000);
    ibqData.SetUnidirectional(true);
    ibsqlUpdate.SetDatabase(&ibDataBase2);
    ibsqlUpdate.SetTransaction(&ibtUpdate);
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
    TablesChanged = nullptr;
}

void CopyConnections::Toggle(Side side, const QString& pathText) {
    ibx::TIBDatabase& database = Database(side);
    ibx::TIBQuery& tableList = side == Side::Source ? ibqTableList1 : ibqTableList2;
    if (!database.Connected()) tableList.Close();
    // An open connection refuses another name; the same name is no change.
    const std::string name = QFile::encodeName(platform::databasePath(platform::trimBlanks(pathText))).toStdString();
    if (!database.Connected() || database.DatabaseName() != name) database.SetDatabaseName(name);
    if (database.Connected())
        database.Close();  // its queries close and empty their lists
    else
        database.Open();
    if (database.Connected()) tableList.Open();
}

std::vector<std::string> CopyConnections::Fields(Side side, const std::string& table) {
    return fieldsOf(side == Side::Source ? ibqFieldList1 : ibqFieldList2, table);
}

void CopyConnections::CloseAll() {
    if (!ibDataBase1.Connected() && !ibDataBase2.Connected()) return;
    ibDataBase1.Close();
    ibDataBase2.Close();
}

std::vector<std::string> catalogueList(ibx::TIBQuery& query, const char* field) {
    // Catalogue names are CHAR(31).  Under connection character set NONE the
    // server pads them to three bytes a character (their UNICODE_FSS width);
    // the check-list files the product keeps hold them at their declared
    // width, blank-padded to 31, so that is the width the lists use.
    constexpr std::size_t kNameWidth = 31;
    std::vector<std::string> entries;
    for (; !query.Eof(); query.Next()) {
        std::string name = query.FieldByName(field).AsString();
        if (name.size() > kNameWidth && name.find_first_not_of(' ', kNameWidth) == std::string::npos)
            name.resize(kNameWidth);
        entries.push_back(std::move(name));
    }
    return entries;
}

std::vector<std::string> fieldsOf(ibx::TIBQuery& fieldList, const std::string& table) {
    fieldList.Close();
    fieldList.ParamByName("TABLE_NAME").SetAsString(table);
    fieldList.Open();
    std::vector<std::string> fields = catalogueList(fieldList, "FIELD_NAME");
    fieldList.Close();
    return fields;
}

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

std::string trimValue(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return std::string(text);
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string BuildInsertHead(const std::string& table, const std::vector<std::string>& columns) {
    std::string head = "insert into " + table + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) head += ',';
        head += trimValue(columns[i]);
    }
    return head + ") values (";
}

std::string BuildInsertValues(const std::string& head, const std::vector<std::optional<std::string>>& values) {
    std::string out = head;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        const std::string value = values[i] ? trimValue(*values[i]) : std::string();
        out += value.empty() ? std::string("null") : copy::quoted(value);
    }
    return out + ");";
}

std::string BuildCsvHeader(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ',';
        out += copy::quoted(trimValue(columns[i]));
    }
    return out;
}

std::string BuildCsvRow(const std::vector<std::optional<std::string>>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += values[i] ? copy::quoted(trimValue(*values[i])) : std::string("null");
    }
    return out;
}

std::optional<std::string> displayValue(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    const QLocale locale;  // the workstation's, unless the program set another
    switch (field.DataType()) {
    case ibx::FieldType::Float:
    case ibx::FieldType::Double:
        return fromQString(locale.toString(field.AsDouble(), 'g', 15));
    case ibx::FieldType::Date:
    case ibx::FieldType::Time:
    case ibx::FieldType::Timestamp: {
        ibx::DateTimeParts p;
        field.AsDateTime(p);
        const QDate date(p.year, static_cast<int>(p.month), static_cast<int>(p.day));
        const QTime time(static_cast<int>(p.hour), static_cast<int>(p.minute), static_cast<int>(p.second),
                         static_cast<int>(p.fraction / 10));
        if (!p.hasDate) return fromQString(locale.toString(time, QLocale::LongFormat));
        QString text = locale.toString(date, QLocale::ShortFormat);
        if (p.hasTime && time != QTime(0, 0)) text += u' ' + locale.toString(time, QLocale::LongFormat);
        return fromQString(text);
    }
    default: return field.AsString();
    }
}

std::optional<std::string> exactValue(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    switch (field.DataType()) {
    case ibx::FieldType::Float: return shortest(static_cast<float>(field.AsDouble()));
    case ibx::FieldType::Double: return shortest(field.AsDouble());
    case ibx::FieldType::Date:
    case ibx::FieldType::Time:
    case ibx::FieldType::Timestamp: {
        ibx::DateTimeParts p;
        field.AsDateTime(p);
        if (!p.hasDate) return isoTime(p);
        if (!p.hasTime) return isoDate(p);
        return isoDate(p) + ' ' + isoTime(p);
    }
    case ibx::FieldType::Boolean: return std::string(field.AsString() == "True" ? "TRUE" : "FALSE");
    default: return field.AsString();  // exact decimals, text and blobs as they are
    }
}

ibx::SqlValue sqlValue(const ibx::TField& field) {
    if (field.IsNull()) return ibx::SqlValue::Null();
    const ibx::FieldType type = field.DataType();
    if (type == ibx::FieldType::Float || type == ibx::FieldType::Double) return ibx::SqlValue::Double(field.AsDouble());
    std::string text = trimValue(*exactValue(field));
    if (text.empty()) return ibx::SqlValue::Null();  // blank becomes null, as in the statement text
    return ibx::SqlValue::Text(std::move(text));
}

QString CopyEngine::ModeName(OutputKind kind) {
    switch (kind) {
    case OutputKind::DBUpdate: return QStringLiteral("データベース間データコピー");
    case OutputKind::Insert: return QStringLiteral("テーブルInsert文エクスポート");
    case OutputKind::Csv: break;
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
    } else if (!request.outputLines) {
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

std::int64_t CopyEngine::countRows(const std::string& table) {
    c_.ibqData.Close();
    c_.ibqData.SQL() = {"select count(*) as c from " + table};
    c_.ibqData.Open();
    const std::int64_t count = c_.ibqData.FieldByName("c").AsInt64();
    return count;
}

bool CopyEngine::Run(const CopyRequest& request) {
    failed_.clear();
    mismatched_.clear();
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

    // Counting pass.
    long long total = 0;
    const std::vector<std::string> tables = host_.SourceTables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (host_.Cancelled()) break;
        if (host_.IsTicked(i)) total += countRows(trimValue(tables[i]));
    }
    if (total == 0) total = 1;
    if (request.ginkoMove) total += 2;
    allMax_ = total;
    host_.SetAllBar(static_cast<int>(std::min<long long>(total, INT32_MAX)), 0);
    processed_ = 0;
    lastShown_ = 0;
    const std::uint32_t start = now();

    struct Completion {
        CopyEngine& engine;
        std::uint32_t start;
        ~Completion() {
            engine.host_.WriteText(QStringLiteral("●完了しました。\r\n経過時間 = ") +
                                   FormatDuration(engine.now() - start, true));
        }
    } completion{*this, start};

    host_.ClearOutput();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        host_.Pump();
        if (!host_.IsTicked(i)) continue;
        host_.TableSelected(i);
        copyTable(tables[i], request, start);
        if (host_.Cancelled()) break;
    }
    if (request.ginkoMove && TransferMasters) TransferMasters();
    return true;
}

namespace {

bool plainName(const std::string& name) {
    if (name.empty()) return false;
    for (char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$')) return false;
    return true;
}

}  // namespace

std::string CopyEngine::dataSelect(const std::string& table) {
    const std::string all = "select * from " + table;
    // Text BLOBs (character set NONE) that all fit a VARCHAR are read as one:
    // through the server each BLOB read otherwise costs three round trips of
    // its own.  The values are the same bytes either way.
    ibx::TIBQuery columns;
    columns.SetDatabase(&c_.ibDataBase1);
    columns.SetTransaction(&c_.ibtDefoultTransaction1);
    columns.SQL() = {"select trim(rf.RDB$FIELD_NAME) as NAME, f.RDB$FIELD_TYPE as FTYPE, "
                     "coalesce(f.RDB$FIELD_SUB_TYPE, 0) as SUBTYPE, coalesce(f.RDB$CHARACTER_SET_ID, 0) as CHARSET",
                     "  from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE",
                     " where rf.RDB$RELATION_NAME = :TABLE_NAME order by rf.RDB$FIELD_POSITION"};
    columns.ParamByName("TABLE_NAME").SetAsString(table);
    columns.Open();
    struct Column {
        std::string name;
        bool textBlob;
    };
    std::vector<Column> list;
    bool anyTextBlob = false;
    for (; !columns.Eof(); columns.Next()) {
        Column column{columns.FieldByName("NAME").AsString(),
                      columns.FieldByName("FTYPE").AsInteger() == 261 && columns.FieldByName("SUBTYPE").AsInteger() == 1 &&
                          columns.FieldByName("CHARSET").AsInteger() == 0};
        if (!plainName(column.name)) return all;
        anyTextBlob = anyTextBlob || column.textBlob;
        list.push_back(std::move(column));
    }
    columns.Close();
    if (!anyTextBlob) return all;

    std::string longest = "select ";
    bool first = true;
    for (const Column& column : list) {
        if (!column.textBlob) continue;
        longest += (first ? "" : ", ") + std::string("max(octet_length(") + column.name + "))";
        first = false;
    }
    columns.SQL() = {longest + " from " + table};
    columns.Open();
    std::string select = "select ";
    int blob = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Column& column = list[i];
        if (i > 0) select += ", ";
        if (!column.textBlob) {
            select += column.name;
            continue;
        }
        const std::int64_t length = columns.Fields(blob++).AsInt64();
        if (length > 32765) {
            select += column.name;
        } else {
            select += "cast(" + column.name + " as varchar(" + std::to_string(std::max<std::int64_t>(length, 1)) +
                      ")) as " + column.name;
        }
    }
    columns.Close();
    return select + " from " + table;
}

void CopyEngine::showProgress(long long row, long long rows, const QString& prefix, std::uint32_t start) {
    ++processed_;
    // The labels, the bars and the message pump cost more than a row copied
    // embedded; they are brought up to date every kProgressMs (and on the
    // first and the last row), which keeps the window as responsive.
    const std::uint32_t elapsed = now() - start;
    if (row != 1 && row != rows && elapsed - lastShown_ < kProgressMs) return;
    lastShown_ = elapsed;
    host_.SetRowLabel(prefix + number(row) + QStringLiteral("件処理"));
    host_.SetRecordBar(static_cast<int>(std::clamp<long long>(rows, 1, INT32_MAX)), static_cast<int>(std::min<long long>(row, INT32_MAX)));
    host_.SetAllBar(static_cast<int>(std::min<long long>(allMax_, INT32_MAX)), static_cast<int>(std::min<long long>(processed_, INT32_MAX)));
    host_.Pump();
    const long long estimate = processed_ == 0 ? 0 : static_cast<long long>(elapsed) * allMax_ / processed_;
    host_.SetRemaining(FormatDuration(static_cast<std::uint32_t>(estimate - elapsed), false));
}

void CopyEngine::copyTable(const std::string& entry, const CopyRequest& request, std::uint32_t start) {
    host_.SetRowLabel(QString());
    const std::string table = trimValue(entry);
    const QString shown = displayName(table);
    const std::int64_t rows = countRows(table);
    c_.ibqData.Close();
    c_.ibqData.SQL() = {dataSelect(table)};
    c_.ibqData.Open();
    const QString prefix = number(rows) + QStringLiteral("件中");
    host_.SetRowLabel(prefix);

    const std::vector<std::string> source = fieldsOf(c_.ibqFieldList1, entry);
    std::vector<std::string> columns = source;
    const bool update = request.kind == OutputKind::DBUpdate;
    if (update) columns = MatchFields(source, fieldsOf(c_.ibqFieldList2, entry));

    host_.WriteText(QStringLiteral("▼【") + shown + QStringLiteral("】 - ") + number(rows) + QStringLiteral("件処理開始"));
    host_.SetRecordBar(static_cast<int>(std::clamp<std::int64_t>(rows, 1, INT32_MAX)), 0);

    // The data query's fields for the column list, by name (the list
    // entries' trailing blanks ignored).
    std::vector<ibx::TField> fields;
    for (const std::string& column : columns) fields.push_back(c_.ibqData.FieldByName(trimValue(column)));

    long long row = 0;
    // A database error on the target ends this table: it is reported, its
    // changes are rolled back, and the run goes on with the next table.
    auto tableFailed = [&](const ibx::EIBError& e) {
        host_.ShowError(steps::messageOf(e));
        try {
            if (c_.ibtUpdate.InTransaction()) c_.ibtUpdate.Rollback();
        } catch (const ibx::EIBError&) {
        }
        c_.ibsqlUpdate.FreeHandle();
        host_.WriteText(QStringLiteral("▲【") + shown + QStringLiteral("】 - ") + number(row) + QStringLiteral("件処理終了"));
        failed_.push_back(table);
    };
    // Any other error leaves the run; nothing of this table stays half done.
    struct Abandon {
        CopyConnections& c;
        bool armed = true;
        ~Abandon() {
            if (!armed) return;
            try {
                if (c.ibtUpdate.InTransaction()) c.ibtUpdate.Rollback();
            } catch (...) {
            }
        }
    } abandon{c_};

    if (update) c_.ibtUpdate.StartTransaction();
    const std::string head = BuildInsertHead(table, columns);
    try {
        if (c_.ibtUpdate.InTransaction()) {
            c_.ibsqlUpdate.SetSQLText("delete from " + table);
            c_.ibsqlUpdate.ExecQuery();
            // The statement is prepared once; each row's values travel as
            // text, as the quoted literals of the statement text would.
            std::string marked = head;
            for (std::size_t i = 0; i < columns.size(); ++i) marked += i == 0 ? "?" : ",?";
            c_.ibsqlUpdate.SetSQLText(marked + ")");
            c_.ibsqlUpdate.Prepare();
        }
        if (request.kind == OutputKind::Csv && request.outputLines) host_.AddOutputLine(BuildCsvHeader(columns));
    } catch (const ibx::EIBError& e) {
        abandon.armed = false;
        tableFailed(e);
        return;
    }
    host_.Pump();

    long long sinceCommit = 0;
    std::vector<std::optional<std::string>> values(fields.size());
    std::vector<ibx::SqlValue> sent(fields.size());
    while (!c_.ibqData.Eof() && !host_.Cancelled()) {
        ++row;
        showProgress(row, rows, prefix, start);
        const bool lines = request.outputLines;
        if (lines || !update)
            for (std::size_t i = 0; i < fields.size(); ++i) values[i] = displayValue(fields[i]);
        const bool send = c_.ibtUpdate.InTransaction();
        if (send) {
            for (std::size_t i = 0; i < fields.size(); ++i) sent[i] = sqlValue(fields[i]);
        }
        try {
            if (request.kind == OutputKind::Csv) {
                if (lines) host_.AddOutputLine(BuildCsvRow(values));
            } else {
                if (lines) host_.AddOutputLine(BuildInsertValues(head, values));
                if (send) {
                    c_.ibsqlUpdate.ExecWithValues(sent);
                    if (++sinceCommit > kCommitLimit && c_.ibtUpdate.InTransaction()) {
                        c_.ibtUpdate.CommitRetaining();
                        sinceCommit = 0;
                    }
                }
            }
        } catch (const ibx::EIBError& e) {
            abandon.armed = false;
            tableFailed(e);
            return;
        }
        c_.ibqData.Next();
    }
    try {
        if (c_.ibtUpdate.InTransaction()) c_.ibtUpdate.Commit();
    } catch (const ibx::EIBError& e) {
        abandon.armed = false;
        tableFailed(e);
        return;
    }
    abandon.armed = false;
    c_.ibsqlUpdate.FreeHandle();
    if (update && request.verify && !host_.Cancelled()) verifyTable(table, columns);
}

namespace {

// Values in one form whatever the column's type on either side, as far as
// a copy keeps them: numbers as plain decimals without trailing zeros,
// midnight time stamps as dates, text trimmed, blanks as nulls.
std::string normalDecimal(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

template <typename T>
std::string fixedShortest(T value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return shortest(value);
    return normalDecimal(std::string(buffer, result.ptr));
}

std::optional<std::string> canonical(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    std::string text;
    switch (field.DataType()) {
    case ibx::FieldType::SmallInt:
    case ibx::FieldType::Integer:
    case ibx::FieldType::BigInt: text = normalDecimal(field.AsString()); break;
    case ibx::FieldType::Float: text = fixedShortest(static_cast<float>(field.AsDouble())); break;
    case ibx::FieldType::Double: text = fixedShortest(field.AsDouble()); break;
    case ibx::FieldType::Timestamp: {
        ibx::DateTimeParts p;
        field.AsDateTime(p);
        text = p.hour == 0 && p.minute == 0 && p.second == 0 && p.fraction == 0 ? isoDate(p) : *exactValue(field);
        break;
    }
    default: text = trimValue(*exactValue(field)); break;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

struct TableSum {
    long long rows = 0;
    std::uint64_t sum = 0;  // of the rows' hashes: the order of the rows does not count
    bool operator==(const TableSum&) const = default;
};

TableSum sumOf(ibx::TIBQuery& query, const std::string& table, const std::vector<std::string>& columns) {
    std::string select = "select ";
    for (std::size_t i = 0; i < columns.size(); ++i) select += (i ? "," : "") + trimValue(columns[i]);
    query.Close();
    query.SQL() = {select + " from " + table};
    query.Open();
    std::vector<ibx::TField> fields;
    for (std::size_t i = 0; i < columns.size(); ++i) fields.push_back(query.Fields(static_cast<int>(i)));
    TableSum sum;
    for (; !query.Eof(); query.Next()) {
        std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
        auto mix = [&](std::string_view bytes) {
            for (unsigned char b : bytes) {
                hash ^= b;
                hash *= 1099511628211ULL;
            }
        };
        for (const ibx::TField& field : fields) {
            const std::optional<std::string> value = canonical(field);
            mix(value ? "v" : "n");
            if (value) mix(*value);
            mix("\x1f");
        }
        ++sum.rows;
        sum.sum += hash;
    }
    query.Close();
    return sum;
}

}  // namespace

void CopyEngine::verifyTable(const std::string& table, const std::vector<std::string>& columns) {
    const TableSum source = sumOf(c_.ibqData, table, columns);
    ibx::TIBQuery target;
    target.SetDatabase(&c_.ibDataBase2);
    target.SetTransaction(&c_.ibtDefoultTransaction2);
    target.SetUnidirectional(true);
    target.SetBufferChunks(10000);
    const TableSum copied = sumOf(target, table, columns);
    if (source == copied) {
        host_.WriteText(QStringLiteral("【") + displayName(table) + QStringLiteral("】 - ") + number(copied.rows) +
                        QStringLiteral("件照合一致"));
        return;
    }
    mismatched_.push_back(table);
    host_.WriteError(QStringLiteral("▲【") + displayName(table) + QStringLiteral("】 - 照合不一致（元DB ") +
                     number(source.rows) + QStringLiteral("件、先DB ") + number(copied.rows) +
                     QStringLiteral("件）。コピーされたデータが元DBと一致しません。"));
}

}  // namespace copy
