#pragma once
// A dataset over rows the program already holds (a computed table for a report or a
// grid): no database behind it, read-only.

#include "DataSet.h"

namespace platform {

class RowsDataSet : public DataSet
{
public:
    explicit RowsDataSet(QObject* parent = nullptr) : DataSet(parent) {}
    // The columns and rows the next open() shows.
    void setRows(QVector<FieldDef> defs, std::vector<QVector<QVariant>> rows)
    {
        defs_ = std::move(defs);
        rows_ = std::move(rows);
    }

protected:
    void loadData(QVector<FieldDef>& defs, std::vector<QVector<QVariant>>& rows) override
    {
        defs = defs_;
        rows = rows_;
    }

private:
    QVector<FieldDef> defs_;
    std::vector<QVector<QVariant>> rows_;
};

} // namespace platform
