#pragma once
// A call of a server routine by its original name: "TAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"
// calls tavro_mat.gera_conferencia_fisica_oc, "TAVRO.PKG_TAVRO.SET_EMPRESA" calls
// tavro.pkg_tavro_set_empresa. prepare() reads the routine's argument names from the
// server so that parameters can be set by name; arguments are passed by name.

#include "Param.h"

#include <QObject>
#include <QSqlQuery>

namespace platform {

class StoredProc : public QObject
{
    Q_OBJECT
public:
    explicit StoredProc(QObject* parent = nullptr);
    StoredProc(const QString& databaseName, const QString& storedProcName, QObject* parent);

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; unprepare(); }
    const QString& storedProcName() const { return procName_; }
    void setStoredProcName(const QString& name) { procName_ = name; unprepare(); }

    // Reads the arguments; throws EDatabaseError when the routine does not exist.
    void prepare();
    void unprepare() { prepared_ = false; params_.clear(); }
    bool prepared() const { return prepared_; }

    Params& params() { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }

    // Runs the routine (preparing it first when needed). Returns its result, null for
    // a routine that returns nothing.
    QVariant execProc();

    // Splits an original routine name into the schema and the function name.
    static std::pair<QString, QString> serverName(const QString& storedProcName);

private:
    QString databaseName_;
    QString procName_;
    QString callSql_;
    Params params_;
    bool prepared_ = false;
};

} // namespace platform
