#pragma once
// The update wizard: the main window of automatic update mode.  It shows
// the database the configuration file names, lets the user pick another
// one, and on "更新開始" runs the automatic update (steps::AutoUpdate) on the
// hidden maintenance window's operations, then shows the log.  The console's
// path fields show the paths the wizard derived; the wizard passes them to
// the operation itself.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TPathEdit;
class TfrmMain;

class TfrmAuto : public QWidget {
    Q_OBJECT
public:
    // `main` is the hidden maintenance window, already created with its
    // layout flag set; the creation handler fills its path fields.
    explicit TfrmAuto(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmAuto() override;

    QLabel* Label1;
    TPathEdit* dxFilePath;
    QLabel* lblDatabase;
    QPlainTextEdit* Memo1;
    QPushButton* btnUpdate;
    QPushButton* btnCancel;

    // The configuration file of the layout in force.
    QString ConfigFile() const { return FConfigFile; }

public slots:
    void dxFilePathButtonClick();
    void btnUpdateClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void Message(const QString& text, bool warning = false);

    // Shows the paths in the console's fields and the internal-setting label.
    void ShowPaths();

    TfrmMain& FMain;
    QString FConfigFile;
    QString FScriptConnection;  // the database as the scripts reach it
    QString FUpdateList;        // the update list beside the program
    bool FShownOnce = false;
};
