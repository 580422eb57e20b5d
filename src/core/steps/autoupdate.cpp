#include "core/steps/autoupdate.h"

#include "core/platform/blocking.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/service/systemservices.h"
#include "core/steps/dbrestore.h"

namespace steps {

void AutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input) {
    MaintenanceHost& host = maintenance.Host();
    maintenance.SetUnattended(true);
    maintenance.SetErrorFlag(false);
    host.Log().ClearLog();

    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを停止します。"));
    service::ServiceStop(QString(), kDatabaseService);

    maintenance.RunStep(Step::DBBackup, [&] { maintenance.DBBackup(input.databasePath); });

    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを開始します。"));
    service::ServiceStart(QString(), kDatabaseService);

    {
        corelog::BusyScope busy(host.Busy(), QStringLiteral("ＤＢサービス開始待機中"));
        platform::runBlocking([] { platform::sleepMs(kServiceWaitMs); });
    }

    if (!maintenance.ErrorFlag()) {
        maintenance.RunStep(Step::Script, [&] {
            maintenance.ScriptRun({input.scriptConnection, input.updateListPath, input.programFolder, input.databasePath});
        });
    } else {
        host.AbortWithError(QStringLiteral("▲エラーが発生したため、更新を中止します。"));
    }

    // "net start InterBaseServer": the mapped local service, started as a
    // new process without a shell; not waited for, its result not used.
    QString program;
    QStringList arguments;
    if (service::serviceStartCommand(QStringLiteral("InterBaseServer"), program, arguments))
        platform::startProcess(program, arguments);
}

}  // namespace steps
