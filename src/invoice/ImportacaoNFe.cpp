/*
 * Turns file and folder names into stored invoices, with one result per file. arquivosXml expands
 * the names, importaArquivoXml takes a file through reading, signature check, recipient check and
 * storage, and linha words the outcome. The steps run in that order, so nothing reaches storage
 * before its signature was checked and its recipient found among the companies.
 */
#include "ImportacaoNFe.h"

#include "AssinaturaNFe.h"
#include "core/Exceptions.h"
#include "db/Query.h"

#include <QDir>
#include <QFileInfo>

namespace nfe {

QString ArquivoImportado::linha() const
{
    // The stored outcomes return inside the switch; Recusado leaves it for the final return. The
    // warning is printed only for a newly stored file.
    switch (situacao) {
    case Situacao::Armazenado:
        return QStringLiteral("%1: armazenado (chave %2)").arg(arquivo, chave) + (aviso.isEmpty() ? QString() : u' ' + aviso);
    case Situacao::JaArmazenado:
        return QStringLiteral("%1: já estava armazenado (chave %2, em %3 por %4)%5")
            .arg(arquivo, chave, armazenado.data.toString(QStringLiteral("dd/MM/yyyy HH:mm")), armazenado.usuario,
                 armazenado.igual ? QString() : QStringLiteral(", com um conteúdo diferente deste arquivo; mantido o primeiro"));
    case Situacao::Substituido:
        return QStringLiteral("%1: substituído (chave %2): o documento armazenado sem a cadeia do certificado verificada "
                              "deu lugar a este, verificado")
            .arg(arquivo, chave);
    case Situacao::Recusado:
        break;
    }
    return QStringLiteral("%1: recusado: %2").arg(arquivo, motivo);
}

QStringList arquivosXml(const QStringList& caminhos)
{
    QStringList arquivos;
    for (const QString& caminho : caminhos) {
        const QFileInfo info(caminho);
        // A path that does not exist is not a folder either, so it stays in the list and is left
        // to the reading of the file.
        if (!info.isDir()) {
            arquivos << caminho;
            continue;
        }
        const QDir pasta(caminho);
        const QStringList nomes = pasta.entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name);
        for (const QString& nome : nomes)
            arquivos << pasta.filePath(nome);
    }
    return arquivos;
}

ArquivoImportado importaArquivoXml(const QString& databaseName, const QString& caminho, const QString& raizes,
                                   bool exigeCadeia)
{
    // The result starts as Recusado, so an early return or a caught exception needs only to fill
    // motivo.
    ArquivoImportado r;
    r.arquivo = caminho;
    try {
        QByteArray xml;
        const DocumentoNFe doc = lerArquivoXmlNFe(caminho, &xml);
        // Set before the signature check, so a refusal after this point still carries the key.
        r.chave = doc.chave;
        const VerificacaoAssinatura assinatura = verificaAssinaturaNFe(xml, doc, raizes);
        if (exigeCadeia)
            recusaCadeiaNaoVerificada(assinatura, raizes);
        r.aviso = assinatura.aviso;
        platform::Query empresa(databaseName, nullptr);
        empresa.setSql(QStringLiteral("SELECT E.CODIGO_EMPRESA FROM TAVRO_FIS.EMPRESA E WHERE E.CNPJ = :CNPJ"));
        empresa.paramByName(QStringLiteral("CNPJ")).setAsString(doc.cnpjDestinatario);
        empresa.open();
        if (empresa.isEmpty()) {
            r.motivo = QStringLiteral("O destinatário do XML (%1, CNPJ/CPF %2) não é uma empresa cadastrada.")
                           .arg(doc.nomeDestinatario, cnpjFormatado(doc.cnpjDestinatario));
            return r;
        }
        r.armazenado = armazenaXmlNFe(databaseName, doc, xml, QFileInfo(caminho).absoluteFilePath(), assinatura.cadeiaVerificada,
                                      assinatura.veredito());
        // substituiu is tested first, so a replacement is reported as such whatever novo holds.
        r.situacao = r.armazenado.substituiu ? ArquivoImportado::Situacao::Substituido
                     : r.armazenado.novo     ? ArquivoImportado::Situacao::Armazenado
                                             : ArquivoImportado::Situacao::JaArmazenado;
    } catch (const platform::Exception& e) {
        r.motivo = e.message();
    }
    return r;
}

} // namespace nfe
