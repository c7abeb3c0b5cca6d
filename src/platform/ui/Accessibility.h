#pragma once
// Names a screen reader can say. A window's labels are tied to the fields they caption
// (the field then takes the label's text as its name), and an interactive widget left
// without a name takes its tool tip, its placeholder, the title of the group or of the
// tab page it sits in (a tab widget: its tabs). Form does both when a window is first
// shown.

#include <QStringList>

class QLabel;
class QWidget;

namespace platform {

// Marks a label as the value of the caption before it in its layout (a read-only header
// text): such a value takes its caption's text as its name.
void markCaptionedValue(QLabel* value);

// Ties a caption to its value: the caption's buddy when the value takes focus, else the
// value is named after the caption.
void tieCaption(QLabel* caption, QWidget* value);

// Ties every label of the window that captions no field yet to the field after it in its
// layout (beside it in a row, else below it in a grid), or names the value label after it
// (markCaptionedValue); then names what is still nameless. A combo box is always named
// after its caption: otherwise it is announced by its current value.
void nameForScreenReaders(QWidget* window);

// Captions of the window tied to nothing: a label before a field that is not its buddy,
// or before a value label whose name does not hold the caption's text, and value labels
// without a name; by their text (or object name).
QStringList untiedCaptions(QWidget* window);

// The interactive widgets of the window (those that take focus) that a screen reader
// would announce without a name, by object name (or class name): empty when every one
// has a name.
QStringList namelessWidgets(QWidget* window);

} // namespace platform
