/*
 * Presents a dataset to Qt's views as a table and writes their edits back. setDataSet() ties the
 * dataset's signals to the begin/end calls Qt requires around each structural change, and
 * remapFields() rebuilds the column-to-field table that reads and writes look up through
 * fieldOf(). Row and cell values are not cached; they are read from the dataset on demand.
 * setData() moves the dataset to the edited row, writes through its edit buffer and tells the grid
 * when the edit failed.
 */
#include "GridModel.h"

#include "DataGrid.h"
#include "Messages.h"
#include "core/FormatSettings.h"
#include "db/DataSet.h"

namespace platform {

namespace {
// Compares loosely, because a stored value and a configured check value may differ in type: the
// number 1 and the text "1.0" both convert to 1 and match. If either side is not numeric, both are
// compared as text. Null matches only null.
bool sameStored(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString() == b.toString();
}

// Two stored values of one field: null only equals null.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}
} // namespace

GridModel::GridModel(DataGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

void GridModel::setDataSet(DataSet* dataSet)
{
    beginResetModel();
    // Without this the previous dataset would go on driving the begin/end calls of a model that no
    // longer shows it.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::aboutToReset, this, [this] {
            // Set before beginResetModel() and cleared only after endResetModel(), because views
            // react inside both calls and may ask changing() there. The insert and remove pairs
            // below keep the same order.
            changing_ = true;
            beginResetModel();
        });
        connect(dataSet, &DataSet::reset, this, [this] {
            // The fields may be different after a reset, so the map must be ready before
            // endResetModel() makes the views read again.
            remapFields();
            endResetModel();
            changing_ = false;
        });
        connect(dataSet, &DataSet::aboutToInsertRow, this, [this](int row) {
            changing_ = true;
            beginInsertRows({}, row, row);
        });
        connect(dataSet, &DataSet::rowInserted, this, [this](int) {
            endInsertRows();
            changing_ = false;
        });
        connect(dataSet, &DataSet::aboutToRemoveRow, this, [this](int row) {
            changing_ = true;
            beginRemoveRows({}, row, row);
        });
        connect(dataSet, &DataSet::rowRemoved, this, [this](int) {
            endRemoveRows();
            changing_ = false;
        });
        connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
            // A row outside the current range, or a grid without columns, has no valid index to
            // report, so the signal is dropped.
            if (row >= 0 && row < rowCount() && columns_ > 0)
                Q_EMIT dataChanged(index(row, 0), index(row, columns_ - 1));
        });
    }
    remapFields();
    endResetModel();
}

// Must run after the grid's column set changes: columns_ and fields_ are copies taken from the
// grid and would otherwise describe the old columns.
void GridModel::columnsChanged()
{
    beginResetModel();
    remapFields();
    endResetModel();
}

// Must be called between the begin and end of a model reset, since it changes the column count.
// Without an active dataset the columns still count, so headers stay visible, but each one maps to
// -1. A column whose field name is not found also keeps -1 and shows empty cells.
void GridModel::remapFields()
{
    columns_ = grid_->columnCount();
    fields_.fill(-1, columns_);
    if (!dataSet_ || !dataSet_->active())
        return;
    for (int c = 0; c < columns_; ++c)
        if (Field* f = dataSet_->findField(grid_->column(c).fieldName))
            fields_[c] = f->index();
}

int GridModel::fieldOf(int column) const
{
    return column >= 0 && column < fields_.size() ? fields_[column] : -1;
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !dataSet_ || !dataSet_->active())
        return 0;
    return dataSet_->recordCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

// The column's own format is a fallback: it applies only when the field has neither a display
// format nor an edit mask and the value is not null. Dates go through the date formatter and
// anything convertible to a number through the numeric one. Text that is not a number falls
// through to the field's own display text.
QString GridModel::displayText(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || !dataSet_)
        return {};
    const QVariant value = dataSet_->rowValue(row, f);
    const GridColumn& col = grid_->column(column);
    const Field& field = dataSet_->field(f);
    if (!col.displayFormat.isEmpty() && field.displayFormat().isEmpty() && field.editMask().isEmpty() && !value.isNull()) {
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return formatDateTime(col.displayFormat, Field::variantToDateTime(value));
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return formatFloat(col.displayFormat, number);
    }
    return field.displayTextOf(value);
}

bool GridModel::isChecked(int row, int column) const
{
    const int f = fieldOf(column);
    return f >= 0 && dataSet_ && sameStored(dataSet_->rowValue(row, f), grid_->column(column).checkedValue);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is 0 without an active dataset, so getting past this check also guarantees that
    // dataSet_ can be used below.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_)
        return {};
    const GridColumn& col = grid_->column(index.column());
    const bool checkBox = col.editor == EditorKind::CheckBox;
    switch (role) {
    case Qt::DisplayRole:
        // A check-box cell gives no text, otherwise its stored value would be drawn beside the
        // box; the state comes from CheckStateRole.
        return checkBox ? QVariant() : QVariant(displayText(index.row(), index.column()));
    case Qt::EditRole: {
        const int f = fieldOf(index.column());
        return f >= 0 ? dataSet_->rowValue(index.row(), f) : QVariant();
    }
    case Qt::CheckStateRole:
        if (checkBox)
            return isChecked(index.row(), index.column()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.alignment);
    case Qt::ToolTipRole:
        // A column that may be cut shows its whole text when the mouse rests on it.
        return col.shrinks ? QVariant(displayText(index.row(), index.column())) : QVariant();
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
        return {};
    const GridColumn& col = grid_->column(section);
    switch (role) {
    case Qt::DisplayRole:
        return col.caption;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.headerAlignment);
    case Qt::BackgroundRole:
        return col.headerColor ? QVariant(*col.headerColor) : QVariant();
    default:
        return {};
    }
}

// A cell is writable only if its column allows editing, maps to a field, and that field is not
// read-only. Check boxes become checkable rather than editable, so a click toggles them and no
// text editor opens.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= columns_)
        return Qt::NoItemFlags;
    const GridColumn& col = grid_->column(index.column());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int f = fieldOf(index.column());
    const bool writable = col.editing && f >= 0 && !dataSet_->field(f).readOnly();
    if (writable && col.editor == EditorKind::CheckBox)
        flags |= Qt::ItemIsUserCheckable;
    else if (writable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !dataSet_ || index.column() >= columns_)
        return false;
    const int f = fieldOf(index.column());
    if (f < 0)
        return false;
    const GridColumn& col = grid_->column(index.column());
    // failed starts as true because guarded() swallows exceptions: if anything inside throws, the
    // lines that clear it are skipped and the refusal is noticed after the call.
    bool written = false, failed = true;
    guarded([&] {
        // Record numbers start at 1 and model rows at 0, so row 4 is record 5. The dataset is
        // moved only when it stands on another record.
        if (dataSet_->recNo() != index.row() + 1)
            dataSet_->setRecNo(index.row() + 1);
        Field& field = dataSet_->field(f);
        if (role == Qt::CheckStateRole && col.editor == EditorKind::CheckBox) {
            const bool checked = value.toInt() == Qt::Checked;
            dataSet_->edit();
            field.setValue(checked ? col.checkedValue : col.uncheckedValue);
            dataSet_->post(); // check boxes post at once
        } else if (role == Qt::EditRole) {
            // Leaving a cell with the value it had (the user only passed through it) is
            // no change: nothing is written and the value is not checked again.
            if (sameValue(field.coerce(value), dataSet_->rowValue(index.row(), f))) {
                written = true;
                failed = false;
                return;
            }
            // Read before field.setValue(), so the grid still has what the cell held before this
            // edit.
            grid_->valueBeforeEdit_ = dataSet_->rowValue(index.row(), f);
            dataSet_->edit();
            field.setValue(value);
        } else {
            // A role this model does not write is not a refusal: the result is false, but
            // editRefused_ stays untouched.
            failed = false;
            return;
        }
        // Set before the hook runs. If the hook throws, the method still returns true, since the
        // value has reached the field, while failed stays true and marks the edit as refused.
        written = true;
        if (grid_->onEditValueChanged)
            grid_->onEditValueChanged(index.column());
        failed = false;
    });
    // A value the dataset or the hook refused keeps the focus on its cell.
    if (failed)
        grid_->editRefused_ = true;
    return written;
}

} // namespace platform
