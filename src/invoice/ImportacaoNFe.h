#pragma once
// The folder importer's work: each XML file read, checked and stored once by its access
// key; a bad file is reported and the next one taken.

#include "ArmazenamentoNFe.h"

#include <QStringList>

namespace nfe {

struct ArquivoImportado
{
    // Substituido: stored in the place of a different document of its key that was stored
    // without its chain verified (this one's was).
    enum class Situacao { Armazenado, JaArmazenado, Substituido, Recusado };
    QString arquivo;
    Situacao situacao = Situacao::Recusado;
    QString chave;
    QString motivo;        // why it was refused
    QString aviso;         // what was not checked (the certificate chain without roots)
    XmlArmazenado armazenado;

    // One line for the importer's report.
    QString linha() const;
};

// The XML files named: a folder stands for its *.xml files (not its subfolders), in name
// order; a file stands for itself.
QStringList arquivosXml(const QStringList& caminhos);

// Reads, checks (an authorised invoice addressed to one of the companies, its signature
// against the roots in `raizes`; with `exigeCadeia`, a chain that could not be verified
// is refused) and stores one file. Never throws: what goes wrong is the file's reason.
ArquivoImportado importaArquivoXml(const QString& databaseName, const QString& caminho, const QString& raizes,
                                   bool exigeCadeia = false);

} // namespace nfe
