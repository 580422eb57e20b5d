#pragma once
// The table copy tool: connects a source ("元DB") and a target ("先DB")
// database, lists the user tables of both and the fields of the selected
// table, keeps the choice of tables in a check-list file, and starts a copy
// run (DB update, INSERT or CSV output) that can be cancelled.  One window
// for the whole program run; closing it only hides it and closes both
// connections.  The data migration runs the copy engine with the window as
// its host, on the window's connections (ShowRun, CloseRun).

#include "core/copy/copyengine.h"
#include "core/log/processlog.h"

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class TPathEdit;

class TfrmSwapMain : public QDialog, public copy::CopyHost {
    Q_OBJECT
    // Declared first: the references to its connections below are bound
    // once it is built.
    copy::CopyConnections FConnections;
    // Where the copy's log entries go.
    corelog::ProcessLog& FLog;

public:
    explicit TfrmSwapMain(corelog::ProcessLog& log, QWidget* parent = nullptr);
    ~TfrmSwapMain() override;

    // The connections and their queries; the window's lists follow them.
    // The data migration runs the copy engine on them.
    copy::CopyConnections& Connections() { return FConnections; }
    ibx::TIBDatabase& ibDataBase1 = FConnections.ibDataBase1;
    ibx::TIBDatabase& ibDataBase2 = FConnections.ibDataBase2;

    // Ticks exactly the entries of the source table list that the file
    // names; with an empty name the file is asked for first (nothing happens
    // when the user cancels).
    void LoadCheckedList(const QString& fileName);
    // Enables or disables the inputs that a run must not see changed; the
    // cancel button, the log output box and the check-list buttons stay.
    void SetControlsEnabled(bool enabled) override;
    // Whether the window may close now: refused (with a warning) while a
    // run is going on; otherwise both connections are closed.
    bool FormCloseQuery();

    // The bytes of a list entry as the catalogue gave them.
    static std::string EntryOf(const QListWidgetItem* item);
    // All entries of a list, in order.
    static std::vector<std::string> Entries(const QListWidget* list);

    // State of the window.
    bool FCancel = false;         // the user asked to stop the run
    bool FSilent = false;         // a run starts without its question
    std::int32_t FProcessed = 0;  // rows begun in the current run
    bool FGinkoMove = false;      // the bank and branch master transfer follows the tables
    bool FVerify = false;         // a DB update compares each copied table with its source
    QStringList FPendingOutput;   // output lines not yet in the output area

    QGroupBox* GroupBox5;
    QPushButton* btDataBase1;
    QFrame* pnlDataBase1;
    TPathEdit* dxBE_DataBase1;
    QPushButton* btDataBase2;
    QFrame* pnlDataBase2;
    TPathEdit* dxBE_DataBase2;
    QRadioButton* rbDBCommit;
    QRadioButton* rbInsert;
    QRadioButton* rbCSV;
    QCheckBox* chkMemoFlag;
    QPushButton* btnClear;
    QPushButton* btnCreate;
    QPushButton* btnCancel;

    QSplitter* Splitter1;  // table lists above, field lists and output below
    QSplitter* Splitter2;  // the two table lists
    QSplitter* Splitter3;  // the two field lists
    QListWidget* clbTableList1;
    QPushButton* btnCheckedListStore;
    QPushButton* btnCheckedListRestore;
    QListWidget* lbTableList2;
    QListWidget* lbFieldList1;
    QListWidget* lbFieldList2;

    QLabel* pgLabel;
    QLabel* pgLabelParsent;
    QLabel* lblRunEnd;  // how the last run ended, in the log entry's colour
    QProgressBar* pgbAll;
    QProgressBar* pgbRecord;
    QPlainTextEdit* memQuery1;

public slots:
    void btDataBase1Click();
    void btDataBase2Click();
    void dxBE_DataBase1ButtonClick();
    void dxBE_DataBase2ButtonClick();
    void clbTableList11Click();
    void lbTableList2Click();
    void btnCreateClick();
    void btnCancelClick();
    void btnClearClick();
    void btnCheckedListStoreClick();
    void btnCheckedListRestoreClick();

public:
    // Every way of closing (close box, Escape, accept/reject) asks FormCloseQuery.
    void done(int result) override;

    // copy::CopyHost: the run reports here.
    void WriteText(const QString& text) override;
    void WriteError(const QString& text) override;
    void AddOutputLine(const std::string& line) override;
    bool OutputLinesWanted() override;
    void ShowError(const QString& message) override;
    void Warning(const QString& message) override;
    bool Confirm(const QString& question) override;
    void ClearOutput() override;
    void SetRowLabel(const QString& text) override;
    void SetRemaining(const QString& text) override;
    void SetRecordBar(int maximum, int position) override;
    void SetAllBar(int maximum, int position) override;
    void RunEnded(const QString& text, bool complete) override;
    void Pump() override;
    // Appends the lines the run has given since the last time.
    void FlushOutput();
    bool Cancelled() override { return FCancel; }
    std::vector<std::string> SourceTables() override;
    bool IsTicked(std::size_t index) override;
    void TableSelected(std::size_t index) override;
    void SetFocus(Focus focus) override;

    // A run that the data migration starts: its inputs shown as if chosen
    // here, the window shown without being modal; closed after it.
    void ShowRun(const ShownRun& run) override;
    void CloseRun() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void ConnectHandlers();
    void ConnectDatabases();
    // The connect buttons: connect when closed, disconnect when open.
    // Status panel green while the connection is open, red once closed.
    void ShowConnected(QFrame* panel, bool connected);
    // The table lists hold the rows of their open query.
    void FillList(QListWidget* list, const std::vector<std::string>& entries, bool checkable);
    void PickPath(TPathEdit* path);
};
