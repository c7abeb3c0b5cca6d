#include "Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace platform {

namespace {

bool interactive(const QWidget* w)
{
    return w->focusPolicy() != Qt::NoFocus && !qobject_cast<const QLabel*>(w) && !w->isWindow();
}

// The widget of a layout item, looking into a nested layout for its first widget.
QWidget* widgetOf(QLayoutItem* item)
{
    if (!item)
        return nullptr;
    if (QWidget* w = item->widget())
        return w;
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget* w = widgetOf(inner->itemAt(i)))
                return w;
    return nullptr;
}

constexpr char kValueProperty[] = "tavroCaptionedValue";

bool isCaptionedValue(const QWidget* w)
{
    return w && w->property(kValueProperty).toBool();
}

QString captionText(const QLabel* label)
{
    QString text = label->text().remove(u'&').trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// The value label a caption stands before: the next item of its row, or in a grid the
// cell to its right.
QLabel* captionedValue(QLabel* label)
{
    QWidget* parent = label->parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    const int index = layout ? layout->indexOf(label) : -1;
    if (index < 0)
        return nullptr;
    QWidget* next = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        next = widgetOf(grid->itemAtPosition(row, column + columns));
    } else {
        next = widgetOf(layout->itemAt(index + 1));
    }
    auto* value = qobject_cast<QLabel*>(next);
    return isCaptionedValue(value) ? value : nullptr;
}

// The field a label captions: the next item of its row, or in a grid the cell to its
// right, else the one below.
QWidget* captionedField(QLabel* label)
{
    QWidget* parent = label->parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return nullptr;
    const int index = layout->indexOf(label);
    if (index < 0)
        return nullptr;
    QWidget* field = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        field = widgetOf(grid->itemAtPosition(row, column + columns));
        if (!field || qobject_cast<QLabel*>(field))
            field = widgetOf(grid->itemAtPosition(row + rows, column));
    } else {
        field = widgetOf(layout->itemAt(index + 1));
    }
    if (!field || qobject_cast<QLabel*>(field))
        return nullptr;
    // A composite field (a grid around its view) is announced through its focused part.
    if (!interactive(field)) {
        if (QWidget* proxy = field->focusProxy())
            return proxy;
        for (QWidget* child : field->findChildren<QWidget*>())
            if (interactive(child))
                return child;
        return nullptr;
    }
    return field;
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name).trimmed() : w->accessibleName().trimmed();
}

// The tabs of a tab widget, or the title of the tab page a widget is on.
QString tabTitle(const QWidget* w)
{
    if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i).remove(u'&').trimmed();
        return titles.join(QStringLiteral(" / "));
    }
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (const QWidget* stack = p->parentWidget())
            if (const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
                if (const int i = tabs->indexOf(const_cast<QWidget*>(p)); i >= 0)
                    return tabs->tabText(i).remove(u'&').trimmed();
    return {};
}

QString groupTitle(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* box = qobject_cast<const QGroupBox*>(p))
            if (!box->title().trimmed().isEmpty())
                return box->title().remove(u'&').trimmed();
    return {};
}

// A name for a widget no label captions.
QString fallbackName(QWidget* w)
{
    if (!w->toolTip().trimmed().isEmpty())
        return w->toolTip().trimmed();
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit() && !combo->lineEdit()->placeholderText().isEmpty())
        return combo->lineEdit()->placeholderText();
    const QString group = groupTitle(w);
    return group.isEmpty() ? tabTitle(w) : group;
}

} // namespace

void markCaptionedValue(QLabel* value)
{
    value->setProperty(kValueProperty, true);
}

void tieCaption(QLabel* caption, QWidget* value)
{
    if (interactive(value)) {
        caption->setBuddy(value);
        // Some widgets (item views) do not take their buddy's text as their name, and a
        // combo box would be announced by its current value.
        if (accessibleName(value).isEmpty() || qobject_cast<QComboBox*>(value))
            value->setAccessibleName(captionText(caption));
    } else {
        value->setAccessibleName(captionText(caption));
    }
}

void nameForScreenReaders(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() || label->text().trimmed().isEmpty() || isCaptionedValue(label))
            continue;
        if (QWidget* field = captionedField(label))
            tieCaption(label, field);
        else if (QLabel* value = captionedValue(label); value && value->accessibleName().isEmpty())
            tieCaption(label, value);
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!interactive(w) || w->window() != window || !accessibleName(w).isEmpty())
            continue;
        const QString name = fallbackName(w);
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}

QStringList untiedCaptions(QWidget* window)
{
    QStringList untied;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window)
            continue;
        if (isCaptionedValue(label)) { // shown empty until its data is read, named all along
            if (label->accessibleName().trimmed().isEmpty())
                untied << (label->objectName().isEmpty() ? label->text() : label->objectName());
            continue;
        }
        if (label->text().trimmed().isEmpty())
            continue;
        if (QWidget* field = captionedField(label); field && label->buddy() != field)
            untied << captionText(label);
        else if (QLabel* value = captionedValue(label); value && !value->accessibleName().contains(captionText(label)))
            untied << captionText(label);
    }
    return untied;
}

QStringList namelessWidgets(QWidget* window)
{
    QStringList nameless;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!interactive(w) || w->window() != window || !accessibleName(w).isEmpty())
            continue;
        // Parts of a named whole are announced with it.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) || qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        nameless << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return nameless;
}

} // namespace platform
