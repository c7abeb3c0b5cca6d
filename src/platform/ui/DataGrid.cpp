#include "DataGrid.h"

#include "GridModel.h"
#include "MaskEdit.h"
#include "Messages.h"
#include "core/EditMask.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <cmath>

namespace platform {

// --- header with bands ----------------------------------------------------------------

class BandedHeader : public QHeaderView
{
public:
    explicit BandedHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    bool showsBands() const { return grid_->bandHeadersVisible() && !grid_->bands().isEmpty(); }
    int rowHeight() const { return fontMetrics().height() + 8; }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(rowHeight() * (showsBands() ? 2 : 1));
        return s;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const QRect cell = showsBands() ? rect.adjusted(0, rowHeight(), 0, 0) : rect;
        const GridColumn& col = grid_->column(logicalIndex);
        painter->save();
        painter->fillRect(cell, col.headerColor ? *col.headerColor : palette().button().color());
        painter->setPen(palette().mid().color());
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
        painter->setPen(palette().buttonText().color());
        painter->drawText(cell.adjusted(3, 0, -3, 0), int(col.headerAlignment), col.caption);
        painter->restore();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QHeaderView::paintEvent(event);
        if (!showsBands())
            return;
        QPainter painter(viewport());
        const QList<GridBand>& bands = grid_->bands();
        for (int b = 0; b < bands.size(); ++b) {
            int left = INT_MAX, right = INT_MIN;
            for (int c = 0; c < grid_->columnCount(); ++c) {
                if (grid_->column(c).band != b || isSectionHidden(c))
                    continue;
                const int x = sectionViewportPosition(c);
                left = std::min(left, x);
                right = std::max(right, x + sectionSize(c));
            }
            if (left > right)
                continue;
            const QRect rect(left, 0, right - left, rowHeight());
            painter.fillRect(rect, palette().button().color());
            painter.setPen(palette().mid().color());
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(palette().buttonText().color());
            painter.drawText(rect, Qt::AlignCenter, bands[b].caption);
        }
    }

private:
    DataGrid* grid_;
};

// --- footer ---------------------------------------------------------------------------

class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid* grid) : QWidget(grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        QHeaderView* header = grid_->horizontalHeader();
        for (auto it = grid_->summaries_.begin(); it != grid_->summaries_.end(); ++it) {
            const int c = it.key();
            if (header->isSectionHidden(c))
                continue;
            const QRect cell(header->sectionViewportPosition(c) + grid_->viewport()->x(), 0, header->sectionSize(c), height());
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, grid_->footerText(c));
        }
    }

private:
    DataGrid* grid_;
};

// --- cells: drawing and editors ------------------------------------------------------

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        const CellStyle style = grid_->cellStyle(index.row(), index.column(), selected);
        painter->fillRect(opt.rect, style.background);
        opt.state &= ~QStyle::State_Selected; // our own colours stand for the selection
        opt.backgroundBrush = Qt::NoBrush;
        opt.font = style.font;
        opt.palette.setColor(QPalette::Text, style.text);
        opt.palette.setColor(QPalette::HighlightedText, style.text);
        if (grid_->column(index.column()).editor == EditorKind::CheckBox) {
            opt.displayAlignment = Qt::AlignCenter;
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        }
        QStyle* s = opt.widget ? opt.widget->style() : QApplication::style();
        s->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }

    // A tick is drawn in the middle of its cell: a click anywhere in the cell turns it, not
    // only on the place the style would put an indicator (the cell's left edge).
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (grid_->column(index.column()).editor != EditorKind::CheckBox)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
            return QStyledItemDelegate::editorEvent(event, model, option, index); // Space, as any tick
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        if (type != QEvent::MouseButtonRelease)
            return true;
        const QVariant value = index.data(Qt::CheckStateRole);
        if (!value.isValid())
            return false;
        const auto state = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        return model->setData(index, state, Qt::CheckStateRole);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = makeEditor(parent, option, index);
        grid_->openEditor_ = editor;
        return editor;
    }

    QWidget* makeEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
    {
        const GridColumn& col = grid_->column(index.column());
        switch (grid_->editorKind(index.row(), index.column())) {
        case EditorKind::Button: {
            auto* e = new MaskEdit(parent);
            e->setUpperCase(col.upperCase);
            QAction* search = e->addAction(grid_->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                           QLineEdit::TrailingPosition);
            search->setObjectName(QStringLiteral("searchButton"));
            search->setToolTip(col.buttonHint);
            e->setToolTip(col.buttonHint);
            const QPersistentModelIndex cell(index);
            const QPointer<MaskEdit> editor(e);
            connect(search, &QAction::triggered, grid_, [grid = grid_, editor, cell] {
                if (editor && cell.isValid())
                    grid->buttonClicked(editor, cell.row(), cell.column());
            });
            return e;
        }
        case EditorKind::Mask: {
            auto* e = new MaskEdit(parent);
            e->setEditMask(col.mask);
            e->setUpperCase(col.upperCase);
            return e;
        }
        case EditorKind::Integer: {
            auto* e = new QLineEdit(parent);
            e->setValidator(new QIntValidator(e));
            return e;
        }
        case EditorKind::CheckBox:
            return nullptr;
        case EditorKind::Currency:
        case EditorKind::Text:
        default: {
            auto* e = new MaskEdit(parent);
            e->setUpperCase(col.upperCase);
            return e;
        }
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant value = index.data(Qt::EditRole);
        const GridColumn& col = grid_->column(index.column());
        if (auto* mask = qobject_cast<MaskEdit*>(editor)) {
            if (col.editor == EditorKind::Currency && !value.isNull())
                mask->setStoredText(formatFloat(QStringLiteral("0.") + QString(col.decimals, u'#'), value.toDouble()));
            else
                mask->setStoredText(Field::variantToString(value));
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(value.isNull() ? QString() : QString::number(std::llround(value.toDouble())));
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const GridColumn& col = grid_->column(index.column());
        QString text;
        if (auto* mask = qobject_cast<MaskEdit*>(editor))
            text = mask->storedText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            text = line->text();
        if (text.trimmed().isEmpty()) {
            model->setData(index, QVariant(), Qt::EditRole);
            return;
        }
        if (col.editor == EditorKind::Currency || col.editor == EditorKind::Integer) {
            double number = 0;
            if (!tryStrToFloat(text, number)) {
                guarded([&] { throw EConvertError(QStringLiteral("'%1' não é um número válido").arg(text)); });
                grid_->editRefused_ = true; // the focus stays on the cell
                return;
            }
            const double factor = std::pow(10.0, col.editor == EditorKind::Integer ? 0 : col.decimals);
            model->setData(index, std::round(number * factor) / factor, Qt::EditRole);
            return;
        }
        model->setData(index, text, Qt::EditRole);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (auto* line = qobject_cast<QLineEdit*>(object); line && keepsWholeTextSelected(line, event))
            return true;
        // Esc where the window closes on Esc: the typed value is kept (the window's exit
        // decides what is saved) and the key goes on to the window's short-cut at once,
        // instead of the editor taking it to revert its text.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            grid_->windowClosesOnEscape()) {
            auto* editor = qobject_cast<QWidget*>(object);
            if (grid_->commitsOnEscape()) {
                grid_->editRefused_ = false;
                Q_EMIT const_cast<GridDelegate*>(this)->commitData(editor);
                if (grid_->editRefused_) {
                    // A value refused (and told) keeps its editor: the window stays, and
                    // the Esc that follows does not revert the editor either.
                    grid_->editRefused_ = false;
                    swallowEscape_ = true;
                    event->accept();
                    return true;
                }
            }
            Q_EMIT const_cast<GridDelegate*>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
            return false;
        }
        if (event->type() == QEvent::KeyPress && swallowEscape_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            swallowEscape_ = false;
            return true;
        }
        // Enter in a cell editor keeps the value and moves on, like Tab.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                Q_EMIT const_cast<GridDelegate*>(this)->commitData(editor);
                Q_EMIT const_cast<GridDelegate*>(this)->closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Every cell editor is a line edit, and every one starts with its whole text selected,
    // however it opened (a click on the current cell, Enter or Tab arriving, F2, a key
    // typed on the cell), so the first key typed replaces the cell's value instead of
    // mixing with it. It stays so until the user types into it: a click inside an editor
    // still untouched (one that Enter opened, or a second click on a cell a moment later)
    // selects the whole text again instead of placing the caret. Once a key went in,
    // clicks place the caret as usual. A double click always takes the whole text (not
    // the group of digits between two literals of a mask). This is the one place that
    // rule lives: the editors themselves select nothing on their own.
    static constexpr const char* kTyped = "gridEditorTyped";

    static bool marksTyping(const QKeyEvent* key)
    {
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Return: // these leave the editor (or keep it, refused, on what was typed)
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
            return false;
        default:
            return true;
        }
    }

    // True when the event was handled here.
    static bool keepsWholeTextSelected(QLineEdit* line, QEvent* event)
    {
        const bool typed = line->property(kTyped).toBool();
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!typed && marksTyping(static_cast<QKeyEvent*>(event)))
                line->setProperty(kTyped, true);
            return false;
        case QEvent::InputMethod:
            line->setProperty(kTyped, true);
            return false;
        case QEvent::FocusIn:
            if (typed)
                return false;
            // The edit's own handling may move the caret (a mask puts it on its first
            // blank when the focus came by Tab): it runs first, then the text is selected.
            static_cast<QObject*>(line)->event(event);
            line->selectAll();
            return true;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            if (typed) {
                static_cast<QObject*>(line)->event(event);
                line->selectAll();
                return true;
            }
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (typed || (mouse->button() != Qt::LeftButton && !(mouse->buttons() & Qt::LeftButton)))
                return false;
            // Taken here whole (press, drag and release), so nothing places the caret.
            if (!line->hasFocus())
                line->setFocus(Qt::MouseFocusReason);
            line->selectAll();
            return true;
        }
        default:
            return false;
        }
    }

    DataGrid* grid_;
    mutable bool swallowEscape_ = false;
};

// --- the grid -------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    model_ = new GridModel(this);
    setModel(model_);
    setHorizontalHeader(new BandedHeader(this));
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    contentFont = QFont(QStringLiteral("Verdana"), 8);
    footer_ = new GridFooter(this);
    footer_->hide();
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSet(DataSet* dataSet)
{
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    model_->setDataSet(dataSet);
    if (dataSet) {
        connect(dataSet, &DataSet::currentRowChanged, this, [this] { syncFromDataSet(); });
        connect(dataSet, &DataSet::reset, this, [this] {
            refreshColumns();
            syncFromDataSet();
            footer_->update();
        });
        // After rows come or go the view's current row is the dataset's again.
        connect(dataSet, &DataSet::rowRemoved, this, [this] { syncFromDataSet(); });
        connect(dataSet, &DataSet::rowInserted, this, [this] { syncFromDataSet(); });
        connect(dataSet, &DataSet::rowChanged, footer_, qOverload<>(&QWidget::update));
        connect(dataSet, &DataSet::rowInserted, footer_, qOverload<>(&QWidget::update));
        connect(dataSet, &DataSet::rowRemoved, footer_, qOverload<>(&QWidget::update));
    }
    refreshColumns();
    syncFromDataSet();
}

GridColumn& DataGrid::addColumn(const GridColumn& column)
{
    columns_.append(column);
    model_->columnsChanged();
    refreshColumns();
    return columns_.last();
}

void DataGrid::clearColumns()
{
    columns_.clear();
    summaries_.clear();
    model_->columnsChanged();
}

GridColumn* DataGrid::columnByName(const QString& name)
{
    for (GridColumn& c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

GridColumn* DataGrid::columnByField(const QString& fieldName)
{
    for (GridColumn& c : columns_)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

int DataGrid::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name || columns_[i].fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DataGrid::refreshColumns()
{
    for (int c = 0; c < columns_.size(); ++c)
        setColumnHidden(c, !columns_[c].visible);
    measureColumns();
    applyWidths();
    keepCurrentFocusable();
    horizontalHeader()->updateGeometry();
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

void DataGrid::addBand(const GridBand& band)
{
    bands_.append(band);
    updateGeometries();
}

void DataGrid::setBandHeadersVisible(bool on)
{
    bandHeadersVisible_ = on;
    updateGeometries();
}

void DataGrid::setFitColumnsToContents(bool on)
{
    fitToContents_ = on;
    refreshColumns();
}

void DataGrid::setColumnsFitWidth(bool on)
{
    fitWidth_ = on;
    refreshColumns();
}

int DataGrid::contentWidth(int column) const
{
    const GridColumn& col = columns_[column];
    // Text is drawn inside the style's margins, and the grid line takes a pixel.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    // The header draws its caption 3 pixels in from each side of its frame.
    int width = horizontalHeader()->fontMetrics().horizontalAdvance(col.caption) + 8;
    if (col.editor == EditorKind::CheckBox)
        return std::max(width, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + margin);
    if (col.editor == EditorKind::Mask && !col.mask.isEmpty()) {
        // A whole value of the mask, as it shows while typed and once stored.
        const QString whole = EditMask(col.mask).format(QString(col.mask.size(), u'0'));
        width = std::max(width, QFontMetrics(contentFont).horizontalAdvance(whole) + margin);
    }
    if (!dataSet_ || !dataSet_->active())
        return width;
    const int rows = std::min(model_->rowCount(), 1000);
    QFont font;
    std::optional<QFontMetrics> metrics;
    for (int r = 0; r < rows; ++r) {
        const QString text = model_->displayText(r, column);
        if (text.isEmpty())
            continue;
        // The font the cell is drawn with (the custom-draw hook may change it).
        const QFont cellFont = cellStyle(r, column, false).font;
        if (!metrics || cellFont != font) {
            font = cellFont;
            metrics.emplace(font);
        }
        width = std::max(width, metrics->horizontalAdvance(text) + margin);
    }
    return width;
}

void DataGrid::measureColumns()
{
    naturalWidths_.fill(0, columns_.size());
    for (int c = 0; c < columns_.size(); ++c)
        naturalWidths_[c] = fitToContents_ ? std::max(columns_[c].width, contentWidth(c)) : columns_[c].width;
    if (!fitToContents_ || !bandHeadersVisible_ || bands_.isEmpty())
        return;
    // A band's caption fits over its visible columns: the last one takes what is missing.
    const QFontMetrics header = horizontalHeader()->fontMetrics();
    for (int b = 0; b < bands_.size(); ++b) {
        int total = 0, last = -1;
        for (int c = 0; c < columns_.size(); ++c)
            if (columns_[c].band == b && columns_[c].visible) {
                total += naturalWidths_[c];
                last = c;
            }
        const int needed = header.horizontalAdvance(bands_[b].caption) + 8;
        if (last >= 0 && total < needed)
            naturalWidths_[last] += needed - total;
    }
}

void DataGrid::applyWidths()
{
    QVector<int> widths = naturalWidths_;
    if (fitWidth_) {
        int total = 0;
        for (int c = 0; c < columns_.size(); ++c) {
            if (!columns_[c].visible)
                continue;
            if (widths[c] <= 0)
                widths[c] = horizontalHeader()->defaultSectionSize();
            total += widths[c];
        }
        const int room = viewport()->width() - total;
        if (room < 0)
            shrinkToFit(widths, -room);
        if (room > 0 && total > 0) {
            int given = 0, last = -1;
            for (int c = 0; c < columns_.size(); ++c) {
                if (!columns_[c].visible)
                    continue;
                const int share = static_cast<int>(static_cast<qint64>(room) * widths[c] / total);
                widths[c] += share;
                given += share;
                last = c;
            }
            widths[last] += room - given; // the rounding's leftover
        }
    }
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].visible && widths[c] > 0)
            setColumnWidth(c, widths[c]);
}

void DataGrid::shrinkToFit(QVector<int>& widths, int excess) const
{
    // What each shrinking column can give: its width above its caption's.
    QVector<int> spare(columns_.size(), 0);
    int total = 0;
    for (int c = 0; c < columns_.size(); ++c) {
        if (!columns_[c].visible || !columns_[c].shrinks)
            continue;
        const int least = horizontalHeader()->fontMetrics().horizontalAdvance(columns_[c].caption) + 8;
        spare[c] = std::max(0, widths[c] - least);
        total += spare[c];
    }
    if (total == 0)
        return;
    // Each gives in proportion to what it can give; the rounding's leftover comes from the
    // first that still has some to give.
    int left = std::min(excess, total);
    const int taken = left;
    for (int c = 0; c < columns_.size(); ++c) {
        const int share = static_cast<int>(static_cast<qint64>(taken) * spare[c] / total);
        widths[c] -= share;
        spare[c] -= share;
        left -= share;
    }
    for (int c = 0; c < columns_.size() && left > 0; ++c) {
        const int more = std::min(left, spare[c]);
        widths[c] -= more;
        left -= more;
    }
}

void DataGrid::setFooterSummary(int column, SummaryKind kind, const QString& format)
{
    summaries_.insert(column, Summary{kind, format});
    footer_->setVisible(true);
    updateGeometries();
}

QString DataGrid::footerText(int column) const
{
    const auto it = summaries_.find(column);
    if (it == summaries_.end() || !dataSet_ || !dataSet_->active())
        return {};
    double value = 0;
    if (it->kind == SummaryKind::Count) {
        value = dataSet_->recordCount();
    } else {
        const int f = model_->fieldOf(column);
        for (int r = 0; f >= 0 && r < dataSet_->recordCount(); ++r)
            value += dataSet_->rowValue(r, f).toDouble();
    }
    return formatFloat(it->format, value);
}

CellStyle DataGrid::cellStyle(int row, int column, bool selected) const
{
    CellStyle style;
    style.font = contentFont;
    style.selected = selected;
    style.background = row % 2 == 0 ? evenRowColor : oddRowColor;
    if (column >= 0 && column < columns_.size() && columns_[column].contentColor)
        style.background = *columns_[column].contentColor;
    style.text = palette().color(QPalette::Text);
    if (selected) {
        style.background = selectionColor ? *selectionColor : palette().color(QPalette::Highlight);
        style.text = palette().color(QPalette::HighlightedText);
    }
    if (onCustomDrawCell)
        onCustomDrawCell(row, column, style);
    return style;
}

EditorKind DataGrid::editorKind(int row, int column) const
{
    const GridColumn& col = columns_[column];
    return col.editorForRow ? col.editorForRow(row) : col.editor;
}

void DataGrid::buttonClicked(QWidget* editor, int row, int column)
{
    // The typed text is kept first; the editor is closed so that it cannot write its
    // text over what the click hook puts into the row.
    commitData(editor);
    if (editRefused_) {
        editRefused_ = false;
        return;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (const auto& click = columns_[column].onButtonClick)
        guarded([&] { click(row); });
}

int DataGrid::focusedColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void DataGrid::setFocusedColumn(int column)
{
    const int row = currentIndex().isValid() ? currentIndex().row() : (dataSet_ ? dataSet_->recNo() - 1 : 0);
    setCurrentIndex(model_->index(std::max(row, 0), column));
}

void DataGrid::setFocusedCell(int row, int column)
{
    setCurrentIndex(model_->index(row, column));
}

bool DataGrid::windowClosesOnEscape() const
{
    const QKeySequence escape(Qt::Key_Escape);
    for (const QAction* action : window()->actions())
        if (action->isEnabled() && action->shortcuts().contains(escape))
            return true;
    return false;
}

bool DataGrid::focusable(int column) const
{
    return column >= 0 && column < columns_.size() && columns_[column].visible && columns_[column].focusing;
}

int DataGrid::nearestFocusable(int column) const
{
    // To the right first (where typing goes on), then to the left.
    QHeaderView* header = horizontalHeader();
    const int visual = header->visualIndex(column);
    for (int v = visual + 1; v < columns_.size(); ++v)
        if (focusable(header->logicalIndex(v)))
            return header->logicalIndex(v);
    for (int v = visual - 1; v >= 0; --v)
        if (focusable(header->logicalIndex(v)))
            return header->logicalIndex(v);
    return -1;
}

void DataGrid::keepCurrentFocusable()
{
    // The current cell is always one that takes the focus, so a key typed next reaches a
    // cell that can take it; a grid without any such column keeps its current cell.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || focusable(current.column()) || keepingFocusable_)
        return;
    const int column = nearestFocusable(current.column());
    if (column < 0)
        return;
    keepingFocusable_ = true;
    setCurrentIndex(model_->index(current.row(), column));
    keepingFocusable_ = false;
}

int DataGrid::previousFocusable(int row, int column, int* previousRow) const
{
    QHeaderView* header = horizontalHeader();
    for (int visual = header->visualIndex(column) - 1; visual >= 0; --visual) {
        const int c = header->logicalIndex(visual);
        if (focusable(c)) {
            *previousRow = row;
            return c;
        }
    }
    // On to the last focusable cell of the row before.
    *previousRow = row - 1;
    for (int visual = columns_.size() - 1; visual >= 0; --visual) {
        const int c = header->logicalIndex(visual);
        if (focusable(c))
            return c;
    }
    return -1;
}

int DataGrid::nextFocusable(int row, int column, int* nextRow) const
{
    QHeaderView* header = horizontalHeader();
    const int first = column < 0 ? 0 : header->visualIndex(column) + 1;
    for (int visual = first; visual < columns_.size(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (columns_[c].visible && columns_[c].focusing) {
            *nextRow = row;
            return c;
        }
    }
    // On to the first focusable cell of the next row.
    *nextRow = row + 1;
    for (int visual = 0; visual < columns_.size(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (columns_[c].visible && columns_[c].focusing)
            return c;
    }
    return -1;
}

bool DataGrid::postEditor()
{
    // (Not state(): a click's release leaves it NoState with the editor it opened.)
    if (!openEditor_ || !openEditor_->isVisible())
        return true;
    QWidget* editor = openEditor_;
    commitData(editor);
    if (editRefused_) {
        editRefused_ = false;
        return false;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DataGrid::focusNextCell()
{
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    const int column = nextFocusable(row, current.isValid() ? current.column() : -1, &row);
    if (column < 0 || row >= model_->rowCount())
        return;
    setCurrentIndex(model_->index(row, column));
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (action == MoveNext) {
        int row = current.isValid() ? current.row() : 0;
        const int column = nextFocusable(row, current.isValid() ? current.column() : -1, &row);
        if (column >= 0 && row < model_->rowCount())
            return model_->index(row, column);
        return current;
    }
    if (action == MovePrevious) {
        if (!current.isValid())
            return current;
        int row = current.row();
        const int column = previousFocusable(row, current.column(), &row);
        if (column >= 0 && row >= 0)
            return model_->index(row, column);
        return current;
    }
    // Left, Right, Home, End and the vertical moves never land on a cell that does not
    // take the focus: they go to the nearest one in their direction, or stay.
    const QModelIndex target = QTableView::moveCursor(action, modifiers);
    if (!target.isValid() || focusable(target.column()) || !current.isValid())
        return target;
    const int step = (action == MoveLeft || action == MoveHome) ? -1 : (action == MoveRight || action == MoveEnd) ? 1 : 0;
    if (step == 0)
        return focusable(current.column()) ? model_->index(target.row(), current.column()) : target;
    QHeaderView* header = horizontalHeader();
    const int from = header->visualIndex(target.column());
    if (action == MoveLeft || action == MoveRight) {
        // On past the cells that do not take the focus, in the direction of the move.
        for (int v = from; v >= 0 && v < columns_.size(); v += step)
            if (focusable(header->logicalIndex(v)))
                return model_->index(target.row(), header->logicalIndex(v));
        return current;
    }
    // Home and End: the first (last) cell that takes the focus, never past the current one.
    const int until = header->visualIndex(current.column());
    for (int v = from; v != until; v -= step)
        if (focusable(header->logicalIndex(v)))
            return model_->index(target.row(), header->logicalIndex(v));
    return current;
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        if (moveCursor(MoveNext, Qt::NoModifier) == currentIndex())
            postAtTheEnd();
        else
            focusNextCell();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::postAtTheEnd()
{
    // Enter past the last cell: the row being typed is posted, as moving to another row
    // would post it, so the last count is kept like every other.
    if (dataSet_ && dataSet_->active() &&
        (dataSet_->state() == DataSetState::Edit || dataSet_->state() == DataSetState::Insert))
        guarded([&] { dataSet_->post(); });
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && !columns_[index.column()].focusing && trigger != CurrentChanged)
        return false;
    // A click on the current cell opens its editor at once. Qt would wait a double-click
    // interval first, and keys typed meanwhile would be dropped or reach an editor that
    // opened on the old value with the caret at its end.
    if (trigger == SelectedClicked)
        trigger = EditKeyPressed;
    return QTableView::edit(index, trigger, event);
}

void DataGrid::commitData(QWidget* editor)
{
    // Showing a message about the value takes the focus from the editor, which commits
    // it again: one commit at a time.
    if (committing_)
        return;
    committing_ = true;
    editRefused_ = false;
    QTableView::commitData(editor);
    committing_ = false;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A refused value keeps the focus on its cell: Enter or Tab does not move on.
    const bool movesOn = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (editRefused_ && movesOn)
        hint = QAbstractItemDelegate::NoHint;
    // Past the last cell there is nowhere to go: the editor closes with its value instead
    // of opening again on the same cell, and the row is posted.
    const bool atTheEnd = hint == QAbstractItemDelegate::EditNextItem && moveCursor(MoveNext, Qt::NoModifier) == currentIndex();
    if (atTheEnd)
        hint = QAbstractItemDelegate::NoHint;
    editRefused_ = false;
    QTableView::closeEditor(editor, hint);
    if (atTheEnd)
        postAtTheEnd();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Committing the previous cell's editor may have put the focus back on a refused
    // value's cell: that move has set the dataset's row already.
    if (currentIndex() != current)
        return;
    if (syncing_ || !dataSet_ || !current.isValid() || model_->changing())
        return;
    if (current.row() != previous.row() && dataSet_->active() && dataSet_->recNo() != current.row() + 1) {
        syncing_ = true;
        guarded([&] { dataSet_->setRecNo(current.row() + 1); });
        syncing_ = false;
        // The dataset refused to leave its row (a post that stopped): the grid stays on
        // that row too, so what is typed next goes where the dataset is.
        if (dataSet_->active() && !dataSet_->isEmpty() && dataSet_->recNo() != current.row() + 1) {
            syncFromDataSet();
            return;
        }
    }
    // A click on a cell that does not take the focus, or a row whose columns changed on
    // arriving (or a post on leaving its row that moved the current cell), puts the
    // current cell on the nearest one that does.
    keepCurrentFocusable();
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    // A click on a cell that does not take the focus moved the current cell to one that
    // does: that one is also the highlighted one, where the keys typed next go.
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::syncFromDataSet()
{
    if (syncing_ || !dataSet_ || !dataSet_->active() || dataSet_->isEmpty())
        return;
    const int row = dataSet_->recNo() - 1;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0) {
        int ignored = 0;
        column = nextFocusable(row, -1, &ignored);
        if (column < 0)
            column = 0;
    }
    if (currentIndex().row() == row && currentIndex().column() == column)
        return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, column));
    syncing_ = false;
}

void DataGrid::beginUpdate()
{
    if (updateCount_++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
        footer_->update();
    }
}

void DataGrid::layoutFooter()
{
    if (!footer_)
        return; // still being constructed
    const int height = footer_->isVisible() ? fontMetrics().height() + 8 : 0;
    setViewportMargins(0, horizontalHeader()->sizeHint().height(), 0, height);
    const QRect vp = viewport()->geometry();
    footer_->setGeometry(frameWidth(), vp.bottom() + 1 + (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0),
                         width() - 2 * frameWidth(), height);
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (layingOut_)
        return;
    layingOut_ = true;
    layoutFooter();
    layingOut_ = false;
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    layoutFooter();
}

bool DataGrid::viewportEvent(QEvent* event)
{
    // The room to spare changes with the view's size and its scroll bars.
    if (event->type() == QEvent::Resize && fitWidth_)
        applyWidths();
    return QTableView::viewportEvent(event);
}

} // namespace platform
