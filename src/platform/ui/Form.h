#pragma once
// The base of every window of the module: a dialog with a modal result, ShowModal,
// creation and show steps, key preview (the window sees each key before the focused
// control) and actions with short-cut keys valid anywhere in the window. On its first
// show its widgets get names a screen reader can say (Accessibility.h).

#include <QDialog>

class QKeyEvent;

namespace platform {

class Form : public QDialog
{
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Shows the window modally; returns its modal result.
    int ShowModal();
    int modalResult() const { return modalResult_; }
    // A non-zero result ends a modal window with that result.
    void setModalResult(int result);
    // The normal close: close handlers run.
    void Close() { close(); }

    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }

protected:
    // Called before the focused control gets a key (with key preview on). Accept the
    // event to swallow the key.
    virtual void FormKeyPress(QKeyEvent* event) { Q_UNUSED(event); }
    // Called each time the window is shown.
    virtual void FormShow() {}

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    bool keyPreview_ = false;
    int modalResult_ = 0;
    bool named_ = false; // labels tied and nameless widgets named (on the first show)
};

} // namespace platform
