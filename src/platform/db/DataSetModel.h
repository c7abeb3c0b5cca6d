#pragma once
// A table model over a dataset, for the grids: one row per dataset row, one column per
// field. Display text comes from the field (masks and formats applied), edits go
// through the dataset (the row becomes current and is put into edit).

#include <QAbstractTableModel>
#include <QPointer>

namespace platform {

class DataSet;

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);

    DataSet* dataSet() const { return dataSet_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QPointer<DataSet> dataSet_;
    int columns_ = 0;
};

} // namespace platform
