// The host launcher: plays the ERP around the checking module. It logs in, leaves the
// connection parameters in the session table, loads the module library, calls DBSync
// with its connection, opens the workspace (modal by default, --modeless for the other
// mode), then calls LibExit and unloads the library.
#include "ConnectionChoice.h"
#include "HostSession.h"
#include "LoginDialog.h"
#include "ModuleLibrary.h"
#include "core/SettingsFiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Tells why the launcher stops; the server's own words, when given, go to the details.
void fail(const QString& message, const QString& details = {})
{
    std::fprintf(stderr, "conferencia-host: %s\n", qPrintable(message));
    if (!details.isEmpty())
        std::fprintf(stderr, "conferencia-host: %s\n", qPrintable(details));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Conferência Física"), message);
        box.setDetailedText(details);
        box.exec();
    }
}

QString defaultLibrary()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    // Beside the launcher, in the build folder, or where the installation puts it.
    for (const QString& candidate : {dir.filePath(QStringLiteral("libconferencia.so")),
                                     dir.filePath(QStringLiteral("../src/module/libconferencia.so")),
                                     dir.filePath(QStringLiteral(TAVRO_MODULE_FROM_BIN "/libconferencia.so"))})
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    return dir.filePath(QStringLiteral("libconferencia.so"));
}

// Saves a picture of the first module window (or message) shown, then closes it, so the
// module can be seen on a machine without a display.
void scheduleScreenshot(const QString& file, bool* saved)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, file, saved] {
        QWidget* target = QApplication::activeModalWidget();
        if (!target) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho"))
                    target = w;
        }
        if (!target)
            return;
        QCoreApplication::processEvents();
        *saved = target->grab().save(file, "PNG");
        timer->stop();
        timer->deleteLater();
        target->close();
        if (QApplication::activeModalWidget() == nullptr)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    timer->start();
}

// Whether the command line asks for the help text or the version (before a "--" that ends
// the options).
bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            return false;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The help text and the version need no window system: printed without a display, then
    // the parser ends the program. Everything else opens windows.
    std::unique_ptr<QCoreApplication> application;
    if (asksForHelp(argc, argv))
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("conferencia-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Abre a Conferência Física de Suprimentos como o ERP faria.\n"
        "\n"
        "Configuração, lida nesta ordem (cada arquivo vale sobre os anteriores):\n"
        "  %1/conferencia.ini  (o da empresa; TAVRO_SYSCONFDIR troca /etc)\n"
        "  conferencia.ini ao lado deste programa\n"
        "  %2/conferencia.ini  (o do usuário; segue XDG_CONFIG_HOME)\n"
        "  TAVRO_CONFIG=arquivo lê só esse arquivo. A porta de etiquetas guardada (PORT.INI)\n"
        "  vem da pasta do usuário, da pasta atual ou da pasta da empresa.\n"
        "Conexão: PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE, PGCONNECT_TIMEOUT e o arquivo de\n"
        "serviços do PostgreSQL; sem nenhum deles, o serviço da empresa ([database] servico, padrão\n"
        "conferencia). A senha vem de ~/.pgpass ou PGPASSWORD; sem ela, quando o servidor pede,\n"
        "uma janela a pergunta (nunca guardada nem registrada; nunca na linha de comando).\n"
        "Registro: QT_LOGGING_RULES ou a seção [log] da configuração.\n"
        "Saída: 0 concluído; 2 sem conexão ou sessão; 3 módulo não carregado; 4 erro do módulo;\n"
        "5 nenhuma tela para a imagem pedida.")
                                         .arg(platform::systemSettingsFolder(), platform::userSettingsFolder()));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Servidor ou pasta do socket (PGHOST)."), QStringLiteral("host"));
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Porta (PGPORT)."), QStringLiteral("port"));
    QCommandLineOption dbOpt(QStringLiteral("dbname"), QStringLiteral("Banco de dados (PGDATABASE)."), QStringLiteral("name"));
    QCommandLineOption userOpt(QStringLiteral("user"),
                               QStringLiteral("Usuário do banco (PGUSER; sem ele, o do serviço ou o usuário do sistema)."),
                               QStringLiteral("user"));
    QCommandLineOption serviceOpt(QStringLiteral("service"),
                                  QStringLiteral("Serviço de conexão do arquivo de serviços do PostgreSQL (PGSERVICE): servidor, "
                                                 "porta, banco, usuário e SSL escritos uma vez; as opções acima, quando dadas, "
                                                 "prevalecem. Sem serviço, servidor, porta nem banco (aqui ou em PGSERVICE, PGHOST, "
                                                 "PGHOSTADDR, PGPORT, PGDATABASE), o serviço da empresa: [database] servico da "
                                                 "configuração, padrão conferencia."),
                                  QStringLiteral("name"));
    QCommandLineOption timeoutOpt(QStringLiteral("connect-timeout"),
                                  QStringLiteral("Segundos que a conexão pode levar (PGCONNECT_TIMEOUT; 0: sem limite)."),
                                  QStringLiteral("seconds"), qEnvironmentVariable("PGCONNECT_TIMEOUT", QStringLiteral("10")));
    QCommandLineOption companyOpt(QStringLiteral("company"), QStringLiteral("Empresa atual."), QStringLiteral("code"), QStringLiteral("1"));
    QCommandLineOption languageOpt(QStringLiteral("language"), QStringLiteral("Idioma: 1 português, 2 espanhol, 3 inglês."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption modelessOpt(QStringLiteral("modeless"), QStringLiteral("Abre a tela sem modo (o ERP continua ativo)."));
    QCommandLineOption screenshotOpt(QStringLiteral("screenshot"), QStringLiteral("Salva uma imagem PNG da tela e a fecha."),
                                     QStringLiteral("file"));
    QCommandLineOption libraryOpt(QStringLiteral("library"), QStringLiteral("Caminho da biblioteca do módulo."),
                                  QStringLiteral("path"), defaultLibrary());
    parser.addOptions({hostOpt, portOpt, dbOpt, userOpt, serviceOpt, timeoutOpt, companyOpt, languageOpt, modelessOpt, screenshotOpt, libraryOpt});
    parser.process(*application); // prints the help and ends here when it was asked for
    if (!qobject_cast<QApplication*>(application.get())) {
        // "-h" or "--help" was the value of another option, not a request for help: this
        // run opens windows after all.
        application.reset();
        application = std::make_unique<QApplication>(argc, argv);
    }

    HostOptions options = chooseConnection({parser.value(serviceOpt), parser.value(hostOpt), parser.value(portOpt),
                                             parser.value(dbOpt), parser.value(userOpt)},
                                            QProcessEnvironment::systemEnvironment(), siteServiceSetting());
    options.connectTimeout = std::max(0, parser.value(timeoutOpt).toInt());
    options.company = parser.value(companyOpt).toInt();
    options.language = parser.value(languageOpt).toInt();
    const bool modeless = parser.isSet(modelessOpt);
    const QString screenshot = parser.value(screenshotOpt);

    HostSession session;
    // A password is asked in a dialog only where a person can answer it.
    PasswordPrompt prompt;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        prompt = askLogin;
    if (!session.login(options, prompt)) {
        fail(session.error(), session.errorDetails());
        return 2;
    }
    if (!session.prepareForModule()) {
        fail(QStringLiteral("Não foi possível preparar a sessão: %1").arg(session.error()));
        return 2;
    }
    ModuleLibrary module;
    if (!module.load(parser.value(libraryOpt))) {
        fail(QStringLiteral("Não foi possível carregar o módulo: %1").arg(module.error()));
        return 3;
    }

    int status = 0;
    bool saved = false;
    try {
        // After a lost connection the module asks for the session anew; a failover's new
        // primary is found by the service's or the command line's host list.
        ConferenciaRenovacao renovacao{CONFERENCIA_RENOVACAO_MARCA, sizeof(ConferenciaRenovacao), &session,
                                       [](void* context) {
                                           auto* s = static_cast<HostSession*>(context);
                                           if (s->renew())
                                               return true;
                                           qWarning("conferencia-host: the session could not be opened again: %s",
                                                    qPrintable(s->error()));
                                           return false;
                                       },
                                       [](void* context) { static_cast<HostSession*>(context)->release(); }};
        module.DBSync(nullptr, &session.connection(), &renovacao);
        if (!screenshot.isEmpty())
            scheduleScreenshot(screenshot, &saved);
        if (!modeless) {
            module.Ex_F_ConferenciaFisicaRedespacho(nullptr, true);
        } else {
            // A small ERP window stays open while the workspace runs without a mode.
            QWidget erp;
            erp.setWindowTitle(QStringLiteral("ERP — host de teste"));
            auto* layout = new QVBoxLayout(&erp);
            layout->addWidget(new QLabel(QStringLiteral("Usuário %1, empresa %2").arg(session.user()).arg(options.company)));
            auto* open = new QPushButton(QStringLiteral("Conferência Física de Suprimentos"));
            auto* quit = new QPushButton(QStringLiteral("Sair"));
            layout->addWidget(open);
            layout->addWidget(quit);
            QObject::connect(open, &QPushButton::clicked, &erp, [&module] {
                try {
                    module.Ex_F_ConferenciaFisicaRedespacho(nullptr, false);
                } catch (const std::exception& e) {
                    fail(QString::fromLocal8Bit(e.what()));
                }
            });
            QObject::connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
            if (screenshot.isEmpty())
                erp.show();
            module.Ex_F_ConferenciaFisicaRedespacho(nullptr, false);
            QCoreApplication::exec();
        }
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
        status = 4;
    }
    module.LibExit();
    module.unload();
    session.logout();
    if (!screenshot.isEmpty() && status == 0) {
        if (!saved) {
            fail(QStringLiteral("nenhuma tela foi mostrada para a imagem %1").arg(screenshot));
            return 5;
        }
        std::printf("%s\n", qPrintable(screenshot));
    }
    return status;
}
