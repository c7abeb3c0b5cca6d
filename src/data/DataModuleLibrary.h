#pragma once
// The module's non-visual container: the database "Data_Base" every query of the module
// runs on, the language dispatcher that DBSync sets and the grid layer's localizer.

#include "core/LanguageDispatcher.h"
#include "db/Database.h"

#include <QObject>
#include <QStringList>
#include <exception>
#include <memory>

class QTranslator;

class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    platform::Database* Database1;
    platform::LanguageDispatcher siLangDispatcher_Main;

    // The error of the creation step (a translation file that cannot be read), if any.
    std::exception_ptr creationError() const { return creationError_; }

    // Makes the company the session's current company.
    void SetEmpresa(double empresa);

    // The translation file of the grid layer's texts, beside the host executable.
    static QString translationFilePath();
    // The parameter list a new data module starts with (used only by a connection the
    // module opens itself, before DBSync replaces it).
    static QStringList designTimeParams();

    // The session set-up of a connection the module opens itself: the application role,
    // the national settings and the company of the parameter "DEFAULT COMPANY" (1 when
    // absent). Also used by the label threads for their own connections.
    static void Database1AfterConnect(platform::Database& db);

private:
    void DataModuleCreate();

    std::unique_ptr<QTranslator> qtTranslator_;
    std::exception_ptr creationError_;
};
