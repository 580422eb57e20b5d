// The maintenance window's script controls: what a script run in the
// script session shows.  The lines go into the hidden input buffer, the
// failure into the error dialog, the summary lines into the statistics list.

#include "console/frm_Main.h"
#include "console/frmuMessage.h"
#include "core/platform/cp932.h"
#include "core/script/messagetext.h"
#include "core/console/maintenance.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>

void TfrmMain::ScriptStarting(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& l : lines) text << platform::displayBytes(l);
    reSqlInput->setPlainText(text.join(u'\n'));
    lvStats->setUpdatesEnabled(false);
    lvStats->clear();
    lvStats->setUpdatesEnabled(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TfrmMain::ScriptEnded(const script::ScriptOutcome& outcome) {
    QApplication::restoreOverrideCursor();
    if (outcome.failure) {
        // The failure's text, then where the statement is.
        ShowMessageDialog(outcome.failure->MessageNumber(),
                          script::withPosition(platform::displayBytes(script::failureText(*outcome.failure)),
                                               script::failurePosition(*outcome.failure)));
    } else if (outcome.ok) {
        if (FCore->Session().Settings().value(script::keys::ClearInput).toBool()) reSqlInput->clear();
    }
    ShowStatistics(outcome.statistics);
}

void TfrmMain::ShowStatistics(const std::vector<std::string>& lines) {
    lvStats->setUpdatesEnabled(false);
    lvStats->clear();
    for (const std::string& line : lines) {
        QString rest = platform::displayBytes(line);
        const QString name = script::SplitOff(rest, QStringLiteral("~|"));
        const QString value = script::SplitOff(rest, QStringLiteral("~|"));
        if (value.startsWith(QStringLiteral("PLAN"))) reSQLOutput->appendPlainText(value);
        auto* item = new QTreeWidgetItem(lvStats);
        item->setText(0, name);
        item->setText(1, value);
    }
    lvStats->setUpdatesEnabled(true);
}
