#pragma once
// The processing log's entries as the caller wrote them: one per line of
// the log window, the time stamp and its " - " removed.

#include "shell/frmLog.h"

#include <QStringList>
#include <QTextEdit>

namespace testsupport {

inline QStringList logTexts(const TfrmLogForm& log, bool skipEmptyLines = false) {
    QStringList lines =
        log.rchLog->toPlainText().split(u'\n', skipEmptyLines ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
    for (QString& l : lines) l = l.mid(l.indexOf(QStringLiteral(" - ")) + 3);
    return lines;
}

}  // namespace testsupport
