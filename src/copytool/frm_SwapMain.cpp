/*
 * Builds the copy tool's window in code and serves as the host that a copy engine calls back
 * during a run. Opening or closing a database comes back through two callbacks, which colour the
 * status panels and fill the table lists; selecting a source table then loads the field lists. A
 * run takes its options from the radio buttons and flags, and the engine gets the table names, the
 * ticks and the cancel flag through the host methods. Generated lines are queued in FPendingOutput
 * and shown in batches. Pump handles pending events, so a click on cancel can set FCancel while
 * btnCreateClick is still on the stack.
 */
#include "copytool/frm_SwapMain.h"

#include "core/copy/checklist.h"
#include "core/copy/mastertransfer.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "shell/Chrome.h"
#include "shell/Guard.h"
#include "shell/PathEdit.h"
#include "shell/Prompt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Also the title of the message boxes, which take it from windowTitle().
const QString kCaption = QStringLiteral("データベース間テーブルコピーツール");

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QListWidget* list(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* statusPanel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setFixedSize(18, 18);
    // ShowConnected colours the panel through the Window role of its palette, and a child widget
    // paints that colour only with this set.
    p->setAutoFillBackground(true);
    return p;
}

// Moves content, and below if given, from their first parent into the new group box. The content
// takes the spare height; below keeps its natural height under it.
QGroupBox* box(QWidget* parent, const char* name, const QString& caption, QWidget* content, QWidget* below = nullptr) {
    auto* b = new QGroupBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    content->setParent(b);
    layout->addWidget(content, 1);
    if (below) {
        below->setParent(b);
        layout->addWidget(below);
    }
    return b;
}

}  // namespace

TfrmSwapMain::TfrmSwapMain(corelog::ProcessLog& log, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      FLog(log) {
    setObjectName(QStringLiteral("frmSwapMain"));
    setWindowTitle(kCaption);
    setFont(shell::productFont());
    // The control pointers have no value until this call, so it must come before the calls that
    // connect signals to the controls and reset them.
    BuildControls();
    ConnectDatabases();
    ConnectHandlers();
    FormCreate();
    resize(880, 752);
    shell::centreOnScreen(*this);
}

TfrmSwapMain::~TfrmSwapMain() {
    // The connections close after this body; their events must not reach
    // the window any more.
    FConnections.ConnectionChanged = nullptr;
    FConnections.TablesChanged = nullptr;
}

void TfrmSwapMain::BuildControls() {
    // Database box: two connection rows, the output kind, run and cancel.
    GroupBox5 = new QGroupBox(
        QStringLiteral("データベース指定（ボタンはトグル式。終了に時間がかかるケースもあるので待つこと）"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    btDataBase1 = button(GroupBox5, "btDataBase1", QStringLiteral("元DB"));
    pnlDataBase1 = statusPanel(GroupBox5, "pnlDataBase1");
    dxBE_DataBase1 = new TPathEdit(QStringLiteral("dxBE_DataBase1"), QString(), GroupBox5);
    btDataBase2 = button(GroupBox5, "btDataBase2", QStringLiteral("先DB"));
    pnlDataBase2 = statusPanel(GroupBox5, "pnlDataBase2");
    dxBE_DataBase2 = new TPathEdit(QStringLiteral("dxBE_DataBase2"), QString(), GroupBox5);
    rbDBCommit = new QRadioButton(QStringLiteral("DB更新する"), GroupBox5);
    rbDBCommit->setObjectName(QStringLiteral("rbDBCommit"));
    rbInsert = new QRadioButton(QStringLiteral("INSERT出力"), GroupBox5);
    rbInsert->setObjectName(QStringLiteral("rbInsert"));
    // The three radio buttons share one parent, so Qt keeps them exclusive: checking one clears
    // the others. INSERT output is the choice in a new window.
    rbInsert->setChecked(true);
    rbCSV = new QRadioButton(QStringLiteral("CSV出力"), GroupBox5);
    rbCSV->setObjectName(QStringLiteral("rbCSV"));
    chkMemoFlag = new QCheckBox(QStringLiteral("ログ出力する"), GroupBox5);
    chkMemoFlag->setObjectName(QStringLiteral("chkMemoFlag"));
    btnClear = button(GroupBox5, "btnClear", QStringLiteral("ログクリア"));
    btnCreate = button(GroupBox5, "btnCreate", QStringLiteral("データ移動"));
    btnCancel = button(GroupBox5, "btnCancel", QStringLiteral("キャンセル"));
    for (QPushButton* b : {btnCreate, btnCancel}) b->setMinimumSize(96, 32);

    auto* grid = new QGridLayout(GroupBox5);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(btDataBase1, 0, 0);
    grid->addWidget(pnlDataBase1, 0, 1);
    grid->addWidget(dxBE_DataBase1, 0, 2);
    grid->addWidget(btDataBase2, 1, 0);
    grid->addWidget(pnlDataBase2, 1, 1);
    grid->addWidget(dxBE_DataBase2, 1, 2);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    // The element type is spelled out because radio buttons and a check box have different pointer
    // types, from which a plain braced list cannot deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{rbDBCommit, rbInsert, rbCSV, chkMemoFlag}) kinds->addWidget(w);
    kinds->addStretch(1);
    kinds->addWidget(btnClear);
    grid->addLayout(kinds, 2, 0, 1, 3);
    auto* run = new QVBoxLayout;
    run->addWidget(btnCreate);
    run->addWidget(btnCancel);
    run->addStretch(1);
    // The buttons span the three rows in column 3, beside the two connection rows and the row of
    // output kinds, which itself spans columns 0 to 2.
    grid->addLayout(run, 0, 3, 3, 1);
    grid->setColumnStretch(2, 1);

    // Table lists, side by side.
    clbTableList1 = list(this, "clbTableList1");
    btnCheckedListStore = button(this, "btnCheckedListStore", QStringLiteral("▼チェックリスト保存"));
    btnCheckedListRestore = button(this, "btnCheckedListRestore", QStringLiteral("▲チェックリスト復元"));
    auto* checkButtons = new QWidget(this);
    auto* checkRow = new QHBoxLayout(checkButtons);
    checkRow->setContentsMargins(0, 0, 0, 0);
    checkRow->addWidget(btnCheckedListStore);
    checkRow->addWidget(btnCheckedListRestore);
    lbTableList2 = list(this, "lbTableList2");
    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->addWidget(box(this, "GroupBox1", QStringLiteral("元DB　テーブル一覧"), clbTableList1, checkButtons));
    Splitter2->addWidget(box(this, "GroupBox2", QStringLiteral("先DB　テーブル一覧"), lbTableList2));

    // Field lists of the selected table, side by side.
    lbFieldList1 = list(this, "lbFieldList1");
    lbFieldList2 = list(this, "lbFieldList2");
    const QString fieldCaption = QStringLiteral("先DB　元DB　選択テーブルフィールド一覧");
    Splitter3 = new QSplitter(Qt::Horizontal, this);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->addWidget(box(this, "GroupBox3", fieldCaption, lbFieldList1));
    Splitter3->addWidget(box(this, "GroupBox4", fieldCaption, lbFieldList2));

    // Progress strip: row counter and remaining time, then the bars.
    pgLabel = new QLabel(this);
    pgLabel->setObjectName(QStringLiteral("pgLabel"));
    pgLabelParsent = new QLabel(this);
    pgLabelParsent->setObjectName(QStringLiteral("pgLabelParsent"));
    pgbAll = new QProgressBar(this);
    pgbAll->setObjectName(QStringLiteral("pgbAll"));
    pgbRecord = new QProgressBar(this);
    pgbRecord->setObjectName(QStringLiteral("pgbRecord"));
    lblRunEnd = new QLabel(this);
    lblRunEnd->setObjectName(QStringLiteral("lblRunEnd"));
    lblRunEnd->setWordWrap(true);
    auto* progress = new QWidget(this);
    progress->setObjectName(QStringLiteral("pnlProgress"));
    auto* strip = new QGridLayout(progress);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->setVerticalSpacing(2);
    strip->addWidget(pgLabel, 0, 0);
    strip->addWidget(pgLabelParsent, 1, 0);
    strip->addWidget(pgbAll, 0, 1);
    strip->addWidget(pgbRecord, 1, 1);
    strip->addWidget(lblRunEnd, 2, 0, 1, 2);
    strip->setColumnMinimumWidth(0, 260);
    strip->setColumnStretch(1, 1);

    // Output area: the generated lines.
    memQuery1 = new QPlainTextEdit(this);
    memQuery1->setObjectName(QStringLiteral("memQuery1"));
    // Without this the document would also keep an undo history of the lines appended to it.
    memQuery1->setUndoRedoEnabled(false);
    memQuery1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(2);
    bottomLayout->addWidget(progress);
    bottomLayout->addWidget(memQuery1, 1);

    // Moving the bar between the table lists and the field lists resizes
    // the table lists and the output area.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(Splitter2);
    Splitter1->addWidget(Splitter3);
    Splitter1->addWidget(bottom);
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 2);
    Splitter1->setStretchFactor(2, 3);
    // Dragging a bar stops at a pane's minimum height instead of hiding the pane.
    Splitter1->setChildrenCollapsible(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    outer->addWidget(GroupBox5);
    outer->addWidget(Splitter1, 1);
}

void TfrmSwapMain::ConnectDatabases() {
    FConnections.ConnectionChanged = [this](copy::Side side, bool connected) {
        ShowConnected(side == copy::Side::Source ? pnlDataBase1 : pnlDataBase2, connected);
    };
    // The field list queries are read and closed at once, so a field list
    // lives as long as the table list of its database: a disconnect or the
    // end of the connection's transaction empties both.
    FConnections.TablesChanged = [this](copy::Side side, const std::vector<std::string>& tables) {
        const bool source = side == copy::Side::Source;
        // Only the source list gets check boxes, since the ticks choose what is copied; the target
        // list serves for comparison.
        FillList(source ? clbTableList1 : lbTableList2, tables, source);
        if (tables.empty()) FillList(source ? lbFieldList1 : lbFieldList2, {}, false);
    };
}

void TfrmSwapMain::ConnectHandlers() {
    // Each handler catches what it throws (shell::guarded).
    auto on = [this](QAbstractButton* b, void (TfrmSwapMain::*handler)()) {
        // With this as the context object, Qt drops the connection when the window is destroyed,
        // so the captured pointer is not used after that.
        connect(b, &QAbstractButton::clicked, this, shell::guarded([this, handler] { (this->*handler)(); }));
    };
    on(btDataBase1, &TfrmSwapMain::btDataBase1Click);
    on(btDataBase2, &TfrmSwapMain::btDataBase2Click);
    on(btnCreate, &TfrmSwapMain::btnCreateClick);
    on(btnCancel, &TfrmSwapMain::btnCancelClick);
    on(btnClear, &TfrmSwapMain::btnClearClick);
    on(btnCheckedListStore, &TfrmSwapMain::btnCheckedListStoreClick);
    on(btnCheckedListRestore, &TfrmSwapMain::btnCheckedListRestoreClick);
    connect(dxBE_DataBase1, &TPathEdit::ButtonClick, this, shell::guarded([this] { dxBE_DataBase1ButtonClick(); }));
    connect(dxBE_DataBase2, &TPathEdit::ButtonClick, this, shell::guarded([this] { dxBE_DataBase2ButtonClick(); }));
    // A selection by mouse or keyboard; the lists are filled with their
    // signals blocked, so filling selects nothing.
    connect(clbTableList1, &QListWidget::currentRowChanged, this, shell::guarded([this] { clbTableList11Click(); }));
    // The signal also comes with row -1 when nothing is current any more; both handlers return at
    // once in that case.
    connect(lbTableList2, &QListWidget::currentRowChanged, this, shell::guarded([this] { lbTableList2Click(); }));
}

// Puts the counters, bars and run flags into their starting state. FVerify is not touched here and
// keeps its initial value from the class.
void TfrmSwapMain::FormCreate() {
    pgLabel->clear();
    FProcessed = 0;
    for (QProgressBar* bar : {pgbAll, pgbRecord}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    FCancel = false;
    FSilent = false;
    FGinkoMove = false;
}

void TfrmSwapMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on each showing, so a window that was hidden and is shown again also starts at the
    // source path.
    dxBE_DataBase1->Edit()->setFocus();
}

// ---------------------------------------------------------------------------
// Connections and lists

void TfrmSwapMain::btDataBase1Click() { FConnections.Toggle(copy::Side::Source, dxBE_DataBase1->Text()); }

// Changes no control itself: the panel and the lists follow through the callbacks set in
// ConnectDatabases. The path is read at the moment of the click.
void TfrmSwapMain::btDataBase2Click() { FConnections.Toggle(copy::Side::Target, dxBE_DataBase2->Text()); }

void TfrmSwapMain::ShowConnected(QFrame* panel, bool connected) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, connected ? QColor(0, 128, 0) : QColor(255, 0, 0));
    panel->setPalette(palette);
    panel->update();
}

// Reads back what FillList stored under Qt::UserRole. The size is passed explicitly, so a zero
// byte does not cut the entry short. The item must not be null.
std::string TfrmSwapMain::EntryOf(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Position i in the result is row i of the list. LoadCheckedList and IsTicked depend on that match
// when they go from an index back to a row.
std::vector<std::string> TfrmSwapMain::Entries(const QListWidget* list) {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) entries.push_back(EntryOf(list->item(i)));
    return entries;
}

// Replaces the whole content, so earlier ticks and the selection are lost. An empty vector just
// empties the list.
void TfrmSwapMain::FillList(QListWidget* list, const std::vector<std::string>& entries, bool checkable) {
    // Each entry keeps the catalogue's bytes; the text only shows them.
    const QSignalBlocker blocker(list);
    // Only the signals of the list itself are blocked. Its model still notifies the view, so the
    // display stays up to date.
    list->clear();
    for (const std::string& entry : entries) {
        // Giving the list as parent appends the item and makes the list its owner; the next
        // clear() deletes it.
        auto* item = new QListWidgetItem(copy::nameText(entry), list);
        item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Qt draws a check box only for an item that has a check state, so the flag alone
            // would not be enough.
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// Loads the fields of the current source table and looks for its counterpart in the target. With
// the entry in source row 4 and target row 2, target row 2 becomes current and its fields are
// loaded too. TableSelected calls this as well.
void TfrmSwapMain::clbTableList11Click() {
    const int row = clbTableList1->currentRow();
    if (row < 0) return;
    const std::string entry = EntryOf(clbTableList1->item(row));
    FillList(lbFieldList1, FConnections.Fields(copy::Side::Source, entry), false);
    // The same table in the target, compared exactly; without one the
    // target's field list stays as it was.
    for (int i = 0; i < lbTableList2->count(); ++i) {
        // Compares the stored bytes and not the displayed text, so a difference in case or
        // trailing blanks counts as a different table.
        if (EntryOf(lbTableList2->item(i)) != entry) continue;
        {
            // The signal is held back because the handler is called directly below. Otherwise the
            // fields would be queried twice when the row changes, and without the direct call not
            // at all when the row is already current.
            const QSignalBlocker blocker(lbTableList2);
            lbTableList2->setCurrentRow(i);
        }
        lbTableList2Click();
        break;
    }
}

void TfrmSwapMain::lbTableList2Click() {
    const int row = lbTableList2->currentRow();
    if (row < 0) return;
    FillList(lbFieldList2, FConnections.Fields(copy::Side::Target, EntryOf(lbTableList2->item(row))), false);
}

// Only fills in the path; connecting remains a separate click. A cancelled dialog leaves the text
// as it was.
void TfrmSwapMain::PickPath(TPathEdit* path) {
    const std::optional<QString> chosen = shell::prompt().openFile(this, QString(), QString(), QString());
    if (chosen) path->SetText(*chosen);
}

void TfrmSwapMain::dxBE_DataBase1ButtonClick() { PickPath(dxBE_DataBase1); }

void TfrmSwapMain::dxBE_DataBase2ButtonClick() { PickPath(dxBE_DataBase2); }

// ---------------------------------------------------------------------------
// Check list

void TfrmSwapMain::btnCheckedListStoreClick() {
    // A cancelled dialog gives an empty optional, and nothing is written.
    const std::optional<QString> file = shell::prompt().saveFile(this, QString(), QString(), QString());
    if (!file) return;
    std::vector<std::string> ticked;
    // Collects the stored bytes in list order, not the displayed text, so that LoadCheckedList can
    // match them against the same kind of entries.
    for (int i = 0; i < clbTableList1->count(); ++i)
        if (clbTableList1->item(i)->checkState() == Qt::Checked) ticked.push_back(EntryOf(clbTableList1->item(i)));
    copy::WriteCheckList(*file, ticked);  // nothing ticked: no file
}

void TfrmSwapMain::btnCheckedListRestoreClick() { LoadCheckedList(QString()); }

void TfrmSwapMain::LoadCheckedList(const QString& fileName) {
    QString name = fileName;
    if (name.isEmpty()) {
        const std::optional<QString> chosen = shell::prompt().openFile(this, QString(), QString(), QString());
        if (!chosen) return;
        name = *chosen;
    }
    // The file is read and matched before the first tick changes, so an exception here leaves the
    // ticks as they were. The result must hold a flag for each row, because the loop below indexes
    // it by row.
    const std::vector<bool> ticked = copy::TickedEntries(Entries(clbTableList1), copy::ReadCheckList(name));
    for (int i = 0; i < clbTableList1->count(); ++i)
        clbTableList1->item(i)->setCheckState(ticked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------------------
// Run

void TfrmSwapMain::SetControlsEnabled(bool enabled) {
    // The state of btnCreate is more than looks: FormCloseQuery takes a disabled btnCreate as the
    // sign that a run is going on. Taking it out of this list would let the window close in the
    // middle of a run.
    for (QWidget* w :
         std::initializer_list<QWidget*>{btDataBase1, btDataBase2, dxBE_DataBase1, dxBE_DataBase2, btnCreate,
                                         clbTableList1, lbTableList2, rbDBCommit, rbInsert, rbCSV, btnClear})
        w->setEnabled(enabled);
}

void TfrmSwapMain::btnCreateClick() {
    copy::CopyRequest request;
    // CSV is the remaining case: the buttons are exclusive, so if neither of the first two is
    // checked it must be rbCSV.
    request.kind = rbDBCommit->isChecked() ? copy::OutputKind::DBUpdate
                   : rbInsert->isChecked() ? copy::OutputKind::Insert
                                           : copy::OutputKind::Csv;
    // These three options have no control in the window. They hold what ShowRun last took from a
    // request, or their starting values.
    request.silent = FSilent;
    request.ginkoMove = FGinkoMove;
    request.verify = FVerify;
    // A cancel asked for before this run does not stop it.
    FCancel = false;
    lblRunEnd->clear();
    copy::CopyEngine engine(FConnections, *this);
    // The destructor shows the lines queued since the last Pump, also when Run leaves by an
    // exception. Being declared after the engine, it runs before the engine is destroyed.
    struct Flush {
        TfrmSwapMain& window;
        ~Flush() { window.FlushOutput(); }
    } flush{*this};
    engine.Run(request);
}

// Asks first, with No as the default answer, and then only raises a flag. The run learns of it
// when it next calls Cancelled(), so it does not stop inside this click.
void TfrmSwapMain::btnCancelClick() {
    const shell::Result answer = shell::prompt().messageBox(
        this, windowTitle(), QStringLiteral("データが消失しる恐れがありますが、処理を中止してよろしいでしょうか？"),
        shell::Icon::Warning, shell::Buttons::YesNo, shell::Result::No);
    if (answer != shell::Result::No) FCancel = true;
}

void TfrmSwapMain::btnClearClick() { memQuery1->clear(); }

// ---------------------------------------------------------------------------
// Closing

bool TfrmSwapMain::FormCloseQuery() {
    // SetControlsEnabled(false) disables this button, which marks a run in progress. Closing the
    // connections now would take them away from the engine using them.
    if (!btnCreate->isEnabled()) {
        shell::prompt().messageBox(this, windowTitle(),
                                   QStringLiteral("処理中は終了できません。処理をキャンセルして下さい。"),
                                   shell::Icon::Warning, shell::Buttons::Ok, shell::Result::Ok);
        return false;
    }
    FConnections.CloseAll();
    return true;
}

void TfrmSwapMain::done(int result) {
    // Stays false if FormCloseQuery throws: guarded catches the exception and the window remains
    // open.
    bool mayClose = false;
    shell::guarded([&] { mayClose = FormCloseQuery(); })();
    if (mayClose) QDialog::done(result);
}

void TfrmSwapMain::CloseRun() {
    // Calls the base class directly, since the override would ask FormCloseQuery a second time.
    // Unlike there, an exception from the query reaches the caller.
    if (FormCloseQuery()) QDialog::done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------
// What the run reports

void TfrmSwapMain::WriteText(const QString& text) { FLog.WriteText(text); }

void TfrmSwapMain::WriteError(const QString& text) { FLog.WriteError(text); }

// Converts the bytes to display text and queues it. The line becomes visible with the next Pump,
// or at the latest when btnCreateClick ends if the run was started there.
void TfrmSwapMain::AddOutputLine(const std::string& line) {
    // The run asks for lines only while "ログ出力する" is ticked.  The lines
    // reach the output area in batches (FlushOutput): one append a line
    // measures the widest line of the whole text each time, which grows
    // with the output.
    FPendingOutput << platform::displayBytes(line);
}

// Read afresh on each call, and the box stays enabled during a run, so the user can switch the
// output on or off midway.
bool TfrmSwapMain::OutputLinesWanted() { return chkMemoFlag->isChecked(); }

void TfrmSwapMain::ShowError(const QString& message) {
    shell::prompt().messageBox(this, windowTitle(), message, shell::Icon::Error, shell::Buttons::Ok, shell::Result::Ok);
}

void TfrmSwapMain::Warning(const QString& message) {
    shell::prompt().messageBox(this, windowTitle(), message, shell::Icon::Warning, shell::Buttons::Ok,
                               shell::Result::Ok);
}

// Anything but OK counts as a refusal.
bool TfrmSwapMain::Confirm(const QString& question) {
    return shell::prompt().messageBox(this, windowTitle(), question, shell::Icon::Information, shell::Buttons::OkCancel,
                                      shell::Result::Ok) == shell::Result::Ok;
}

void TfrmSwapMain::ClearOutput() {
    // Lines still queued go too; otherwise the next flush would put them into the area just
    // cleared.
    FPendingOutput.clear();
    memQuery1->clear();
}

void TfrmSwapMain::FlushOutput() {
    // Appending an empty text would add a blank line to the output.
    if (FPendingOutput.isEmpty()) return;
    // The append starts a new paragraph by itself, so the separator is needed only between lines:
    // "a", "b" and "c" go in as one text with two breaks and appear as three lines.
    memQuery1->appendPlainText(FPendingOutput.join(u'\n'));
    FPendingOutput.clear();
}

void TfrmSwapMain::SetRowLabel(const QString& text) { pgLabel->setText(text); }

void TfrmSwapMain::SetRemaining(const QString& text) { pgLabelParsent->setText(text); }

void TfrmSwapMain::SetRecordBar(int maximum, int position) {
    // The range must come first, because QProgressBar ignores a value outside it. With the old
    // range 0 to 100 and a call of (250, 180), setting the value first would lose the 180. A
    // maximum of 0 turns the bar into Qt's busy indicator.
    pgbRecord->setRange(0, maximum);
    pgbRecord->setValue(position);
}

void TfrmSwapMain::SetAllBar(int maximum, int position) {
    pgbAll->setRange(0, maximum);
    pgbAll->setValue(position);
    // Keeps the reported position itself, even where the bar would ignore it as out of range.
    FProcessed = position;
}

void TfrmSwapMain::RunEnded(const QString& text, bool complete) {
    QPalette palette = lblRunEnd->palette();
    palette.setColor(QPalette::WindowText, complete ? QColor(Qt::black) : QColor(Qt::red));
    lblRunEnd->setPalette(palette);
    lblRunEnd->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("　")));
}

void TfrmSwapMain::Pump() {
    // Flushing first lets the new lines be painted by the event processing that follows.
    FlushOutput();
    // Button handlers can run inside this call, so FCancel may have changed when it returns. The
    // inputs that SetControlsEnabled has disabled take no clicks here, which keeps a second run
    // from starting within the first.
    QCoreApplication::processEvents();
}

std::vector<std::string> TfrmSwapMain::SourceTables() { return Entries(clbTableList1); }

bool TfrmSwapMain::IsTicked(std::size_t index) {
    const QListWidgetItem* item = clbTableList1->item(static_cast<int>(index));
    // An index past the end gives a null item and counts as not ticked, for instance after a
    // disconnect has emptied the list.
    return item != nullptr && item->checkState() == Qt::Checked;
}

void TfrmSwapMain::TableSelected(std::size_t index) {
    {
        // Holds the signal back and calls the handler once below, so the fields are loaded exactly
        // once even if the row was already current.
        const QSignalBlocker blocker(clbTableList1);
        clbTableList1->setCurrentRow(static_cast<int>(index));
    }
    clbTableList11Click();
}

void TfrmSwapMain::SetFocus(Focus focus) {
    switch (focus) {
    case Focus::SourcePath:
        dxBE_DataBase1->Edit()->setFocus();
        break;
    case Focus::TargetPath:
        dxBE_DataBase2->Edit()->setFocus();
        break;
    case Focus::LogOutput:
        // The focus goes to the check box that turns the output on, not to the output area.
        chkMemoFlag->setFocus();
        break;
    case Focus::TableList:
        clbTableList1->setFocus();
        break;
    }
}

// ---------------------------------------------------------------------------
// The data migration's run

void TfrmSwapMain::ShowRun(const ShownRun& run) {
    // Only fills in the inputs; it neither opens a connection nor starts the engine. The ticks
    // below apply to the rows the source list holds at this moment.
    dxBE_DataBase1->SetText(run.source);
    dxBE_DataBase2->SetText(run.target);
    const copy::OutputKind kind = run.request.kind;
    (kind == copy::OutputKind::DBUpdate ? rbDBCommit
     : kind == copy::OutputKind::Insert ? rbInsert
                                        : rbCSV)
        ->setChecked(true);
    // OutputLinesWanted then answers false unless the user ticks the box again.
    chkMemoFlag->setChecked(false);
    FSilent = run.request.silent;
    FGinkoMove = run.request.ginkoMove;
    FVerify = run.request.verify;
    FCancel = false;
    lblRunEnd->clear();
    for (int i = 0; i < clbTableList1->count(); ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        // Rows beyond the end of run.ticked are unticked. With five rows and the flags true,
        // false, true, rows 0 and 2 are ticked and rows 1, 3 and 4 are not.
        clbTableList1->item(i)->setCheckState(index < run.ticked.size() && run.ticked[index] ? Qt::Checked
                                                                                             : Qt::Unchecked);
    }
    show();
    // Paints at once instead of waiting for the event loop, which may not get a turn before the
    // run begins.
    repaint();
}
