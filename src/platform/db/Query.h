#pragma once
// A dataset filled by a SQL statement on a named database. The statement is a list of
// lines with named parameters; changing the text keeps the values of parameters whose
// names remain. Field names are reported as the original server reported them:
// unquoted names in upper case, quoted aliases as written.

#include "DataSet.h"
#include "Param.h"
#include "SqlRunner.h"
#include "SqlText.h"

#include <QSqlQuery>
#include <QStringList>

namespace platform {

class Query : public DataSet
{
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    Query(const QString& databaseName, QObject* parent);
    ~Query() override;

    const QStringList& sql() const { return sql_; }
    void setSql(const QStringList& lines);
    void setSql(const QString& text) { setSql(QStringList{text}); }
    void addSql(const QString& line);
    void clearSql() { setSql(QStringList{}); }
    QString sqlText() const { return sql_.join(u'\n'); }

    Params& params() { return params_; }
    const Params& params() const { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }

    // Runs a statement that returns no rows.
    void execSql();
    int rowsAffected() const { return rowsAffected_; }

    // The name the original server would report for a column PostgreSQL names so.
    static QString reportedName(const QString& name);
    static FieldType fieldTypeOf(int metaTypeId);

protected:
    void loadData(QVector<FieldDef>& defs, std::vector<QVector<QVariant>>& rows) override;
    void dataClosed() override;

private:
    void execute();

    QStringList sql_;
    ParsedSql parsed_;
    Params params_;
    PreparedStatement prepared_;
    int rowsAffected_ = -1;
};

} // namespace platform
