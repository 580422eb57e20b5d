#include "autoupdate/Auto.h"
#include "core/platform/textfile.h"
#include "core/platform/text.h"

#include "console/frm_Main.h"
#include "core/config/EConfigFile.h"
#include "core/config/conffile.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/steps/autoupdate.h"
#include "core/steps/scriptrun_text.h"
#include "shell/PathEdit.h"
#include "shell/Prompt.h"
#include "shell/frmLog.h"
#include "shell/Guard.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmAuto* frmAuto = nullptr;

namespace {

const QString kCaption = QStringLiteral("Brellic消費税アップデートプログラム");
const QString kNotice = QStringLiteral("Brellicが起動していないことを確認し、起動されていれば　　　\r\n「終了」させてから、処理を開始してください。");
const QString kLocalHost = QStringLiteral("127.0.0.1:");

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

}  // namespace

QString TfrmAuto::FolderPart(const QString& path) {
    const qsizetype last = platform::lastDelimiter(path);
    if (last < 0) return {};
    QString folder = path.left(last + 1);
    if (isSeparator(folder.back()) && folder.size() > 1) {
        const QChar before = folder[folder.size() - 2];
        if (!isSeparator(before) && before != u':') folder.chop(1);
    }
    return folder;
}

TfrmAuto::TfrmAuto(TfrmMain& main, QWidget* parent) : QWidget(parent), FMain(main) {
    setObjectName(QStringLiteral("frmAuto"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(12);
    setFont(f);

    Label1 = new QLabel(QStringLiteral("データベース"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    Label1->setFont(bold);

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
    Memo1->setPlainText(QStringLiteral("「画面表示内容.txt」が存在しないため、内容を表示できません。"));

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
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    frmAuto = this;
    FormCreate();
}

TfrmAuto::~TfrmAuto() {
    if (frmAuto == this) frmAuto = nullptr;
}

void TfrmAuto::Message(const QString& text, bool warning) {
    shell::prompt().messageBox(this, kCaption, text, warning ? shell::Icon::Warning : shell::Icon::Error,
                               shell::Buttons::Ok, shell::Result::Ok);
}

void TfrmAuto::FormCreate() {
    Message(kNotice, true);
    dxFilePath->Button()->setVisible(true);

    const QString programFolder = platform::programFolder();
    FConfigFile = config::configFilePath(FMain.LayoutFlag(), programFolder);

    QString fileName, folder, hostPrefix;
    try {
        const QString dbName = config::readDbName(FConfigFile);
        fileName = platform::extractFileName(dbName);
        folder = FolderPart(dbName);
        if (!platform::directoryExists(folder)) {
            const qsizetype colon = dbName.indexOf(u':');
            hostPrefix = dbName.left(colon + 1);
            folder = FolderPart(dbName.mid(colon + 1));
            if (!platform::directoryExists(folder))
                Message(QStringLiteral("登録中のデータベースフォルダ[ ") + folder + QStringLiteral(" ]が存在しません。"));
        }
    } catch (const std::exception& e) {
        // A missing file leaves the values empty and the show handler
        // reports it.  A file that is there but cannot be read is said here,
        // once, with what is wrong with it; the values stay empty all the same.
        if (QFileInfo::exists(FConfigFile)) {
            const auto* bad = dynamic_cast<const config::EConfigFile*>(&e);
            Message(QStringLiteral("設定ファイル[ ") + FConfigFile + QStringLiteral(" ]を読み込めません。\r\n") +
                    (bad ? bad->reason() : QString::fromUtf8(e.what())));
        }
    }

    const QString path = platform::joinPath(folder, fileName);
    dxFilePath->SetText(folder.isEmpty() ? QStringLiteral("/") + fileName : path);
    FScriptConnection = (hostPrefix.isEmpty() ? kLocalHost : hostPrefix) + dxFilePath->Text();
    FUpdateList = platform::joinPath(programFolder, QStringLiteral("差分Orvaneシリーズ.txt"));
    ShowPaths();

    const QString screenText = platform::joinPath(programFolder, QStringLiteral("画面表示内容.txt"));
    if (platform::fileExists(screenText)) {
        QStringList lines;
        try {
            if (platform::loadTextLines(screenText, lines)) Memo1->setPlainText(lines.join(u'\n'));
        } catch (const platform::ECodePage&) {
            // A file that is not Shift-JIS text: the design-time text stays.
        }
    }
}

void TfrmAuto::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FShownOnce) return;
    FShownOnce = true;
    // After the window is on screen: the check may close it.
    QTimer::singleShot(0, this, &TfrmAuto::FormShow);
}

void TfrmAuto::FormShow() {
    if (platform::fileExists(FConfigFile)) return;
    Message(FMain.LayoutFlag() ? QStringLiteral("Brellicが正常にインストールされていません。プログラムを終了します。")
                               : QStringLiteral("差分アップデートが正常に解凍されていません。プログラムを終了します。"));
    close();
}

void TfrmAuto::dxFilePathButtonClick() {
    const std::optional<QString> chosen = shell::prompt().openFile(this, QString(), QString(), QString());
    if (!chosen) return;
    dxFilePath->SetText(*chosen);
    FScriptConnection = kLocalHost + *chosen;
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

    if (!FMain.LayoutFlag()) {
        try {
            config::writeDbName(FConfigFile, platform::trimBlanks(path));
        } catch (const std::exception& e) {
            // The path could not be kept; say so and leave the wizard open.
            Message(QString::fromUtf8(e.what()));
            return;
        }
    }
    if (!platform::directoryExists(FolderPart(path))) {
        Message(QStringLiteral("データベースフォルダが存在しません。"));
        return;
    }
    if (!platform::fileExists(path)) {
        Message(QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。"));
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);

    // The paths go to the operation as they are; the hidden console's fields
    // only show them.
    std::exception_ptr failure;
    try {
        steps::AutoUpdate(FMain.Core(), {path, FScriptConnection, FUpdateList, platform::programFolder()});
    } catch (...) {
        failure = std::current_exception();
    }

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    FMain.SetUnattended(false);
    FMain.ShowLog();
    close();
    if (failure) std::rethrow_exception(failure);
}
