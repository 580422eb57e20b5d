#pragma once
// The maintenance window: five maintenance steps, each with its paths and a
// run check box, started one button at a time through the step runner.  In
// automatic update mode the window stays hidden and the update wizard drives
// it (fills its paths, sets unattended mode, presses its buttons).

#include "core/console/maintenancehost.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class TPathEdit;
class TfrmAnime;
class TfrmLogForm;
class TfrmSwapMain;
namespace steps {
class Maintenance;
}

class TfrmMain : public QWidget, public steps::MaintenanceHost {
    Q_OBJECT
public:
    using Step = steps::Step;

    // The window reports into the log window, shows the busy window while a
    // step runs, and drives the copy tool window for the data migration.
    TfrmMain(TfrmLogForm& log, TfrmAnime& busy, TfrmSwapMain& copyTool, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The console's operations and state, without the window.
    steps::Maintenance& Core() { return *FCore; }

    // Shows an error box owned by this window and then logs the text as an
    // error entry.  Shown in unattended mode too; the error flag is untouched.
    void AbortWithError(const QString& text) override;

    // The step operations on the texts of the window's fields.
    bool SetupBackupCopy();
    bool DBBackup();
    // Data migration through the copy tool window.
    bool DBCopy();
    bool GenControl();
    bool ScriptRun();
    void RestoreAfterFailure();

    // StepHost and MaintenanceHost: the log and busy windows, the cursor,
    // the check boxes, the progress window and the script controls.
    corelog::ProcessLog& Log() override;
    void SetDetail(const QString& text) override;
    void SetWaitCursor(bool on) override;
    corelog::BusyIndicator& Busy() override;
    bool StepChecked(Step step) override;
    void ShowLog() override;
    void SetWorking(bool working) override;
    void StepFinished(Step step) override;
    std::unique_ptr<corelog::ProgressIndicator> NewProgress(int total, const QString& unit,
                                                            const QString& title) override;
    void ScriptStarting(const std::vector<std::string>& lines) override;
    void ScriptEnded(const script::ScriptOutcome& outcome) override;

    // State read and set by start-up and the update wizard.
    void SetUnattended(bool on);
    bool LayoutFlag() const;
    void SetLayoutFlag(bool on);

    // Fills the statistics list from "name~|value" lines.
    void ShowStatistics(const std::vector<std::string>& lines);

    // Step buttons.
    QPushButton* btnSetupBackup;
    QPushButton* btnDBBackup;
    QPushButton* btnDBCOPY;
    QPushButton* Button5;
    QPushButton* btnGen;
    QPushButton* btnScript;
    QRadioButton* rbt1;
    QRadioButton* rbt2;
    QRadioButton* rbt3;

    // Run check boxes.
    QCheckBox* dxcbSetupBackup;
    QCheckBox* dxcbDBBackup;
    QCheckBox* dxcbDataCopy;
    QCheckBox* dxcbGinkoMove;
    QCheckBox* dxcbGen;
    QCheckBox* dxcbScript;

    // Path fields.
    TPathEdit* dxbeSourceSetup;
    TPathEdit* dxbeNewSetup;
    TPathEdit* dxbeSourceDB;
    TPathEdit* dxbeTableList;
    TPathEdit* dxbeNewDB;
    TPathEdit* dxbeSourceDB2;
    TPathEdit* dxbeDataDB;
    TPathEdit* dxbeDataBaseName;
    TPathEdit* dxbeDataBaseNameScript;
    TPathEdit* dxbeScript;

    QLabel* dxfClock1;

    // Hidden buffers of the script runs.
    QPlainTextEdit* reSqlInput;
    QPlainTextEdit* reSQLOutput;
    QTreeWidget* lvStats;

public slots:
    void btnSetupBackupClick();
    void btnDBBackupClick();
    void btnDBCOPYClick();
    void btnGenClick();
    void btnScriptClick();
    void Button5Click();
    void dxbeSourceDBButtonClick(TPathEdit* sender);
    void dxcbDataCopyClick();
    void rbt1Click();

private:
    void FormCreate();
    void BuildControls();
    void ConnectHandlers();
    void UpdateClock();

    TfrmLogForm& FLog;
    TfrmAnime& FBusy;
    TfrmSwapMain& FCopyTool;
    std::unique_ptr<steps::Maintenance> FCore;
    QTimer* FClockTimer = nullptr;
};
