/*
 * Translates the dataset's before and after signals into the begin and end calls Qt requires
 * around a change of a model's shape. No rows are copied: counts and cell values are read from the
 * dataset on request, and only the column count is cached, refreshed on reset. Edits go to the
 * dataset through setData, which emits nothing itself; views learn of changed cells from the
 * rowChanged handler.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "../core/Exceptions.h"

namespace platform {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), dataSet_(dataSet)
{
    // The dataset must not be null here; the later null checks cover its destruction while the
    // model lives on.
    columns_ = dataSet->active() ? dataSet->fieldCount() : 0;
    connect(dataSet, &DataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataSet, &DataSet::reset, this, [this] {
        // Updated before endResetModel, because views query the new shape as soon as the reset
        // ends.
        columns_ = dataSet_ && dataSet_->active() ? dataSet_->fieldCount() : 0;
        endResetModel();
    });
    connect(dataSet, &DataSet::aboutToInsertRow, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataSet, &DataSet::aboutToRemoveRow, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        // With no columns the right-hand index would be column -1, which is invalid.
        if (row >= 0 && row < rowCount() && columns_ > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columns_ - 1));
    });
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !dataSet_ || !dataSet_->active())
        return 0;
    return dataSet_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : columns_;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !dataSet_ || index.column() >= columns_ || index.row() >= rowCount())
        return {};
    const QVariant value = dataSet_->rowValue(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return dataSet_->field(index.column()).displayTextOf(value);
    case Qt::EditRole:
        return value;
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && dataSet_ && section >= 0 && section < columns_)
        return dataSet_->field(section).displayLabel();
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (dataSet_ && index.column() < columns_ && !dataSet_->field(index.column()).readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !dataSet_ || index.column() >= columns_)
        return false;
    // Record numbers start at 1, so row 4 is record 5. The move precedes edit() because setValue
    // takes no row.
    if (dataSet_->recNo() != index.row() + 1)
        dataSet_->setRecNo(index.row() + 1);
    dataSet_->edit();
    dataSet_->field(index.column()).setValue(value);
    return true;
}

} // namespace platform
