#pragma once
// Drives modal windows in tests. A watcher polls QApplication::activeModalWidget(), hands
// the first window that matches to `drive` and closes it afterwards if it is still open.
// A test never hangs on it: when a modal window is open after the time limit (the
// expected window never came, or driving it is stuck in another modal window), the
// watcher records a test failure and closes every modal window it finds, so the call
// that showed them returns. Keep the watcher alive until that call has returned.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace testsupport {

class [[nodiscard]] ModalWatcher
{
public:
    static constexpr int kTimeoutMs = 20000;

    ModalWatcher(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> drive, int timeoutMs = kTimeoutMs)
        : match_(std::move(match)), drive_(std::move(drive))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
        QObject::connect(&deadline_, &QTimer::timeout, [this] { expire(); });
        poll_.start(20);
        deadline_.start(timeoutMs);
    }
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    // A matching window was shown and driven.
    bool seen() const { return seen_; }
    // A modal window was still open at the time limit and was closed.
    bool timedOut() const { return timedOut_; }

    // Ends a modal window: a dialog is rejected (it may refuse a close), anything else closed.
    static void end(QWidget* window)
    {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

private:
    void poll()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !match_(window))
            return;
        poll_.stop();
        seen_ = true;
        const QPointer<QWidget> guard(window);
        drive_(window);
        if (guard && guard->isVisible())
            end(guard); // never leave a modal window behind
        if (!timedOut_)
            deadline_.stop();
    }
    void expire()
    {
        deadline_.setInterval(100); // from now on, end whatever modal window shows
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        if (!timedOut_)
            QTest::qFail(qPrintable(QStringLiteral("modal window '%1' still open at the time limit; closed")
                                        .arg(window->objectName())),
                         __FILE__, __LINE__);
        timedOut_ = true;
        end(window);
    }

    std::function<bool(QWidget*)> match_;
    std::function<void(QWidget*)> drive_;
    QTimer poll_;
    QTimer deadline_;
    bool seen_ = false;
    bool timedOut_ = false;
};

// Drives the first modal window of class W.
template <typename W>
ModalWatcher whenModal(std::function<void(W&)> drive, int timeoutMs = ModalWatcher::kTimeoutMs)
{
    return ModalWatcher([](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                        [drive](QWidget* w) { drive(*static_cast<W*>(w)); }, timeoutMs);
}

} // namespace testsupport
