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

inline void scannerBurst(QWidget* anyWidgetOfTheWindow, const QString& text)
{
    QWindow* window = anyWidgetOfTheWindow->window()->windowHandle();
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
}

// Ctrl+V of `text` into the widget that has the focus.
inline void pasteIntoFocus(QWidget* anyWidgetOfTheWindow, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(anyWidgetOfTheWindow->window()->windowHandle(), Qt::Key_V, Qt::ControlModifier);
}

} // namespace testsupport
