/*
 * Shows message boxes and deals with errors that escape event handlers. An installed responder
 * replaces the boxes and an installed exception handler replaces the plain error box; both are
 * kept in function-local statics. Errors caught by guarded() arrive in handleException(), which
 * picks the route by exception type and falls back on messageDlg().
 */
#include "Messages.h"

#include "core/Exceptions.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
MessageResponder& responder()
{
    // Created on first use, so it exists even if another static initialiser installs a responder.
    // The returned reference is also what the setter assigns to.
    static MessageResponder r;
    return r;
}

ExceptionHandler& handler()
{
    static ExceptionHandler h;
    return h;
}
} // namespace

void setMessageResponder(MessageResponder r)
{
    responder() = std::move(r);
}

int messageDlg(const QString& text, MsgType type, int buttons)
{
    // The responder's answer is returned as it is, without a check that it matches one of the
    // requested buttons.
    if (responder())
        return responder()(text, type, buttons);
    QMessageBox box(QApplication::activeWindow());
    switch (type) {
    case MsgType::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Aviso"));
        break;
    case MsgType::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Erro"));
        break;
    case MsgType::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Informação"));
        break;
    case MsgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirmação"));
        break;
    }
    box.setText(text);
    QMessageBox::StandardButtons standard;
    if (buttons & mbYes)
        standard |= QMessageBox::Yes;
    if (buttons & mbNo)
        standard |= QMessageBox::No;
    if (buttons & mbOK)
        standard |= QMessageBox::Ok;
    if (buttons & mbCancel)
        standard |= QMessageBox::Cancel;
    box.setStandardButtons(standard);
    // Yes comes before OK as the default: mbYesNo (6) contains mbYes (2), so Enter answers Yes.
    // With neither of them the choice is left to Qt.
    box.setDefaultButton((buttons & mbYes) ? QMessageBox::Yes : (buttons & mbOK) ? QMessageBox::Ok : QMessageBox::NoButton);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    // Any other outcome counts as cancelled, even if no Cancel button was requested.
    default:
        return mrCancel;
    }
}

void setExceptionHandler(ExceptionHandler h)
{
    handler() = std::move(h);
}

const ExceptionHandler& exceptionHandler()
{
    return handler();
}

void handleException(std::exception_ptr error) noexcept
{
    // Two levels are needed: an exception thrown inside a catch clause is not seen by its sibling
    // clauses. Without the outer try, a failing handler would leave this noexcept function and
    // terminate the program.
    try {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
            return;
        } catch (const Exception& e) {
            if (handler())
                handler()(e);
            else
                messageDlg(e.message(), MsgType::Error);
        } catch (const std::exception& e) {
            // Wrapped so that the handler deals with one type only; what() is read in the local
            // 8-bit encoding.
            const Exception wrapped(QString::fromLocal8Bit(e.what()));
            if (handler())
                handler()(wrapped);
            else
                messageDlg(wrapped.message(), MsgType::Error);
        } catch (...) {
            messageDlg(QStringLiteral("Erro desconhecido."), MsgType::Error);
        }
    } catch (...) {
        // The handler itself failed: nothing more can be shown safely.
    }
}

} // namespace platform
