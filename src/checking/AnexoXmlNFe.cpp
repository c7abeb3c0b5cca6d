/*
 * Lets the user pick an NF-e XML file and stores it for the check whose header row is passed in.
 * The file goes through reading, signature verification and comparison with the header's access
 * key, supplier and company, and one text, divergencia, carries the first refusal to a single
 * warning. Only when that text stays empty does the document go to storage, whose result decides
 * which of three messages ends the operation. The chooser and the last folder used are
 * function-local statics, so they last for the whole run of the program.
 */
#include "AnexoXmlNFe.h"

#include "ArmazenamentoNFe.h"
#include "AssinaturaNFe.h"
#include "DatabaseRoutines.h"
#include "core/Exceptions.h"
#include "db/DataSet.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFileDialog>

namespace checking {

namespace {
// Starts at the home folder and changes only after a file is accepted, so a cancelled dialog
// leaves it alone.
QString& ultimaPasta()
{
    static QString pasta = QDir::homePath();
    return pasta;
}

QString escolhePeloDialogo(QWidget* parent)
{
    // The remembered folder may have been removed since, so it is tested on each use and the home
    // folder stands in.
    QFileDialog dialogo(parent, QStringLiteral("XML da NF-e"), QDir(ultimaPasta()).exists() ? ultimaPasta() : QDir::homePath(),
                        QStringLiteral("XML da NF-e (*.xml *.XML);;Todos os arquivos (*)"));
    dialogo.setObjectName(QStringLiteral("DialogoXmlNFe"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog); // the same dialog on every desktop
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    ultimaPasta() = QFileInfo(dialogo.selectedFiles().constFirst()).absolutePath();
    return dialogo.selectedFiles().constFirst();
}
} // namespace

EscolhaArquivoXml& escolhaArquivoXml()
{
    // Returned by reference, so assigning to it changes the chooser for later calls; a replacement
    // must also return an empty string to mean cancelled.
    static EscolhaArquivoXml escolha = escolhePeloDialogo;
    return escolha;
}

void anexaXmlNFe(QWidget* parent, const platform::DataSet& cabecalho)
{
    const QString arquivo = escolhaArquivoXml()(parent);
    if (arquivo.isEmpty())
        return;

    // A document that is not this check's authorised invoice is the user's to fix: told
    // as a warning, not as an error of the program.
    QByteArray xml;
    nfe::DocumentoNFe doc;
    QString divergencia;
    const QString base(data::kDataBase);
    nfe::VerificacaoAssinatura assinatura;
    // The steps depend on each other: the signature is verified over the bytes and document just
    // read, and an unverified chain is refused only where exigeCadeiaVerificada says so. A
    // platform::Exception from these steps becomes the refusal text; other exception types pass to
    // the caller.
    try {
        doc = nfe::lerArquivoXmlNFe(arquivo, &xml);
        const QString raizes = nfe::pastaRaizes();
        assinatura = nfe::verificaAssinaturaNFe(xml, doc, raizes);
        if (nfe::exigeCadeiaVerificada())
            nfe::recusaCadeiaNaoVerificada(assinatura, raizes);
    } catch (const platform::Exception& e) {
        divergencia = e.message();
    }
    // Compares only after the steps above succeeded, because doc cannot be relied on once one of
    // them has thrown.
    if (divergencia.isEmpty())
        divergencia = nfe::divergenciaComConferencia(
            doc, cabecalho.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString(),
            nfe::fornecedorPorCodigo(base, cabecalho.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asFloat()),
            nfe::empresaPorCodigo(base, cabecalho.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat()));
    if (!divergencia.isEmpty()) {
        platform::messageDlg(divergencia + QStringLiteral("\r\nO XML não foi armazenado."), platform::MsgType::Warning);
        return;
    }
    const nfe::XmlArmazenado armazenado = nfe::armazenaXmlNFe(base, doc, xml, QFileInfo(arquivo).absoluteFilePath(),
                                                              assinatura.cadeiaVerificada, assinatura.veredito());
    const QString aviso = assinatura.aviso.isEmpty() ? QString() : QStringLiteral("\r\n") + assinatura.aviso;
    if (armazenado.substituiu)
        platform::messageDlg(QStringLiteral("XML da NF-e %1 (número %2, série %3) armazenado no lugar do que estava armazenado "
                                            "sem a cadeia do certificado verificada (este foi verificado; o anterior foi guardado "
                                            "à parte).")
                                 .arg(doc.chave, doc.numero, doc.serie),
                             platform::MsgType::Information);
    else if (armazenado.novo)
        platform::messageDlg(QStringLiteral("XML da NF-e %1 (número %2, série %3) armazenado.").arg(doc.chave, doc.numero, doc.serie) +
                                 aviso,
                             platform::MsgType::Information);
    else
        platform::messageDlg(QStringLiteral("O XML desta NF-e já estava armazenado (em %1 por %2)%3; foi mantido como estava.")
                                     .arg(armazenado.data.toString(QStringLiteral("dd/MM/yyyy HH:mm")), armazenado.usuario,
                                          armazenado.igual ? QString() : QStringLiteral(", com um conteúdo diferente deste arquivo")) +
                                 aviso,
                             platform::MsgType::Information);
}

} // namespace checking
