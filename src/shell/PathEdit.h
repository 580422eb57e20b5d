#pragma once
// A path field: one line of text with a button at its right end.  The
// button's click is the owner's to handle (usually a file pick).  A path too
// long for the field shows its end, the file name, behind "…" while the
// field is not being edited; its tool tip is the whole path.  The text is
// always the whole path.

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

    // What the field shows: the text, or its end behind "…" when the field
    // has no focus and the text does not fit.
    QString ShownText() const;

signals:
    void ButtonClick(TPathEdit* sender);

private:
    QLineEdit* edit_;
    QToolButton* button_;
};
