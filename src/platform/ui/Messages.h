#pragma once
// The one function that shows message boxes (warnings, errors, information, Yes/No
// confirmations) with standard buttons, and the application's exception handling:
// every event handler runs through guarded(), so a silent abort ends the action with no
// message and any other error goes to the installed handler. Tests install a responder
// that reads each message and answers it.

#include <QString>
#include <exception>
#include <functional>

namespace platform {

enum class MsgType { Warning, Error, Information, Confirmation };
enum MsgButtons { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8, mbYesNo = mbYes | mbNo, mbOKCancel = mbOK | mbCancel };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

int messageDlg(const QString& text, MsgType type, int buttons = mbOK);

using MessageResponder = std::function<int(const QString& text, MsgType type, int buttons)>;
// Answers every message instead of showing it (tests). An empty responder shows them again.
void setMessageResponder(MessageResponder responder);

class Exception;
using ExceptionHandler = std::function<void(const Exception& error)>;
// The application's handler for errors that escape event handlers. Without one, a plain
// error box shows the message.
void setExceptionHandler(ExceptionHandler handler);
const ExceptionHandler& exceptionHandler();

// Hands an escaped error to the handler; EAbort is dropped silently.
void handleException(std::exception_ptr error) noexcept;

// Runs an event handler so that no exception leaves it.
template <typename F>
void guarded(F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        handleException(std::current_exception());
    }
}

} // namespace platform
