#pragma once
// A path field: one line of text with a button at its right end.  The
// button's click is the owner's to handle (usually a file pick).

#include <QWidget>

class QLineEdit;
class QToolButton;

class TPathEdit : public QWidget {
    Q_OBJECT
public:
    explicit TPathEdit(const QString& objectName, const QString& text, QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }

signals:
    void ButtonClick(TPathEdit* sender);

private:
    QLineEdit* edit_;
    QToolButton* button_;
};
