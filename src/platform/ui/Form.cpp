/*
 * Keeps a dialog's result in modalResult_ and turns window events into the FormShow and
 * FormKeyPress hooks. Each form filters the events of the whole application, which lets the key
 * hook run before the focused widget handles the key. Both hooks run inside guarded(), so an
 * exception in them does not travel into Qt's event loop.
 */
#include "Form.h"

#include "Accessibility.h"
#include "Messages.h"

#include <QApplication>
#include <QKeyEvent>

namespace platform {

Form::Form(QWidget* parent) : QDialog(parent)
{
    qApp->installEventFilter(this);
}

Form::~Form()
{
    qApp->removeEventFilter(this);
}

int Form::ShowModal()
{
    modalResult_ = 0;
    exec();
    return modalResult_;
}

void Form::setModalResult(int result)
{
    modalResult_ = result;
    if (result != 0 && isVisible())
        QDialog::done(result);
}

void Form::done(int result)
{
    // A result set earlier wins. Otherwise Qt's Rejected, which is 0, becomes 2, because 0 here
    // means that no result was given.
    if (modalResult_ == 0)
        modalResult_ = result == QDialog::Accepted ? 1 : result == QDialog::Rejected ? 2 : result;
    QDialog::done(result);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!named_) {
        named_ = true;
        nameForScreenReaders(this);
    }
    guarded([this] { FormShow(); });
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only keys for controls of this window, once (the focused widget's own event).
        if (widget->window() == this && widget == QApplication::focusWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool accepted = key->isAccepted();
            // Cleared first so that an accepted event afterwards can only mean the hook swallowed
            // the key; the old flag is then restored for normal handling.
            key->ignore();
            bool swallowed = false;
            guarded([&] {
                FormKeyPress(key);
                swallowed = key->isAccepted();
            });
            key->setAccepted(accepted);
            if (swallowed)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace platform
