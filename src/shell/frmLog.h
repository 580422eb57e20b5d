#pragma once
// The processing log: every step writes time-stamped, coloured entries into
// it while it is hidden; callers show it modally when a run is over.  Each
// close saves the whole text to "corvel_ansa.Log" in the current folder.

#include "core/log/logfile.h"
#include "core/log/processlog.h"

#include <QColor>
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

class TfrmLogForm : public QDialog, public corelog::ProcessLog {
    Q_OBJECT
public:
    explicit TfrmLogForm(QWidget* parent = nullptr);
    ~TfrmLogForm() override;

    // Entries: one line each, appended at the end, time stamp first.
    void WriteError(const QString& text) override;  // red, "[YYYY/MM/DD hh:mm:ss] - " always
    void WriteInfo(const QString& text) override;   // blue, regional separators
    void WriteText(const QString& text) override;   // black, regional separators
    void ClearLog() override;

    // Every way of closing (OK, close box, Escape, reject/accept/done)
    // comes through here: saves the log file, then closes.  A failing save
    // is reported in an error box; the window closes all the same.
    void done(int result) override;

    static constexpr const char* LogFileName = corelog::kLogFileName;

    QFrame* Panel1;
    QLabel* Label1;
    QTextEdit* rchLog;
    QFrame* Panel2;
    QPushButton* btnOK;
    QPushButton* btnSave;  // the log into a file of the user's choosing
    QPushButton* btnCopy;  // the log onto the clipboard

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AppendLine(const QString& line, const QColor& colour);
    void SaveLogFile();
    void btnOKClick();
    void btnSaveClick();
    void btnCopyClick();
};
