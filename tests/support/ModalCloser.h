#pragma once
// Closes every modal window that opens while it lives (the processing log
// after a step, a dialog of the window under test), recording the object
// names in order, so a test never waits on a modal loop.

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalCloser {
public:
    ModalCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            closed_ << modal->objectName();
            if (onShown_) onShown_(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Accepted);
            else
                modal->close();
        });
        timer_.start();
    }
    // Called with each modal window just before it is closed.
    void onShown(std::function<void(QWidget*)> f) { onShown_ = std::move(f); }
    const QStringList& closed() const { return closed_; }

private:
    QTimer timer_;
    QStringList closed_;
    std::function<void(QWidget*)> onShown_;
};
