#pragma once
// The white toolbar strip of the working windows and its flat buttons: a caption with an
// '&' mnemonic, a hint shown as tool tip, a Tag that orders the buttons, a fixed size,
// navy bold text.

#include <QToolButton>
#include <QWidget>

namespace platform {

// A plain panel painted white, as the toolbar frames use.
QWidget* whitePanel(const QString& name, QWidget* parent);

class ToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);
    // Places the visible buttons one after the other from the left, in child order.
    void layoutInOrder();
};

class ToolButton : public QToolButton
{
    Q_OBJECT
public:
    ToolButton(const QString& name, const QString& caption, const QString& hint, int tag, int width, QWidget* parent);
    int tag() const { return property("Tag").toInt(); }
    void setTag(int tag) { setProperty("Tag", tag); }
};

} // namespace platform
