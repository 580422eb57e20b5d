#include "core/update/wizardpaths.h"

#include "core/config/EConfigFile.h"
#include "core/config/conffile.h"
#include "core/console/backuplock.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/platform/textfile.h"

#include <QFileInfo>
#include <tuple>

namespace steps {

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1:");

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

}  // namespace

const QString kStartupNotice = QStringLiteral(
    "Brellicが起動していないことを確認し、起動されていれば　　　\r\n「終了」させてから、処理を開始してください。");
const QString kNoScreenText = QStringLiteral("「画面表示内容.txt」が存在しないため、内容を表示できません。");

QString MissingConfigMessage(bool productFolderLayout) {
    return productFolderLayout ? QStringLiteral("Brellicが正常にインストールされていません。プログラムを終了します。")
                               : QStringLiteral("差分アップデートが正常に解凍されていません。プログラムを終了します。");
}

QString PickedScriptConnection(const QString& file) { return kLocalHost + file; }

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

std::pair<QString, QString> HostPrefixWhenNoSuchFolder(const QString& dbName) {
    const QString folder = WizardFolderPart(dbName);
    if (platform::directoryExists(folder)) return {QString(), folder};
    const qsizetype colon = dbName.indexOf(u':');
    return {dbName.left(colon + 1), WizardFolderPart(dbName.mid(colon + 1))};
}

WizardPaths ReadWizardPaths(bool productFolderLayout, const QString& programFolder) {
    WizardPaths paths;
    paths.configFile = config::configFilePath(productFolderLayout, programFolder);
    QString fileName, folder, hostPrefix;
    try {
        const QString dbName = config::readDbName(paths.configFile);
        fileName = platform::extractFileName(dbName);
        // "d:\db\x.gdb" with no folder for d: would be read as server "d".
        if (const QString unmapped = platform::unmappedDriveText(dbName); !unmapped.isEmpty())
            paths.messages << unmapped;
        std::tie(hostPrefix, folder) = HostPrefixWhenNoSuchFolder(dbName);
        if (!platform::directoryExists(folder))
            paths.messages << QStringLiteral("登録中のデータベースフォルダ[ ") + folder +
                                  QStringLiteral(" ]が存在しません。");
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
    // A path that cannot be updated is not kept either.
    if (const QString problem = CheckUpdatePath(path); !problem.isEmpty()) return problem;
    if (!productFolderLayout) {
        try {
            config::writeDbName(configFile, platform::trimBlanks(path));
        } catch (const std::exception& e) {
            // The path could not be kept; the wizard says so and stays open.
            return QString::fromUtf8(e.what());
        }
    }
    return {};
}

QString CheckUpdatePath(const QString& path) {
    if (const QString unmapped = platform::unmappedDriveText(platform::trimBlanks(path)); !unmapped.isEmpty())
        return unmapped;
    if (!platform::directoryExists(WizardFolderPart(path)))
        return QStringLiteral("データベースフォルダが存在しません。");
    if (!platform::fileExists(path)) return QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。");
    // Its header page: another file (a program, a document) must not get as
    // far as the service stop and a backup folder beside it.
    return NotADatabaseText(platform::trimBlanks(path));
}

}  // namespace steps
