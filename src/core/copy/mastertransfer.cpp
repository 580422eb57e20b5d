#include "core/copy/mastertransfer.h"

#include "core/copy/sqlnames.h"
#include "core/copy/valueforms.h"
#include "core/platform/cp932.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace copy {

namespace {

struct MasterTable {
    const char* name;  // as the log and the row label show it
    const char* query;
    const char* keyFields;
    std::vector<std::string> keys;
};

const MasterTable kGinko{
    "TBL_GINKO", "select * from tbl_ginko where ginko_code = '9900'", "GINKO_CODE", {"GINKO_CODE"}};
const MasterTable kSiten{"TBL_SITEN",
                         "select * from tbl_siten where ginko_code = '9900'",
                         "GINKO_CODE;SITEN_CODE",
                         {"GINKO_CODE", "SITEN_CODE"}};

// Rows sent to the target between two commit retainings.
constexpr int kCommitLimit = 1000;

// "9900;001": the key values of a row as a log entry names them.
QString keyText(const std::vector<ibx::TIBClientDataSet::Value>& key) {
    QStringList parts;
    for (const auto& value : key) parts << platform::displayBytes(unpadded(value.value_or(std::string())));
    return parts.join(u';');
}

// "●【TBL_SITEN】 GINKO_CODE;SITEN_CODE=9900;001 - 移行できませんでした - " and
// the server's reason on one line.
QString rejectedEntry(const QString& name, const MasterTable& table, const QString& key, const ibx::EIBError& e) {
    const QStringList reason =
        platform::messageOf(e).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return QStringLiteral("●【") + name + QStringLiteral("】 ") + QString::fromLatin1(table.keyFields) + u'=' + key +
           QStringLiteral(" - 移行できませんでした - ") + reason.join(u' ');
}

// Sets the fields of the target's new row from the source row's namesakes.
// A time stamp goes into a DATE column as a DATE takes it.
void copyFields(const ibx::TIBClientDataSet& source, ibx::TIBClientDataSet& target) {
    for (int i = 0; i < source.FieldCount(); ++i) {
        const int field = target.FindField(source.FieldName(i));
        if (field < 0) continue;
        ibx::TIBClientDataSet::Value value = source.Fields(i);
        if (value && source.DataType(i) == ibx::FieldType::Timestamp && target.DataType(field) == ibx::FieldType::Date)
            value = intoDateColumn(*value);
        target.SetField(field, value);
    }
}

// The master's rows in the source and the target, each on its connection.
void setUp(CopyConnections& c, const MasterTable& table, ibx::TIBClientDataSet& source, ibx::TIBClientDataSet& target) {
    source.SetDatabase(&c.ibDataBase1);
    source.SetTransaction(&c.ibtDefoultTransaction1);
    target.SetDatabase(&c.ibDataBase2);
    target.SetTransaction(&c.ibtDefoultTransaction2);
    for (ibx::TIBClientDataSet* data : {&source, &target}) {
        data->SetCommandText(table.query);
        // Values go back as the server reads them: exact, whatever the type.
        data->FieldText = exactValue;
    }
    target.SetKeyFields(table.keyFields);
}

// The source's current row in place of the target's row with its key.  Each
// row's delete and insert go on their own: a row the target refuses leaves
// its target row as it was, is reported, and does not hold back the rows
// after it (false).
bool transferRow(ibx::TIBClientDataSet& source, ibx::TIBClientDataSet& target, const QString& name,
                 const MasterTable& table, CopyHost& host, const RejectedRowReport& reportRejected) {
    std::vector<ibx::TIBClientDataSet::Value> key;
    for (const std::string& field : table.keys) key.push_back(source.FieldByName(field));
    if (target.Locate(table.keyFields, key)) target.Delete();
    target.Append();
    copyFields(source, target);
    target.Post();
    const std::optional<ibx::EIBError> rejected = target.ApplyUpdates();
    if (!rejected) return true;
    const QString entry = rejectedEntry(name, table, keyText(key), *rejected);
    if (reportRejected)
        reportRejected(entry);
    else
        host.WriteError(entry);
    return false;
}

void transfer(CopyConnections& c, CopyHost& host, const MasterTable& table, const RejectedRowReport& reportRejected) {
    const QString name = QString::fromLatin1(table.name);
    ibx::TIBClientDataSet source, target;
    setUp(c, table, source, target);

    // Undoes the target changes since the last commit retaining.
    auto abandon = [&] {
        source.Close();
        target.Close();
        if (!c.ibtDefoultTransaction2.InTransaction()) return;
        try {
            c.ibtDefoultTransaction2.Rollback();
        } catch (const ibx::EIBError&) {
            // The transfer's own error has been shown; a connection that is
            // gone has ended the transaction on the server all the same.
        }
    };
    long long done = 0;
    auto endText = [&] {
        return QStringLiteral("▲【") + name + QStringLiteral("】 - ") + QString::number(done) +
               QStringLiteral("件処理終了");
    };
    auto endEntry = [&] { host.WriteText(endText()); };
    try {
        host.SetRowLabel(QString());
        source.Open();
        target.Open();
        const long long count = source.RecordCount();
        host.SetRowLabel(QString::number(count) + QStringLiteral("件中"));
        host.WriteText(QStringLiteral("▼【") + name + QStringLiteral("】 - ") + QString::number(count) +
                       QStringLiteral("件処理開始"));
        host.SetRecordBar(static_cast<int>(std::clamp<long long>(count, 1, INT_MAX)), 0);
        int sinceCommit = 0;
        for (source.First(); !source.Eof(); source.Next()) {
            if (!transferRow(source, target, name, table, host, reportRejected)) continue;
            if (++sinceCommit > kCommitLimit && c.ibtDefoultTransaction2.InTransaction()) {
                c.ibtDefoultTransaction2.CommitRetaining();
                sinceCommit = 0;
            }
            ++done;
        }
        if (c.ibtDefoultTransaction2.InTransaction()) c.ibtDefoultTransaction2.CommitRetaining();
        source.Close();
        target.Close();
    } catch (const ibx::EIBError& e) {
        // In the log, red with the server's reason, before the box shows it.
        abandon();
        host.WriteError(endText() + QStringLiteral(" - ") + platform::messageOf(e));
        host.ShowError(platform::messageOf(e));
        return;
    } catch (...) {
        abandon();
        endEntry();
        throw;
    }
    endEntry();
}

}  // namespace

void TransferGinko(CopyConnections& connections, CopyHost& host, const RejectedRowReport& reportRejected) {
    transfer(connections, host, kGinko, reportRejected);
}

void TransferSiten(CopyConnections& connections, CopyHost& host, const RejectedRowReport& reportRejected) {
    transfer(connections, host, kSiten, reportRejected);
}

void GinkoMove(CopyConnections& connections, CopyHost& host) {
    TransferGinko(connections, host);
    TransferSiten(connections, host);
}

}  // namespace copy
