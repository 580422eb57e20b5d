#pragma once
// The progress window of the update-script run: a title, a bar and a count
// line "n unit ／ total unit".  Its user creates it for one run, drives it
// and releases it.

#include "core/log/busyindicator.h"

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

class TfrmProgressBar : public QWidget, public corelog::ProgressIndicator {
    Q_OBJECT
public:
    explicit TfrmProgressBar(QWidget* parent = nullptr);
    ~TfrmProgressBar() override;

    void SetMaxCount(int count);            // nothing is repainted
    void SetUnitText(const QString& text);  // nothing is repainted
    void SetTitle(const QString& text);     // shows it and repaints at once
    // Bar position += 10, count line shows n, takes the focus, repaints.
    void StepTo(int n) override;

    // "n unit ／ total unit" when total > 0, else "n unit".
    static QString CountLine(int n, int total, const QString& unit);

    QFrame* Panel1;
    QLabel* lblTitle;
    QProgressBar* dxfpbProgress;
    QLabel* lbl_NINZU;

protected:
    // Count line for 1 and the stored title; the bar is left as it is.
    void showEvent(QShowEvent* event) override;

private:
    int FMaxCount = 0;
    QString FTitle;
    QString FUnitText = QStringLiteral("人");
};
