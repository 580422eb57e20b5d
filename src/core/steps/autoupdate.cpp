#include "core/steps/autoupdate.h"

#include "core/config/EConfigFile.h"
#include "core/config/conffile.h"
#include "core/platform/blocking.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/platform/textfile.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/service/systemservices.h"
#include "core/steps/dbrestore.h"

#include <QFileInfo>

namespace steps {

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1:");

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

}  // namespace

QString WizardFolderPart(const QString& path) {
    const qsizetype last = platform::lastDelimiter(path);
    if (last < 0) return {};
    QString folder = path.left(last + 1);
    if (isSeparator(folder.back()) && folder.size() > 1) {
        const QChar before = folder[folder.size() - 2];
        if (!isSeparator(before) && before != u':') folder.chop(1);
    }
    return folder;
}

WizardPaths ReadWizardPaths(bool productFolderLayout, const QString& programFolder) {
    WizardPaths paths;
    paths.configFile = config::configFilePath(productFolderLayout, programFolder);
    QString fileName, folder, hostPrefix;
    try {
        const QString dbName = config::readDbName(paths.configFile);
        fileName = platform::extractFileName(dbName);
        folder = WizardFolderPart(dbName);
        if (!platform::directoryExists(folder)) {
            const qsizetype colon = dbName.indexOf(u':');
            hostPrefix = dbName.left(colon + 1);
            folder = WizardFolderPart(dbName.mid(colon + 1));
            if (!platform::directoryExists(folder))
                paths.messages << QStringLiteral("登録中のデータベースフォルダ[ ") + folder + QStringLiteral(" ]が存在しません。");
        }
    } catch (const std::exception& e) {
        // A missing file leaves the values empty and the wizard reports it
        // when shown.  A file that is there but cannot be read is said here,
        // once, with what is wrong with it; the values stay empty all the same.
        if (QFileInfo::exists(paths.configFile)) {
            const auto* bad = dynamic_cast<const config::EConfigFile*>(&e);
            paths.messages << QStringLiteral("設定ファイル[ ") + paths.configFile +
                                  QStringLiteral(" ]を読み込めません。\r\n") +
                                  (bad ? bad->reason() : QString::fromUtf8(e.what()));
        }
    }
    paths.databasePath = folder.isEmpty() ? QStringLiteral("/") + fileName : platform::joinPath(folder, fileName);
    paths.scriptConnection = (hostPrefix.isEmpty() ? kLocalHost : hostPrefix) + paths.databasePath;
    paths.updateList = platform::joinPath(programFolder, QStringLiteral("差分Orvaneシリーズ.txt"));

    const QString screenText = platform::joinPath(programFolder, QStringLiteral("画面表示内容.txt"));
    if (platform::fileExists(screenText)) {
        QStringList lines;
        try {
            if (platform::loadTextLines(screenText, lines)) paths.screenText = lines;
        } catch (const platform::ECodePage&) {
            // A file that is not Shift-JIS text: the design-time text stays.
        }
    }
    return paths;
}

QString PrepareAutoUpdate(bool productFolderLayout, const QString& configFile, const QString& path) {
    if (!productFolderLayout) {
        try {
            config::writeDbName(configFile, platform::trimBlanks(path));
        } catch (const std::exception& e) {
            // The path could not be kept; the wizard says so and stays open.
            return QString::fromUtf8(e.what());
        }
    }
    if (!platform::directoryExists(WizardFolderPart(path))) return QStringLiteral("データベースフォルダが存在しません。");
    if (!platform::fileExists(path)) return QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。");
    return {};
}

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
