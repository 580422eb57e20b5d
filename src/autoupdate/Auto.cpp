/*
 * Drives one unattended update from a small fixed-size window. The constructor builds the controls
 * and ends in FormCreate, which reads the paths for the layout flag held by the maintenance
 * window, so that flag must be set first. The path field, FScriptConnection and FUpdateList then
 * hold the input of the run, and ShowPaths copies them to the maintenance window after each
 * change. A click on the start button checks the paths, runs steps::AutoUpdate on the maintenance
 * core, shows the log and closes the window.
 */
#include "autoupdate/Auto.h"

#include "console/frm_Main.h"
#include "core/console/maintenance.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/update/autoupdate.h"
#include "core/update/wizardpaths.h"
#include "shell/Chrome.h"
#include "shell/PathEdit.h"
#include "shell/Prompt.h"
#include "shell/frmLog.h"
#include "shell/Guard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Brellic消費税アップデートプログラム");

}  // namespace

TfrmAuto::TfrmAuto(TfrmMain& main, QWidget* parent) : QWidget(parent), FMain(main) {
    setObjectName(QStringLiteral("frmAuto"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(shell::productFont());

    Label1 = new QLabel(QStringLiteral("データベース"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    Label1->setFont(bold);

    // Typing is shut off, so the path changes through the browse button, whose handler also
    // derives FScriptConnection. A typed path would leave the two naming different databases.
    dxFilePath = new TPathEdit(QStringLiteral("dxFilePath"), QString(), this);
    dxFilePath->Edit()->setReadOnly(true);
    dxFilePath->Edit()->setFocusPolicy(Qt::NoFocus);
    dxFilePath->Edit()->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    dxFilePath->Button()->setVisible(false);  // made visible by the creation handler

    lblDatabase = new QLabel(this);
    lblDatabase->setObjectName(QStringLiteral("lblDatabase"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    // This text stays when ReadWizardPaths returns no screenText.
    Memo1->setPlainText(steps::kNoScreenText);

    btnUpdate = new QPushButton(QStringLiteral("更新開始"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    QFont big = font();
    big.setBold(true);
    big.setPixelSize(20);
    btnUpdate->setFont(big);
    btnUpdate->setMinimumHeight(48);
    btnUpdate->setDefault(true);
    btnUpdate->setAutoDefault(true);

    btnCancel = new QPushButton(QStringLiteral("中止"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumHeight(48);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnUpdate, 3);
    buttons->addWidget(btnCancel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(Label1);
    layout->addWidget(dxFilePath);
    layout->addWidget(lblDatabase);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    // Each handler catches what it throws (shell::guarded).
    connect(dxFilePath, &TPathEdit::ButtonClick, this, shell::guarded([this] { dxFilePathButtonClick(); }));
    connect(btnUpdate, &QPushButton::clicked, this, shell::guarded([this] { btnUpdateClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, shell::guarded([this] { btnCancelClick(); }));

    setFixedSize(527, 365);
    shell::centreOnScreen(*this);
    // Must stay last: FormCreate writes to the controls made above and shows its messages before
    // the window itself is on screen.
    FormCreate();
}

TfrmAuto::~TfrmAuto() = default;

void TfrmAuto::Message(const QString& text, bool warning) {
    shell::prompt().messageBox(this, kCaption, text, warning ? shell::Icon::Warning : shell::Icon::Error,
                               shell::Buttons::Ok, shell::Result::Ok);
}

void TfrmAuto::FormCreate() {
    Message(steps::kStartupNotice, true);
    dxFilePath->Button()->setVisible(true);

    const steps::WizardPaths paths = steps::ReadWizardPaths(FMain.LayoutFlag(), platform::programFolder());
    for (const QString& message : paths.messages) Message(message);
    // Nothing here tests whether the file exists; FormShow does that once the window is up.
    FConfigFile = paths.configFile;
    dxFilePath->SetText(paths.databasePath);
    FScriptConnection = paths.scriptConnection;
    FUpdateList = paths.updateList;
    // Copies the path field and both members, so it has to follow their assignment.
    ShowPaths();
    if (paths.screenText) Memo1->setPlainText(paths.screenText->join(u'\n'));
}

void TfrmAuto::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again; the flag keeps the configuration
    // check to the first one.
    if (FShownOnce) return;
    FShownOnce = true;
    // After the window is on screen: the check may close it.
    QTimer::singleShot(0, this, &TfrmAuto::FormShow);
}

void TfrmAuto::FormShow() {
    if (platform::fileExists(FConfigFile)) return;
    Message(steps::MissingConfigMessage(FMain.LayoutFlag()));
    close();
}

void TfrmAuto::dxFilePathButtonClick() {
    const std::optional<QString> chosen = shell::prompt().openFile(this, QString(), QString(), QString());
    if (!chosen) return;
    dxFilePath->SetText(*chosen);
    // Only the script connection depends on the picked file. The configuration file and the update
    // list keep the values from FormCreate.
    FScriptConnection = steps::PickedScriptConnection(*chosen);
    ShowPaths();
}

void TfrmAuto::ShowPaths() {
    FMain.dxbeSourceDB->SetText(dxFilePath->Text());
    FMain.dxbeDataBaseNameScript->SetText(FScriptConnection);
    FMain.dxbeScript->SetText(FUpdateList);
    lblDatabase->setText(QStringLiteral("【内部設定値】") + FScriptConnection);
}

void TfrmAuto::btnCancelClick() { close(); }

void TfrmAuto::btnUpdateClick() {
    const QString path = dxFilePath->Text();

    // An empty result means the run may start. Any other text is shown as an error and the window
    // stays open, so the user can pick another database and try again.
    const QString problem = steps::PrepareAutoUpdate(FMain.LayoutFlag(), FConfigFile, path);
    if (!problem.isEmpty()) {
        Message(problem);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Start-up installs a message pump that processes events, so clicks can arrive during the run;
    // a disabled window cannot start a second one.
    setEnabled(false);

    // The paths go to the operation as they are; the hidden console's fields
    // only show them.
    std::exception_ptr failure;
    try {
        steps::AutoUpdate(FMain.Core(), {path, FScriptConnection, FUpdateList, platform::programFolder()});
    } catch (...) {
        // The exception is held back so that the cursor, the window and the unattended flag are
        // restored on failure too.
        failure = std::current_exception();
    }

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    FMain.SetUnattended(false);
    // Returns when the log is closed, so the user reads it before this window goes away, after a
    // failed run as well.
    FMain.ShowLog();
    close();
    // Thrown last, to reach the shell::guarded wrapper around the click handler.
    if (failure) std::rethrow_exception(failure);
}
