#pragma once
// The processing log window's lines, as the caller wrote them (time stamp
// removed) or as shown with their colour.

#include "shell/frmLog.h"

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>

#include <vector>

namespace testsupport {

// One line's text without its time stamp and the " - " after it; the
// further lines of a multi-line entry have none and stay as they are.
inline QString withoutStamp(const QString& line) {
    const qsizetype stamp = line.indexOf(QStringLiteral(" - "));
    return stamp < 0 ? line : line.mid(stamp + 3);
}

inline QStringList logTexts(const TfrmLogForm& log, bool skipEmptyLines = false) {
    QStringList lines =
        log.rchLog->toPlainText().split(u'\n', skipEmptyLines ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
    for (QString& l : lines) l = withoutStamp(l);
    return lines;
}

struct LogLine {
    QString text;  // as shown, time stamp included
    QColor colour;
};

// Each line of the log window with the colour of its text; a line whose
// fragments differ in colour comes back with an invalid colour.
inline std::vector<LogLine> logLines(const TfrmLogForm& log) {
    std::vector<LogLine> out;
    for (QTextBlock b = log.rchLog->document()->begin(); b.isValid(); b = b.next()) {
        QColor colour;
        bool mixed = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QColor c = it.fragment().charFormat().foreground().color();
            if (colour.isValid() && c != colour) mixed = true;
            colour = c;
        }
        out.push_back({b.text(), mixed ? QColor() : colour});
    }
    return out;
}

}  // namespace testsupport
