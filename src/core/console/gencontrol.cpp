#include "core/console/gencontrol.h"
#include "core/ibx/databasename.h"
#include "core/platform/text.h"

#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>

namespace steps {

const GeneratorRow kGenerators[5] = {
    {"GEN_JIGYOSYO_ID", "TBL_JIGYOSYO", "JIGYOSYO_ID"},
    {"GEN_SIKYUKOJO_KOMOKU_TEIGI_ID", "TBL_SIKYUKOJO_KOMOKU_TEIGI", "SIKYUKOJO_KOMOKU_TEIGI_ID"},
    {"GEN_SYAIN_ID", "TBL_SYAIN", "SYAIN_ID"},
    {"GEN_SYAIN_LISTPATTERN_ID", "TBL_SYAINKOMOKU_SITEI_LIST", "SYAIN_LISTPATTERN_ID"},
    {"GEN_YUBIN_ID", "TBL_YUBIN", "YUBIN_ID"},
};

namespace {

void setGenerator(const GeneratorRow& row, StepHost& host, ibx::TIBQuery& select, ibx::TIBSQL& exe) {
    select.Close();
    select.SQL() = {std::string("select MAX(") + row.keyField + ") as recCount from " + row.table};
    select.Open();
    const std::int32_t highest = select.FieldByName("recCount").AsInteger();  // no rows: null, read as 0
    select.Close();

    const std::string statement = std::string("SET GENERATOR ") + row.generator + " TO " + std::to_string(highest);
    exe.SetSQLText(statement);
    exe.ExecQuery();
    host.Log().WriteText(QString::fromLatin1(statement.c_str()));
}

}  // namespace

bool GenControl(const GenControlInput& input, StepHost& host) {
    corelog::ProcessLog& log = host.Log();
    log.WriteText(QStringLiteral("▼ジェネレータ設定開始します。"));
    const QString path = platform::trimBlanks(input.databaseText);

    if (!platform::fileExists(path)) {
        log.WriteError(MissingFileText(path, QStringLiteral("ジェネレータ制御の「DB」")));
        log.WriteError(QStringLiteral("▲ジェネレータ制御に失敗しました。 - ") + platform::lastErrorText());
        return false;
    }

    ibx::TIBDatabase& database = input.database;
    database.SetDatabaseName(ibx::databaseName(path));
    database.Open();

    std::exception_ptr failure;
    try {
        for (const GeneratorRow& row : kGenerators) setGenerator(row, host, input.select, input.exe);
        input.transaction.Commit();
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing also ends a transaction left open by a failure, with commit:
    // the generators set before the failing one keep their values.
    std::exception_ptr closeFailure;
    try {
        database.Close();
    } catch (...) {
        closeFailure = std::current_exception();
    }
    if (!failure) failure = closeFailure;

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ibx::EIBError& e) {
            log.WriteError(QStringLiteral("▲ジェネレータ制御に失敗しました。 - ") + messageOf(e));
        }
    }
    log.WriteText(QStringLiteral("▲ジェネレータ設定終了しました。"));
    return true;
}

}  // namespace steps
