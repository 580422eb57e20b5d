#pragma once
// The maintenance window: five maintenance steps, each with its paths and a
// run check box, started one button at a time through the step runner.  In
// automatic update mode the window stays hidden and the update wizard drives
// it (fills its paths, sets unattended mode, presses its buttons).

#include "core/ibx/ibx.h"
#include "core/script/qrylist.h"
#include "core/script/zluSQL.h"
#include "core/steps/stephost.h"

#include <QMap>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class TPathEdit;

namespace corelog { class ProcessLog; }

class TfrmMain : public QWidget, public steps::StepHost {
    Q_OBJECT
public:
    // The maintenance steps, one per step button.
    enum class Step { SetupBackup, DBBackup, DataCopy, Gen, Script };

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Step runner: checks the step's check box, shows the busy window while
    // `operation` runs and (outside unattended mode) the processing log after
    // it.  An exception of the operation goes on to the caller once the
    // window is enabled again and the log has been shown.
    void RunStep(Step step, const std::function<void()>& operation);

    // Shows an error box owned by this window and then logs the text as an
    // error entry.  Shown in unattended mode too; the error flag is untouched.
    void AbortWithError(const QString& text) override;

    // The step operations, reading their paths from the fields.
    bool SetupBackupCopy();
    bool DBBackup();
    bool GenControl();
    // Runs the pending update scripts of every product of the update list
    // on the script database; on a failure after connecting, the database
    // is put back from this run's backup.  True only when every product was
    // processed without failure.
    bool ScriptRun();
    // Whether the user table list (ibqTableList, opened by the caller) holds
    // a table of exactly this name.
    bool TableExists(const QString& name);
    // After a failed update run: puts the database back from this run's
    // backup, or says why it cannot.
    void RestoreAfterFailure();

    // The last backup of this run (empty until the first backup attempt).
    const steps::BackupRecord& Backup() const { return FBackup; }
    QString BackupFileName() const { return FBackup.BackupFileName; }
    std::int32_t BackupSizeKB() const { return FBackup.BackupSizeKB; }

    // StepHost: the log window, the busy window's detail line, the cursor.
    corelog::ProcessLog& Log() override;
    void SetDetail(const QString& text) override;
    void SetWaitCursor(bool on) override;

    // State read and set by the steps and the update wizard.
    bool Unattended() const { return FUnattended; }
    void SetUnattended(bool on) { FUnattended = on; }
    bool ErrorFlag() const { return FErrorFlag; }
    void SetErrorFlag(bool on) { FErrorFlag = on; }
    bool LayoutFlag() const { return FLayoutFlag; }
    void SetLayoutFlag(bool on) { FLayoutFlag = on; }

    // Runs one script, given as lines, through a new script engine on the
    // script database.  True when every statement ran; false when the engine
    // stopped on a failure, which has been shown in the error dialog.  Other
    // errors (a DROP DATABASE failure, for one) pass out.  `databaseName` is
    // not used: scripts run on the script database.
    bool ExecuteScriptFile(const QString& databaseName, const std::vector<std::string>& lines);
    // Fills the statistics list from "name~|value" lines.
    void ShowStatistics(const std::vector<std::string>& lines);

    // What the script runs work on (set by the update-script run).
    ibx::TIBDatabase* ScriptDatabase = nullptr;
    ibx::TIBTransaction* ScriptTransaction = nullptr;
    ibx::TIBTransaction* ScriptDDLTransaction = nullptr;
    ibx::TIBDataSet* GridSource = nullptr;
    int DefaultTransactionIndex = 0;
    int DDLTransactionIndex = 0;
    bool RememberedAutoDDL = false;

    // Named settings read by the script engine.
    const script::ScriptSettings& ScriptSettings() const { return FScriptSettings; }
    script::ScriptSettings& ScriptSettings() { return FScriptSettings; }
    script::TQryList& QryList() { return *FQryList; }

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

    // Database components of the steps.
    ibx::TIBDatabase ibdMain;
    ibx::TIBTransaction ibtTransaction;
    ibx::TIBSQL ibsqlExe;
    ibx::TIBQuery ibqSelect;
    ibx::TIBQuery ibqTableList;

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
    [[noreturn]] void StepNotAvailable(const QString& caption);

    bool FUnattended = false;
    bool FErrorFlag = false;
    bool FLayoutFlag = false;
    steps::BackupRecord FBackup;
    script::ScriptSettings FScriptSettings;
    // Objects the script runs make; they live as long as the window.  The
    // transactions come after the database they may belong to, so they go first.
    std::unique_ptr<ibx::TIBDatabase> FOwnScriptDatabase;
    std::vector<std::unique_ptr<ibx::TIBTransaction>> FScriptTransactions;
    std::unique_ptr<ibx::TIBDataSet> FResultDataset;
    std::unique_ptr<script::TQryList> FQryList;
    QTimer* FClockTimer = nullptr;
};

// The one maintenance window of the program.
extern TfrmMain* frmMain;
