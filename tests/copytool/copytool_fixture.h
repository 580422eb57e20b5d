#pragma once
// The copy tool window with its log window, and small databases served by
// the Firebird server for it to connect.

#include "LogText.h"
#include "ScriptedPrompt.h"
#include "copytool/frm_SwapMain.h"
#include "shell/PathEdit.h"
#include "shell/frmLog.h"
#include "support/fbtest.h"

#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace copytooltest {

// A database served by the server, with the statements given.
struct ServedDatabase {
    explicit ServedDatabase(const std::vector<std::string>& statements) {
        if (!statements.empty()) fbtest::execute(db.remote(), statements);
    }
    QString remote() const { return QString::fromStdString(db.remote()); }
    fbtest::ScratchDatabase db;
};

// The entries of a list, trimmed of their trailing blanks.
inline std::vector<std::string> names(const QListWidget* list) {
    std::vector<std::string> out;
    for (std::string entry : TfrmSwapMain::Entries(list)) {
        entry.erase(entry.find_last_not_of(' ') + 1);
        out.push_back(entry);
    }
    return out;
}

inline std::vector<bool> ticks(const QListWidget* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
}

// Selects a row of a list as the user does.
inline void select(QListWidget* list, const std::string& name) {
    const std::vector<std::string> all = names(list);
    const auto found = std::find(all.begin(), all.end(), name);
    ASSERT_NE(found, all.end()) << name;
    list->setCurrentRow(static_cast<int>(found - all.begin()));
}

inline QColor panelColour(const QFrame* panel) { return panel->palette().color(QPalette::Window); }

class CopyToolWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    TfrmLogForm log;
    TfrmSwapMain tool{log};

    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override { QDir::setCurrent(oldCurrent); }

    QStringList logTexts() const { return testsupport::logTexts(log, true); }
};

}  // namespace copytooltest
