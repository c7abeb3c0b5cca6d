// The print files of field-based layouts on their way to the printer: straight to a port
// (or the current printer), or as a job of a print queue.
#include "GeraEtiquetaTesteira.h"

#include "SaidaImpressora.h"
#include "core/Exceptions.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
QString aspas(const QString& text)
{
    return u'"' + text + u'"';
}
} // namespace

// The result is the error-sound flag, not success: false after a print with no message, otherwise
// whatever the last call of mensagem left in disparaSomErro. mensagem sets that flag before it
// decides whether to show the text, so the result holds even when the run was asked to stop.
bool TGeraEtiquetaTesteira::ImprimirArquivo(const QString& arquivo, const QString& porta)
{
    // Cleared first, so a flag left by an earlier message cannot be returned as this call's
    // result.
    disparaSomErro = false;
    if (!QFile::exists(arquivo)) {
        // A missing file shows no message; the flag and the result are the only signs of it.
        disparaSomErro = true;
        return true;
    }
    auto falha = [this](const QString& texto) { mensagem(texto, 20); };
    // The file's lines joined into one text, line breaks dropped.
    QString texto;
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly)) {
        falha(QStringLiteral("Problemas ao acessar o arquivo de impressão ") + aspas(arquivo) + QStringLiteral("!"));
    } else {
        QStringDecoder ansi(QStringDecoder::Latin1);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // A blank line still carries its line break, so an empty result alone does not mean
            // failure; the file's error state has to confirm it.
            if (line.isEmpty() && file.error() != QFileDevice::NoError) {
                falha(QStringLiteral("Problemas ao ler o arquivo de impressão ") + aspas(arquivo) + QStringLiteral("!"));
                break;
            }
            // Latin-1 maps each byte to one character and back, so bytes above 127 reach the
            // printer as they stand in the file.
            QString l = ansi.decode(line);
            while (l.endsWith(u'\n') || l.endsWith(u'\r'))
                l.chop(1);
            // "AB\r\n" followed by "CD\n" gives "ABCD". Spaces at the end of a line are kept,
            // since they may belong to the data.
            texto += l;
        }
        file.close();
    }
    // An empty file, one holding only line breaks, or one that could not be opened ends here,
    // before any port is touched.
    if (texto.isEmpty())
        return disparaSomErro;

    const platform::PrintChannelSettings settings = labels::configuracaoImpressao();
    // This name is matched in any letter case, unlike TSPRN and PRN below, which must be in
    // capitals.
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        try {
            labels::ImprimirRaw(porta, texto, settings);
        } catch (const platform::Exception& e) {
            qWarning("print file not printed: %s", e.what());
            labels::registraFalhaEnvio(e.message());
            falha(labels::mensagemFalhaPorta(porta, e));
        }
        return disparaSomErro;
    }
    platform::PrintDestination destino;
    try {
        if (porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN")) {
            destino.portName = porta;
            const QString atual = labels::impressoraAtual();
            // With no current printer the target stays empty and the kind alone selects the
            // default one.
            destino.kind = atual.isEmpty() ? platform::PrintDestination::Kind::DefaultPrinter : platform::PrintDestination::Kind::Queue;
            destino.target = atual;
        } else {
            destino = platform::resolvePrintPort(porta, settings);
        }
    } catch (const platform::Exception& e) {
        qWarning("print file not printed: %s", e.what());
        labels::registraFalhaEnvio(e.message());
        falha(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"));
        return disparaSomErro;
    }
    try {
        QStringEncoder ansi(QStringEncoder::Latin1);
        // The joined text goes out as one line with a single closing break: "ABCD" is sent as 6
        // bytes.
        labels::registraEntrega(platform::sendRaw(destino, QByteArray(ansi.encode(texto)) + QByteArrayLiteral("\r\n"), settings));
    } catch (const platform::EPrintError& e) {
        qWarning("print file not printed: %s", e.what());
        labels::registraFalhaEnvio(e.message());
        // The stage reached picks the message; anything other than sending or closing is told as a
        // port that did not open.
        switch (e.stage()) {
        case platform::EPrintError::Stage::Sending:
            falha(QStringLiteral("Problemas ao enviar dados para a impressora !"));
            break;
        case platform::EPrintError::Stage::Closing:
            falha(QStringLiteral("Problemas ao fechar a conexão com a impressora !"));
            break;
        default:
            falha(QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !"));
        }
    } catch (const platform::Exception& e) {
        qWarning("print file not printed: %s", e.what());
        labels::registraFalhaEnvio(e.message());
        falha(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
    }
    return disparaSomErro;
}

// Returns 0 once sendRaw accepts the data, otherwise a nonzero code. The file's bytes go
// unchanged, with line breaks kept and none added, unlike in ImprimirArquivo.
unsigned TGeraEtiquetaTesteira::EnviarArquivoSpool(const QString& arquivo, const QString& impressora)
{
    constexpr unsigned kImpressoraInvalida = 1801; // no such printer
    constexpr unsigned kFalhaTrabalho = 1;
    auto falha = [this](const QString& texto) {
        mensagem(texto, 9);
    };
    // An empty argument falls back to the current printer; if that is empty too, the default queue
    // is used.
    const QString nome = impressora.isEmpty() ? labels::impressoraAtual() : impressora;
    platform::PrintDestination destino;
    destino.portName = nome;
    destino.kind = nome.isEmpty() ? platform::PrintDestination::Kind::DefaultPrinter : platform::PrintDestination::Kind::Queue;
    destino.target = nome;
    // Checked before the file is opened. An empty name passes only if a default queue exists; a
    // given name must be among the listed queues, or the result is 1801.
    if ((nome.isEmpty() && platform::defaultPrintQueue().isEmpty()) || (!nome.isEmpty() && !platform::printQueues().contains(nome))) {
        falha(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
                             "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"));
        return kImpressoraInvalida;
    }
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly)) {
        falha(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!\r\rCódigo Técnico do Erro => %1")
                  .arg(unsigned(file.error())));
        // The same number the message shows, so the caller and the operator see one code.
        return unsigned(file.error());
    }
    const QByteArray dados = file.readAll();
    // A spooled label is done once the queue has it: other jobs may be ahead of it.
    platform::PrintChannelSettings settings = labels::configuracaoImpressao();
    // Set on a local copy, so direct prints keep the configured waiting.
    settings.waitForQueuedJobs = false;
    try {
        labels::registraEntrega(platform::sendRaw(destino, dados, settings));
    } catch (const platform::Exception& e) {
        qWarning("print file not queued: %s", e.what());
        labels::registraFalhaEnvio(e.message());
        falha(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => %1").arg(kFalhaTrabalho));
        // Every sending failure gives this one code; the exception's own text goes to the log and
        // to registraFalhaEnvio.
        return kFalhaTrabalho;
    }
    return 0;
}
