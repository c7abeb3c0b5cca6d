/*
 * Delivers label text as raw print jobs and records how each went. A port name leads to a queue
 * found by name, to the current printer or to a destination resolved with the settings. The
 * current printer is shared by the whole process under a mutex, while the delivery counts belong
 * to each thread. Calls without explicit settings read them again each time, so an edited file
 * counts from the next label.
 */
#include "SaidaImpressora.h"

#include "core/SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace labels {

namespace {
QMutex& printerMutex()
{
    static QMutex mutex;
    return mutex;
}
// Hands out the bare string, so callers must hold printerMutex while they use it.
QString& currentPrinter()
{
    static QString name;
    return name;
}
void setImpressoraAtual(const QString& name)
{
    const QMutexLocker lock(&printerMutex());
    currentPrinter() = name;
}

// The current printer as a destination: its queue, or the default queue.
platform::PrintDestination destinoAtual(const QString& porta)
{
    platform::PrintDestination d;
    d.portName = porta;
    // One copy serves both the test and the target, so a change by another thread cannot slip in
    // between. impressoraAtual locks the mutex itself; calling this with the lock held would
    // deadlock.
    const QString atual = impressoraAtual();
    if (atual.isEmpty()) {
        d.kind = platform::PrintDestination::Kind::DefaultPrinter;
    } else {
        d.kind = platform::PrintDestination::Kind::Queue;
        d.target = atual;
    }
    return d;
}

} // namespace

QString mensagemFalhaPorta(const QString& porta, const platform::Exception& erro)
{
    const auto* envio = dynamic_cast<const platform::EPrintError*>(&erro);
    // An error that is not an EPrintError has no stage and is told as a failure to open.
    switch (envio ? envio->stage() : platform::EPrintError::Stage::Opening) {
    case platform::EPrintError::Stage::Sending:
        return QStringLiteral("A impressora da porta ") + porta + QStringLiteral(" parou de receber os dados !");
    case platform::EPrintError::Stage::Closing:
        return QStringLiteral("Problemas ao fechar a conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    case platform::EPrintError::Stage::Opening:
        break;
    }
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

platform::PrintChannelSettings configuracaoImpressao()
{
    platform::PrintChannelSettings settings;
    // A missing key yields the default; text that is no number reads as 0 and, like a negative
    // value, leaves the default in place.
    const int timeout = platform::settingValue(QStringLiteral("impressao/tempo_limite_ms"), settings.timeoutMs).toInt();
    if (timeout > 0)
        settings.timeoutMs = timeout;
    const int fila = platform::settingValue(QStringLiteral("impressao/tempo_limite_fila_ms"), settings.queueWaitMs).toInt();
    if (fila > 0)
        settings.queueWaitMs = fila;
    // Zero has a meaning here, so it is kept: -5 becomes 0, and only a missing key gives 1500.
    settings.statusTimeoutMs = std::max(0, platform::settingValue(QStringLiteral("impressao/tempo_limite_status_ms"), 1500).toInt());
    // The list of ports comes whole from the last file that has one.
    const QString arquivo = platform::settingsFileWith(QStringLiteral("impressao/portas/size"));
    if (arquivo.isEmpty())
        return settings;
    QSettings ini(arquivo, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("impressao"));
    const int n = ini.beginReadArray(QStringLiteral("portas"));
    for (int i = 0; i < n; ++i) {
        // Qt counts from 0 here but from 1 in the file: index 0 reads portas\1.
        ini.setArrayIndex(i);
        const QString nome = ini.value(QStringLiteral("nome")).toString().trimmed();
        // Keys are stored in upper case; an entry without a name is skipped.
        if (!nome.isEmpty())
            settings.aliases.insert(nome.toUpper(), ini.value(QStringLiteral("destino")).toString().trimmed());
    }
    ini.endArray();
    ini.endGroup();
    return settings;
}

Entregas& entregasDestaThread()
{
    thread_local Entregas entregas;
    return entregas;
}

void registraEntrega(const platform::SendResult& resultado)
{
    Entregas& e = entregasDestaThread();
    ++e.enviadas;
    e.confirmadas += resultado.confirmed ? 1 : 0;
    // A later send without problems does not erase what an earlier one reported.
    if (!resultado.problems.isEmpty())
        e.problemasImpressora = resultado.problems;
}

void registraFalhaEnvio(const QString& motivo)
{
    Entregas& e = entregasDestaThread();
    // The first reason stays until the record is cleared.
    if (e.motivoFalha.isEmpty())
        e.motivoFalha = motivo;
}

QString impressoraAtual()
{
    const QMutexLocker lock(&printerMutex());
    return currentPrinter();
}

void EnviarParaImpressora(const QString& texto, const QString& porta, bool)
{
    // Tested before the settings are read, so a blank label costs no file access.
    if (texto.trimmed().isEmpty())
        return;
    EnviarParaImpressora(texto, porta, configuracaoImpressao());
}

void EnviarParaImpressora(const QString& texto, const QString& porta, const platform::PrintChannelSettings& settings)
{
    if (texto.trimmed().isEmpty())
        return;
    try {
        if (porta.toUpper() == QLatin1String("GENERIC")) {
            // Inside the try, so its failures get the port's message too; unlike the other ports,
            // the text goes out without an added CR LF.
            ImprimirRaw(QStringLiteral("Generic"), texto, settings);
            return;
        }
        const platform::PrintDestination destino =
            porta == QLatin1String("TSPRN") ? destinoAtual(porta) : platform::resolvePrintPort(porta, settings);
        // Counted only once sendRaw returns; a send that throws never reaches enviadas.
        registraEntrega(platform::sendRaw(destino, texto.toUtf8() + QByteArrayLiteral("\r\n"), settings));
    } catch (const platform::Exception& e) {
        qWarning("label not printed: %s", e.what());
        registraFalhaEnvio(e.message());
        // The stage is lost with the original type, so callers can tell it only by the text.
        throw platform::Exception(mensagemFalhaPorta(porta, e));
    }
}

void ImprimirRaw(const QString& fragmento, const QString& texto)
{
    ImprimirRaw(fragmento, texto, configuracaoImpressao());
}

void ImprimirRaw(const QString& fragmento, const QString& texto, const platform::PrintChannelSettings& settings)
{
    const QString wanted = fragmento.toUpper();
    for (const QString& queue : platform::printQueues())
        if (queue.toUpper().contains(wanted)) {
            // Set before sending, so the queue stays current even if the job fails.
            setImpressoraAtual(queue);
            break;
        }
    registraEntrega(platform::sendRaw(destinoAtual(fragmento), texto.toUtf8(), settings));
}

QString pastaArquivosImpressao()
{
    const QString pasta = QDir(QDir::tempPath()).filePath(QStringLiteral("TAVRO-%1").arg(::getuid()));
    const QByteArray caminho = QFile::encodeName(pasta);
    // An existing folder is no error yet; the check below decides whether it may be used.
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST)
        throw platform::Exception(QStringLiteral("Não foi possível criar a pasta de arquivos de impressão %1: %2")
                                      .arg(pasta, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    // lstat looks at a link itself, not at its target. The mask 077 covers group and others: 0700
    // passes, 0750 leaves 050 and is refused.
    if (::lstat(caminho.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw platform::Exception(QStringLiteral("A pasta de arquivos de impressão %1 não é uma pasta só deste usuário; "
                                                 "nenhum arquivo de impressão é gravado nela.")
                                      .arg(pasta));
    return pasta + u'/';
}

} // namespace labels
