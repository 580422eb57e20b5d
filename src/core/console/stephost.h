#pragma once
// What a maintenance step needs from the window that runs it: the
// processing log, the busy window's detail line, the window's error report
// (a modal box, then an error entry) and the wait cursor.

#include "core/log/processlog.h"
#include "core/platform/cp932.h"
#include "core/platform/digest.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

namespace steps {

class StepHost {
public:
    virtual ~StepHost() = default;
    virtual corelog::ProcessLog& Log() = 0;
    // Sets the busy window's detail line and paints it at once.
    virtual void SetDetail(const QString& text) = 0;
    virtual void AbortWithError(const QString& text) = 0;
    // Shows the wait cursor until the matching false.
    virtual void SetWaitCursor(bool on) = 0;
};

// Where the last database backup of this program run went, and how large
// the database was then.  Empty until the first backup attempt.
struct BackupRecord {
    QString BackupFileName;
    std::int32_t BackupSizeKB = 0;
    // The backup's size in bytes and digest, as its copy wrote it: only when
    // the backup was asked for them (the automatic update, whose journal
    // records them).  The restore then puts back only that content.
    std::optional<platform::ContentDigest> BackupContent;
};

// The entry for a file a step needs that is not there: "[ path ]が存在しません。",
// or, for a field left empty, which field ("データベースバックアップの「元DB」").
inline QString MissingFileText(const QString& path, const QString& field) {
    if (path.isEmpty()) return field + QStringLiteral("にファイルが指定されていません。");
    return QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。");
}

// The message of an error of the data-access or platform layer (its home
// is the platform layer, which the copy engine shares).
using platform::messageOf;

}  // namespace steps
