/*
 * Builds the maintenance window and joins it to the steps::Maintenance core in both directions. A
 * step button hands RunStep a callable, which reads the path fields when it runs and passes their
 * texts to the core or, for the data copy, to steps::DBCopy. The core reaches back through the
 * host overrides for the log, busy window, cursor, check boxes and progress window. The unattended
 * and layout flags live in the core, and the window only forwards them.
 */
#include "console/frm_Main.h"

#include "copytool/frm_SwapMain.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/console/datacopy.h"
#include "core/console/maintenance.h"
#include "shell/Chrome.h"
#include "shell/PathEdit.h"
#include "shell/Prompt.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "shell/frm_ProgressBar.h"
#include "shell/Guard.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Orvaneシリーズ 　銀行・支店マスタアップデートプログラム");

// The object name is the member's own name, in Latin-1. Without a hint the tool tip is empty.
QPushButton* stepButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setMinimumHeight(36);
    return b;
}

// Starts checked, so each step is marked to run until the user clears its box.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(true);
    return c;
}

}  // namespace

// FCore gets *this while the control pointers are still unset, so the Maintenance constructor must
// not call a host method that reads a control, such as StepChecked. The log, busy and copy tool
// windows are held by reference and must outlive this one.
TfrmMain::TfrmMain(TfrmLogForm& log, TfrmAnime& busy, TfrmSwapMain& copyTool, QWidget* parent)
    : QWidget(parent), FLog(log), FBusy(busy), FCopyTool(copyTool), FCore(std::make_unique<steps::Maintenance>(*this)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kCaption);
    setFont(shell::productFont());
    // The order is fixed: ConnectHandlers needs the controls, and FormCreate needs the hidden text
    // buffers as well as the core.
    BuildControls();
    ConnectHandlers();
    FormCreate();
    resize(739, 445);
    shell::centreOnScreen(*this);
}

// Defined here because the header only forward-declares steps::Maintenance, and unique_ptr needs
// the complete type to delete it.
TfrmMain::~TfrmMain() = default;

// Each control gets a Qt parent, which deletes it; the member pointers do not own anything.
// Layouts made without a parent are adopted when they are added to the outer one.
void TfrmMain::BuildControls() {
    // Left column: the step buttons.
    btnSetupBackup = stepButton(this, "btnSetupBackup", QStringLiteral("ＳＥＴＵＰバックアップ＆コピー"),
                                QStringLiteral("指定ＳＥＴＵＰをバックアップします。"));
    rbt1 = new QRadioButton(QStringLiteral("Alvex・Borin"), this);
    rbt1->setObjectName("rbt1");
    rbt2 = new QRadioButton(QStringLiteral("Alvex"), this);
    rbt2->setObjectName("rbt2");
    rbt3 = new QRadioButton(QStringLiteral("Borin"), this);
    rbt3->setObjectName("rbt3");
    // The three buttons share one parent, so Qt keeps them exclusive. This choice agrees with the
    // initial text of dxbeNewSetup below; change both together, since setChecked does not emit
    // clicked and rbt1Click does not run here.
    rbt1->setChecked(true);
    btnDBBackup = stepButton(this, "btnDBBackup", QStringLiteral("データベースバックアップ"),
                             QStringLiteral("指定ＤＢをバックアップし、ワークＤＢを作成します。"));
    btnDBCOPY = stepButton(this, "btnDBCOPY", QStringLiteral("データコピー ※DBバックアップ後有効"));
    // This button and Button5 stay off until StepFinished reports the database backup.
    btnDBCOPY->setEnabled(false);
    Button5 = stepButton(this, "Button5", QStringLiteral("データコピー画面単独実行"));
    Button5->setEnabled(false);
    btnGen = stepButton(this, "btnGen", QStringLiteral("ジェネレータ制御"));
    btnScript = stepButton(this, "btnScript", QStringLiteral("スクリプト実行"));

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(btnSetupBackup);
    auto* radios = new QHBoxLayout;
    radios->setSpacing(4);
    radios->addWidget(rbt1);
    radios->addWidget(rbt2);
    radios->addWidget(rbt3);
    left->addLayout(radios);
    left->addWidget(btnDBBackup);
    left->addWidget(btnDBCOPY);
    left->addWidget(Button5);
    left->addWidget(btnGen);
    left->addWidget(btnScript);
    left->addStretch(1);

    // Right area: one group per step.
    dxcbSetupBackup = checkBox(this, "dxcbSetupBackup", QStringLiteral("実行する"));
    dxcbDBBackup = checkBox(this, "dxcbDBBackup", QStringLiteral("実行する"));
    dxcbDataCopy = checkBox(this, "dxcbDataCopy", QStringLiteral("連続実行する"));
    dxcbGinkoMove = checkBox(this, "dxcbGinkoMove", QStringLiteral("銀行・支店マスタ（9900）を移行"));
    dxcbGen = checkBox(this, "dxcbGen", QStringLiteral("実行する"));
    dxcbScript = checkBox(this, "dxcbScript", QStringLiteral("実行する"));

    dxbeSourceSetup = new TPathEdit("dxbeSourceSetup", QStringLiteral("d:\\Setup\\setup.exe"), this);
    dxbeNewSetup = new TPathEdit("dxbeNewSetup", QStringLiteral("d:\\Tools\\setup\\setup.exe"), this);
    // Four fields start with this same database path: this one, dxbeSourceDB2, dxbeDataBaseName
    // and dxbeDataBaseNameScript. They are not linked, so a change to one leaves the other steps
    // on their old path.
    dxbeSourceDB = new TPathEdit("dxbeSourceDB", QStringLiteral("d:\\db\\orvane.gdb"), this);
    dxbeTableList =
        new TPathEdit("dxbeTableList", QStringLiteral("D:\\Tools\\UPDATE_DATA\\移行テーブルリスト.txt"), this);
    dxbeNewDB = new TPathEdit("dxbeNewDB", QStringLiteral("D:\\Tools\\DATABASE\\MLXXX_ORVANE.GDB"), this);
    dxbeSourceDB2 = new TPathEdit("dxbeSourceDB2", QStringLiteral("d:\\db\\orvane.gdb"), this);
    dxbeDataDB = new TPathEdit("dxbeDataDB", QStringLiteral("d:\\db\\work_orvane.gdb"), this);
    dxbeDataBaseName = new TPathEdit("dxbeDataBaseName", QStringLiteral("d:\\db\\orvane.gdb"), this);
    dxbeDataBaseNameScript = new TPathEdit("dxbeDataBaseNameScript", QStringLiteral("d:\\db\\orvane.gdb"), this);
    // Empty until the user fills it or the update wizard puts its update list here.
    dxbeScript = new TPathEdit("dxbeScript", QString(), this);

    struct Row {
        QString label;
        TPathEdit* edit;
    };
    // Lays out one step: check boxes stacked in column 0, then a label and a path field per row in
    // columns 1 and 2.
    auto group = [this](const char* name, const QString& caption, const QList<QCheckBox*>& checks,
                        const QList<Row>& rows) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(6, 2, 6, 4);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        auto* checkColumn = new QVBoxLayout;
        checkColumn->setSpacing(2);
        for (QCheckBox* c : checks) {
            // The control was created under the window; the box now becomes its parent and owner.
            c->setParent(box);
            checkColumn->addWidget(c);
        }
        checkColumn->addStretch(1);
        // The check box column spans all path rows: 4 for the data copy group, 1 for the generator
        // group. The lower bound of 1 keeps the span valid for a group without rows.
        grid->addLayout(checkColumn, 0, 0, std::max<qsizetype>(1, rows.size()), 1);
        for (int i = 0; i < rows.size(); ++i) {
            auto* label = new QLabel(rows[i].label, box);
            rows[i].edit->setParent(box);
            grid->addWidget(label, i, 1);
            grid->addWidget(rows[i].edit, i, 2);
        }
        // Same column widths in every group, so the path fields line up.
        grid->setColumnMinimumWidth(0, 190);
        grid->setColumnMinimumWidth(1, 58);
        grid->setColumnStretch(2, 1);
        return box;
    };

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(group("gbSetup", QStringLiteral("ＳＥＴＵＰバックアップ＆コピー"), {dxcbSetupBackup},
                           {{QStringLiteral("元SETUP"), dxbeSourceSetup}, {QStringLiteral("新SETUP"), dxbeNewSetup}}));
    right->addWidget(group("gbDBBackup", QStringLiteral("データベースバックアップ"), {dxcbDBBackup},
                           {{QStringLiteral("元DB"), dxbeSourceDB}}));
    right->addWidget(group("gbDataCopy", QStringLiteral("データコピー"), {dxcbDataCopy, dxcbGinkoMove},
                           {{QStringLiteral("スクリプト"), dxbeTableList},
                            {QStringLiteral("新DB"), dxbeNewDB},
                            {QStringLiteral("元DB"), dxbeSourceDB2},
                            {QStringLiteral("DATA"), dxbeDataDB}}));
    right->addWidget(
        group("gbGen", QStringLiteral("ジェネレータ制御"), {dxcbGen}, {{QStringLiteral("DB"), dxbeDataBaseName}}));
    right->addWidget(
        group("gbScript", QStringLiteral("スクリプト"), {dxcbScript},
              {{QStringLiteral("DB"), dxbeDataBaseNameScript}, {QStringLiteral("スクリプト"), dxbeScript}}));

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(6, 6, 6, 0);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);

    // Status bar with the clock.
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    dxfClock1 = new QLabel(this);
    dxfClock1->setObjectName("dxfClock1");
    status->addPermanentWidget(dxfClock1);
    FClockTimer = new QTimer(this);
    // Four ticks a second keep the shown time at most about a quarter second late, while one tick
    // a second could drift and skip a value.
    FClockTimer->setInterval(250);
    connect(FClockTimer, &QTimer::timeout, this, &TfrmMain::UpdateClock);
    FClockTimer->start();
    // Fills the label now, before the first tick.
    UpdateClock();

    // Hidden buffers of the script runs.
    reSqlInput = new QPlainTextEdit(this);
    reSqlInput->setObjectName("reSqlInput");
    reSqlInput->hide();
    reSQLOutput = new QPlainTextEdit(this);
    reSQLOutput->setObjectName("reSQLOutput");
    reSQLOutput->hide();
    lvStats = new QTreeWidget(this);
    lvStats->setObjectName("lvStats");
    // Column 0 takes the name and column 1 the value of each line in ShowStatistics.
    lvStats->setColumnCount(2);
    lvStats->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    outer->addLayout(columns, 1);
    outer->addWidget(status);
}

void TfrmMain::ConnectHandlers() {
    // Each handler catches what it throws (shell::guarded).
    auto on = [this](QAbstractButton* button, void (TfrmMain::*handler)()) {
        // The signal is clicked, which setChecked does not emit, so only a click runs a handler
        // and code can set a box without side effects.
        connect(button, &QAbstractButton::clicked, this, shell::guarded([this, handler] { (this->*handler)(); }));
    };
    on(btnSetupBackup, &TfrmMain::btnSetupBackupClick);
    on(btnDBBackup, &TfrmMain::btnDBBackupClick);
    on(btnDBCOPY, &TfrmMain::btnDBCOPYClick);
    on(Button5, &TfrmMain::Button5Click);
    on(btnGen, &TfrmMain::btnGenClick);
    on(btnScript, &TfrmMain::btnScriptClick);
    on(dxcbDataCopy, &TfrmMain::dxcbDataCopyClick);
    // All three share one handler, which looks up the checked button itself.
    for (QRadioButton* r : {rbt1, rbt2, rbt3}) on(r, &TfrmMain::rbt1Click);
    // One handler serves all the path fields. The lambda captures the field by value, so each
    // connection keeps its own sender after the loop has moved on.
    for (TPathEdit* e : {dxbeSourceSetup, dxbeNewSetup, dxbeSourceDB, dxbeTableList, dxbeNewDB, dxbeSourceDB2,
                         dxbeDataDB, dxbeDataBaseName, dxbeDataBaseNameScript, dxbeScript})
        connect(e, &TPathEdit::ButtonClick, this, shell::guarded([this, e] { dxbeSourceDBButtonClick(e); }));
}

void TfrmMain::FormCreate() {
    SetUnattended(false);
    reSqlInput->clear();
    reSQLOutput->clear();
    // Data output from the script session is appended to the same buffer that receives the PLAN
    // lines from ShowStatistics, so both appear there in order of arrival.
    FCore->Session().OnDataOutput = [this](const std::string& info) {
        reSQLOutput->appendPlainText(platform::displayBytes(info));
    };
}

void TfrmMain::UpdateClock() {
    const QString text = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // Most ticks fall within the same second; comparing first avoids a needless repaint.
    if (dxfClock1->text() != text) dxfClock1->setText(text);
}

void TfrmMain::AbortWithError(const QString& text) {
    shell::prompt().messageBox(this, windowTitle(), text, shell::Prompt::Icon::Error, shell::Prompt::Buttons::Ok,
                               shell::Prompt::Result::Ok);
    FLog.WriteError(text);
}

corelog::ProcessLog& TfrmMain::Log() { return FLog; }

void TfrmMain::SetDetail(const QString& text) { FBusy.SetDetail(text); }

// Qt stacks override cursors, so each call with true needs one with false. A missing one leaves
// the wait cursor on, and an extra one removes a cursor set elsewhere, such as the one from
// ScriptStarting.
void TfrmMain::SetWaitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

corelog::BusyIndicator& TfrmMain::Busy() { return FBusy; }

// Maps a step to its run check box. dxcbGinkoMove is absent because it is an option of the data
// copy, read in DBCopy, and not a step.
bool TfrmMain::StepChecked(Step step) {
    switch (step) {
    case Step::SetupBackup:
        return dxcbSetupBackup->isChecked();
    case Step::DBBackup:
        return dxcbDBBackup->isChecked();
    case Step::DataCopy:
        return dxcbDataCopy->isChecked();
    case Step::Gen:
        return dxcbGen->isChecked();
    case Step::Script:
        return dxcbScript->isChecked();
    }
    // Reached only for a value outside the listed steps, which then counts as not checked. A new
    // step needs its own case above.
    return false;
}

void TfrmMain::ShowLog() { FLog.exec(); }

// Disabling the window blocks all its buttons, so no second step can start while events are
// processed. Qt remembers controls that were disabled by themselves: btnDBCOPY stays off after
// SetWorking(false) if no backup has finished.
void TfrmMain::SetWorking(bool working) { setEnabled(!working); }

void TfrmMain::StepFinished(Step step) {
    // Only the backup unlocks anything. Afterwards the caption loses its note about needing a
    // backup, and nothing in this class turns the two buttons off again.
    if (step != Step::DBBackup) return;
    btnDBCOPY->setText(QStringLiteral("データコピー"));
    btnDBCOPY->setEnabled(true);
    Button5->setEnabled(true);
}

// The caller owns the returned window, and destroying it removes it from the screen.
std::unique_ptr<corelog::ProgressIndicator> TfrmMain::NewProgress(int total, const QString& unit,
                                                                  const QString& title) {
    auto window = std::make_unique<TfrmProgressBar>();
    window->SetMaxCount(total);
    window->SetUnitText(unit);
    window->SetTitle(title);
    window->show();
    // Paints at once, since the caller may start long work before the event loop runs again.
    window->repaint();
    // The bar counts in tenths of a unit: a total of 30 gives a range up to 300. SetMaxCount above
    // receives the plain 30, so code that moves the bar directly must scale by 10.
    window->dxfpbProgress->setMaximum(10 * total);
    window->dxfpbProgress->setValue(0);
    return window;
}

void TfrmMain::SetUnattended(bool on) { FCore->SetUnattended(on); }
bool TfrmMain::LayoutFlag() const { return FCore->LayoutFlag(); }
void TfrmMain::SetLayoutFlag(bool on) { FCore->SetLayoutFlag(on); }

bool TfrmMain::SetupBackupCopy() { return FCore->SetupBackupCopy(dxbeSourceSetup->Text(), dxbeNewSetup->Text()); }

bool TfrmMain::DBBackup() { return FCore->DBBackup(dxbeSourceDB->Text()); }

bool TfrmMain::DBCopy() {
    // The values are matched by position and four of them are plain strings, so a swapped pair
    // would still compile and send the copy to the wrong file. The window serves as host, while
    // the copy tool supplies the connections and is passed on as well.
    return steps::DBCopy({dxbeNewDB->Text(), dxbeSourceDB2->Text(), dxbeDataDB->Text(), dxbeTableList->Text(),
                          dxcbGinkoMove->isChecked()},
                         *this, FCopyTool.Connections(), FCopyTool);
}

bool TfrmMain::GenControl() { return FCore->GenControl(dxbeDataBaseName->Text()); }

bool TfrmMain::ScriptRun() {
    // Also filled by position. The last path comes from the backup group's field, not the script
    // group's, so this step depends on both.
    return FCore->ScriptRun(
        {dxbeDataBaseNameScript->Text(), dxbeScript->Text(), platform::programFolder(), dxbeSourceDB->Text()});
}

// Reads the same field as DBBackup, but again at the time of the call. The field must not change
// between backup and restore, or the two would name different databases.
void TfrmMain::RestoreAfterFailure() { FCore->RestoreAfterFailure(dxbeSourceDB->Text()); }

void TfrmMain::btnSetupBackupClick() {
    // The lambda runs inside RunStep, so the fields are read then and not at the click. The other
    // step buttons follow the same pattern.
    FCore->RunStep(Step::SetupBackup, [this] { SetupBackupCopy(); });
}

void TfrmMain::btnDBBackupClick() {
    FCore->RunStep(Step::DBBackup, [this] { DBBackup(); });
}

void TfrmMain::btnDBCOPYClick() {
    FCore->RunStep(Step::DataCopy, [this] { DBCopy(); });
}

void TfrmMain::btnGenClick() {
    FCore->RunStep(Step::Gen, [this] { GenControl(); });
}

void TfrmMain::btnScriptClick() {
    FCore->RunStep(Step::Script, [this] { ScriptRun(); });
}

void TfrmMain::Button5Click() {
    // The copy tool by itself; its entries join the log as it stands.
    FCopyTool.exec();
    // Opens once the copy tool has been closed, and blocks until the log is closed too.
    FLog.exec();
}

void TfrmMain::dxbeSourceDBButtonClick(TPathEdit* sender) {
    // The initial folder is the folder part of the field's text as it stands
    // (a host prefix included), reached through the drive mapping.
    const QString folder = platform::extractFilePath(sender->Text());
    // A text without a folder part passes an empty start folder and skips the drive mapping. With
    // d:\db\orvane.gdb in the field the dialog starts from the folder d:\db.
    const std::optional<QString> chosen = shell::prompt().openFile(
        this, QString(), folder.isEmpty() ? QString() : platform::nativePath(folder), QString());
    // Cancelling leaves the field as it was.
    if (!chosen) return;
    sender->SetText(*chosen);
}

// Disabling does not clear the box: a checked dxcbGinkoMove keeps its mark and DBCopy would still
// read it as checked.
void TfrmMain::dxcbDataCopyClick() { dxcbGinkoMove->setEnabled(dxcbDataCopy->isChecked()); }

// Writes the setup path that belongs to the checked button; rbt3, for example, gives the BORIN
// subfolder. It replaces whatever the field held, and since Qt emits clicked for a button that is
// already checked, clicking it again also discards a path picked by hand.
void TfrmMain::rbt1Click() {
    if (rbt3->isChecked())
        dxbeNewSetup->SetText(QStringLiteral("d:\\Tools\\setup\\BORIN\\setup.exe"));
    else if (rbt2->isChecked())
        dxbeNewSetup->SetText(QStringLiteral("d:\\Tools\\setup\\ALVEX\\setup.exe"));
    else if (rbt1->isChecked())
        dxbeNewSetup->SetText(QStringLiteral("d:\\Tools\\setup\\setup.exe"));
}
