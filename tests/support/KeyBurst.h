#pragma once
// Keys as a keyboard-wedge barcode scanner sends them: every character, then Enter, go to
// the window and from there to whichever widget has the focus at that moment, one after
// the other, with no turn of the event loop in between (the scanner is faster than the
// window's deferred work).

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// Keys typed into the window as a person types them: each goes to whichever widget has
// the focus when it arrives.
inline void typeKeys(QWidget* anyWidgetOfTheWindow, const QString& text)
{
    QWindow* window = anyWidgetOfTheWindow->window()->windowHandle();
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

inline void pressKey(QWidget* anyWidgetOfTheWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(anyWidgetOfTheWindow->window()->windowHandle(), key, modifiers);
}

inline void scannerBurst(QWidget* anyWidgetOfTheWindow, const QString& text)
{
    typeKeys(anyWidgetOfTheWindow, text);
    pressKey(anyWidgetOfTheWindow, Qt::Key_Return);
}

// Ctrl+V of `text` into the widget that has the focus.
inline void pasteIntoFocus(QWidget* anyWidgetOfTheWindow, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(anyWidgetOfTheWindow->window()->windowHandle(), Qt::Key_V, Qt::ControlModifier);
}

} // namespace testsupport
