#include "DataModuleLibrary.h"

#include "DatabaseRoutines.h"
#include "ModuleSettings.h"
#include "core/FormatSettings.h"
#include "core/TextLocalizer.h"
#include "db/Query.h"
#include "db/SqlRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

using platform::Query;

TDataModule_Library::TDataModule_Library(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1 = new platform::Database(data::kDataBase, this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setParams(designTimeParams());
    Database1->afterConnect = [](platform::Database& db) { Database1AfterConnect(db); };
    // A translation file that cannot be read leaves the localizer off; the data module
    // exists anyway and its creator reports the error (this layer shows no windows).
    try {
        DataModuleCreate();
    } catch (...) {
        creationError_ = std::current_exception();
    }
}

TDataModule_Library::~TDataModule_Library()
{
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
    // Database1 is a child: destroying it lets go of an adopted handle without closing it.
}

QStringList TDataModule_Library::designTimeParams()
{
    const QString host = qEnvironmentVariable("PGHOST");
    const QString port = qEnvironmentVariable("PGPORT");
    return {QStringLiteral("SERVER NAME=") + host + (port.isEmpty() ? QString() : u':' + port),
            QStringLiteral("USER NAME=") + qEnvironmentVariable("PGUSER"),
            QStringLiteral("NET PROTOCOL=TNS"), QStringLiteral("OPEN MODE=READ/WRITE"),
            QStringLiteral("SQLQRYMODE=SERVER"), QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
            QStringLiteral("LANGDRIVER=BLLT1PT0"), QStringLiteral("ENABLE BCD=FALSE"),
            QStringLiteral("ENABLE INTEGERS=FALSE"), QStringLiteral("MAX ROWS=-1"), QStringLiteral("ROWSET SIZE=20"),
            QStringLiteral("BATCH COUNT=200"), QStringLiteral("BLOBS TO CACHE=6144"), QStringLiteral("BLOB SIZE=8192"),
            QStringLiteral("LIST SYNONYMS=NONE"), QStringLiteral("DEFAULT COMPANY=1")};
}

QString TDataModule_Library::translationFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::DataModuleCreate()
{
    // Qt's own texts (standard buttons "Sim", "Não", "Cancelar") in Brazilian Portuguese.
    if (QCoreApplication::instance()) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            qtTranslator_ = std::move(translator);
        }
    }
    const QString path = translationFilePath();
    if (!QFileInfo::exists(path))
        return; // the grids keep their built-in texts
    platform::TextLocalizer::instance().load(path, 1);
}

void TDataModule_Library::Database1AfterConnect(platform::Database& db)
{
    // The role's name is an identifier, so it is checked and quoted rather than bound.
    platform::SqlRunner::execDirect(db, QStringLiteral("SET ROLE \"%1\"").arg(data::ModuleSettings::databaseRole()));

    Query nls(db.databaseName(), nullptr);
    nls.setSql(QStringLiteral("SELECT TAVRO.SET_NLS_PARAMETERS()"));
    nls.execSql();

    double empresa = 1;
    if (!platform::tryStrToFloat(db.paramValue(QStringLiteral("DEFAULT COMPANY")), empresa))
        empresa = 1;
    Query set(db.databaseName(), nullptr);
    set.setSql(QStringLiteral("SELECT TAVRO.PKG_TAVRO_SET_EMPRESA(:empresa)"));
    set.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    set.execSql();
}

void TDataModule_Library::SetEmpresa(double empresa)
{
    Query set(data::kDataBase, nullptr);
    set.setSql(QStringLiteral("SELECT TAVRO.PKG_TAVRO_SET_EMPRESA(:empresa)"));
    set.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    set.execSql();
}
