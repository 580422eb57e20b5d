// The maintenance window's script runs: one script through a new engine on
// the script database, its failure shown in the error dialog, and the
// window's script controls kept up to date.

#include "console/frm_Main.h"
#include "core/script/messagetext.h"
#include "script/frmuMessage.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>

bool TfrmMain::ExecuteScriptFile(const QString& /*databaseName*/, const std::vector<std::string>& lines) {
    bool result = false;

    if (!ScriptDatabase) {
        FOwnScriptDatabase = std::make_unique<ibx::TIBDatabase>();
        ScriptDatabase = FOwnScriptDatabase.get();
    }

    // A new result dataset for this run; the previous one goes.
    GridSource = nullptr;
    FResultDataset = std::make_unique<ibx::TIBDataSet>();
    if (ScriptTransaction) {
        FResultDataset->SetTransaction(ScriptTransaction);
    } else {
        FScriptTransactions.push_back(std::make_unique<ibx::TIBTransaction>());
        ScriptTransaction = FScriptTransactions.back().get();
        FScriptTransactions.push_back(std::make_unique<ibx::TIBTransaction>());
        ScriptDDLTransaction = FScriptTransactions.back().get();
        DDLTransactionIndex = ScriptDatabase->AddTransaction(ScriptDDLTransaction);
        DefaultTransactionIndex = ScriptDatabase->AddTransaction(ScriptTransaction);
        ScriptDDLTransaction->SetDefaultDatabase(ScriptDatabase);
        ScriptTransaction->SetDefaultDatabase(ScriptDatabase);
        FResultDataset->SetTransaction(ScriptTransaction);
    }

    lvStats->setUpdatesEnabled(false);
    lvStats->clear();
    lvStats->setUpdatesEnabled(true);

    std::vector<std::string> statistics;
    script::TIBSQLObj engine;

    // Whatever way the run ends: the window takes over what the engine made,
    // and the controls show where things stand.
    auto cleanUp = [&] {
        for (auto& t : engine.TakeCreatedTransactions()) FScriptTransactions.push_back(std::move(t));
        ScriptTransaction = ScriptDatabase->Transactions(DefaultTransactionIndex);
        ScriptDDLTransaction = ScriptDatabase->Transactions(DDLTransactionIndex);
        GridSource = FResultDataset.get();
        ScriptTransaction = FResultDataset->Transaction();
        ShowStatistics(statistics);
    };

    try {
        engine.DefaultTransIDX = DefaultTransactionIndex;
        engine.DDLTransIDX = DDLTransactionIndex;
        engine.AutoDDL = RememberedAutoDDL;
        engine.Query = &lines;
        engine.Database = ScriptDatabase;
        engine.Dataset = FResultDataset.get();
        engine.Settings = &FScriptSettings;
        engine.OnDataOutput = [this](const std::string& info) {
            reSQLOutput->appendPlainText(script::displayText(info));
        };
        engine.OnISQLEvent = [this](script::TSQLEvent event, script::TSQLSubEvent sub, const script::NoticeData& data,
                                    ibx::TIBDatabase*) {
            if (event == script::evAutoDDL && sub == script::seAutoDDL && std::holds_alternative<bool>(data))
                RememberedAutoDDL = std::get<bool>(data);
        };
        engine.Statistics = true;

        QApplication::setOverrideCursor(Qt::BusyCursor);
        lvStats->clear();
        try {
            engine.ExecuteScript();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        statistics = engine.StatisticsList();
        FQryList->AddQuery(reSqlInput->toPlainText().split(u'\n'));
        if (FScriptSettings.value(QStringLiteral("ClearInput")).toBool()) reSqlInput->clear();
        result = true;
    } catch (const script::EISQLException& e) {
        ShowMessageDialog(e.MessageNumber(), script::displayText(script::failureText(e)));
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return result;
}

void TfrmMain::ShowStatistics(const std::vector<std::string>& lines) {
    lvStats->setUpdatesEnabled(false);
    lvStats->clear();
    for (const std::string& line : lines) {
        QString rest = script::displayText(line);
        const QString name = script::SplitOff(rest, QStringLiteral("~|"));
        const QString value = script::SplitOff(rest, QStringLiteral("~|"));
        if (value.startsWith(QStringLiteral("PLAN"))) reSQLOutput->appendPlainText(value);
        auto* item = new QTreeWidgetItem(lvStats);
        item->setText(0, name);
        item->setText(1, value);
    }
    lvStats->setUpdatesEnabled(true);
}
