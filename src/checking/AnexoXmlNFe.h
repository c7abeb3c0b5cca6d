#pragma once
// "XML NF-e" of the purchase checking window: the invoice's XML picked from a file, checked
// against the check shown (its access key, its invoice supplier, its company) and stored
// once by its key.

#include <QString>

#include <functional>

class QWidget;

namespace platform {
class DataSet;
}

namespace checking {

// How the file is chosen: by default the file dialog (starting in the folder of the last
// file chosen); an empty name when the person cancels. Replaceable, for the tests.
using EscolhaArquivoXml = std::function<QString(QWidget* parent)>;
EscolhaArquivoXml& escolhaArquivoXml();

// Asks for the file, then reads, checks and stores it; every refusal is a message naming
// what differs, and nothing is stored then.
void anexaXmlNFe(QWidget* parent, const platform::DataSet& cabecalho);

} // namespace checking
