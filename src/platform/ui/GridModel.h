#pragma once
// The model behind a DataGrid: one row per dataset row, one column per grid column
// (mapped to its field by name). Check-box columns expose a check state and write their
// checked/unchecked values and post at once; other edits go through the dataset's edit
// buffer like a typed value.

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace platform {

class DataGrid;
class DataSet;

class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(DataGrid* grid);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return dataSet_; }
    // The dataset field of a grid column, -1 when the dataset has none of that name.
    int fieldOf(int column) const;
    void columnsChanged();
    // True while rows are being inserted, removed or reset: views must not call back
    // into the dataset then.
    bool changing() const { return changing_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The text a cell shows (check-box cells: their stored value).
    QString displayText(int row, int column) const;
    bool isChecked(int row, int column) const;

private:
    void remapFields();

    DataGrid* grid_;
    QPointer<DataSet> dataSet_;
    QVector<int> fields_;
    int columns_ = 0;
    bool changing_ = false;
};

} // namespace platform
