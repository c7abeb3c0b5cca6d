#pragma once
// Names a screen reader can say. A window's labels are tied to the fields they caption
// (the field then takes the label's text as its name), and an interactive widget left
// without a name takes its tool tip, its placeholder, the title of the group or of the
// tab page it sits in (a tab widget: its tabs). Form does both when a window is first
// shown.

#include <QStringList>

class QWidget;

namespace platform {

// Ties every label of the window that captions no field yet to the field after it in its
// layout (beside it in a row, else below it in a grid); then names what is still nameless.
void nameForScreenReaders(QWidget* window);

// The interactive widgets of the window (those that take focus) that a screen reader
// would announce without a name, by object name (or class name): empty when every one
// has a name.
QStringList namelessWidgets(QWidget* window);

} // namespace platform
