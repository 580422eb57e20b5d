#pragma once
// The script run's message dialog: an image, a summary line, OK, and the
// detail text below.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMessage(QWidget* parent = nullptr);

    QLabel* imgError;
    QLabel* imgWarning;
    QLabel* imgInformation;
    QLabel* stxSummaryMsg;
    QPushButton* btnOK;
    QLabel* lblDetailMsg;
    QPlainTextEdit* memDetailMsg;
};

// Shows the dialog modally for a message number and a detail text; true
// when it closed with modal result 3 (the OK button gives 2).
bool ShowMessageDialog(int number, const QString& detail);
