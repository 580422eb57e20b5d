/*
 * Keeps one error number per thread and turns such numbers into text for the user. Codes of this
 * layer's own are matched first; whatever is left goes to strerror_r as an errno value.
 */
#include "core/platform/lasterror.h"

#include <cstring>

namespace platform {

namespace {
thread_local int g_lastError = 0;
}

int lastError() { return g_lastError; }
void setLastError(int code) { g_lastError = code; }

QString errorText(int code) {
    if (code == kErrorFileInUse)
        return QStringLiteral(
            "他のプロセスがこのデータベースを開いています（Firebirdサーバー、またはデータベースに接続して"
            "いるプログラム）。ＤＢサービスを停止するか、そのプログラムを終了してから、やり直してください。\n");
    if (code == kErrorContentDiffers) return QStringLiteral("ファイルの内容が記録と異なっています。\n");
    if (code == kErrorNotRegularFile)
        return QStringLiteral("通常のファイルではありません（デバイス、パイプまたはソケット）。\n");
    if (code == kErrorBackupLocked)
        return QStringLiteral(
            "バックアップがバックアップロック中のデータベースのコピーで、最新の変更（差分ファイルにあったもの）を"
            "含んでいないため、戻せません。\n");
    char buf[512];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    // strerror_r gives no line break, so it is added here; the fixed texts above carry theirs.
    return QString::fromLocal8Bit(text) + u'\n';
}

QString lastErrorText() { return errorText(g_lastError); }

}  // namespace platform
