#include "XmlNFe.h"

#include "TextRoutines.h"
#include "core/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace nfe {

namespace {

using namespace Qt::StringLiterals;
using platform::Exception;

constexpr int kProfundidadeMaxima = 16;      // of the invoice's own elements
constexpr int kProfundidadeTotal = 32;       // of any element (the signature adds some)
constexpr int kAtributosPorElemento = 32;
constexpr int kDeclaracoesDeNomes = 16;      // namespace declarations in the whole document

void recusaEstrutura(const QString& o)
{
    throw Exception(QStringLiteral("O XML tem %1; uma NF-e não tem. O arquivo não foi aceito.").arg(o));
}

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1).replace(u'.', u',');
}

void recusaTamanho(qint64 tamanho)
{
    if (tamanho > kTamanhoMaximo)
        throw Exception(QStringLiteral("O arquivo tem %1 MB; o limite para o XML de uma NF-e é %2 MB.")
                            .arg(megabytes(tamanho), megabytes(kTamanhoMaximo)));
}

// The text of each element the reader keeps, by its path below the root.
struct Leitor
{
    DocumentoNFe doc;
    QStringList caminho; // local names from the root
    ItemNFe* item = nullptr;
    QHash<QString, int> vistos; // elements that appear once, counted

    static const QHash<QString, QString DocumentoNFe::*>& campos()
    {
        static const QHash<QString, QString DocumentoNFe::*> campos{
            {QStringLiteral("nfeProc/NFe/infNFe/ide/mod"), &DocumentoNFe::modelo},
            {QStringLiteral("nfeProc/NFe/infNFe/ide/serie"), &DocumentoNFe::serie},
            {QStringLiteral("nfeProc/NFe/infNFe/ide/nNF"), &DocumentoNFe::numero},
            {QStringLiteral("nfeProc/NFe/infNFe/ide/dhEmi"), &DocumentoNFe::dataEmissao},
            {QStringLiteral("nfeProc/NFe/infNFe/emit/CNPJ"), &DocumentoNFe::cnpjEmitente},
            {QStringLiteral("nfeProc/NFe/infNFe/emit/CPF"), &DocumentoNFe::cnpjEmitente},
            {QStringLiteral("nfeProc/NFe/infNFe/emit/xNome"), &DocumentoNFe::nomeEmitente},
            {QStringLiteral("nfeProc/NFe/infNFe/dest/CNPJ"), &DocumentoNFe::cnpjDestinatario},
            {QStringLiteral("nfeProc/NFe/infNFe/dest/CPF"), &DocumentoNFe::cnpjDestinatario},
            {QStringLiteral("nfeProc/NFe/infNFe/dest/xNome"), &DocumentoNFe::nomeDestinatario},
            {QStringLiteral("nfeProc/protNFe/infProt/chNFe"), &DocumentoNFe::chaveProtocolo},
            {QStringLiteral("nfeProc/protNFe/infProt/cStat"), &DocumentoNFe::situacaoProtocolo},
            {QStringLiteral("nfeProc/protNFe/infProt/xMotivo"), &DocumentoNFe::motivoProtocolo},
            {QStringLiteral("nfeProc/protNFe/infProt/nProt"), &DocumentoNFe::numeroProtocolo},
            {QStringLiteral("nfeProc/protNFe/infProt/tpAmb"), &DocumentoNFe::ambiente},
            {QStringLiteral("nfeProc/NFe/infNFe/ide/tpAmb"), &DocumentoNFe::ambienteEmissao},
            {QStringLiteral("nfeProc/protNFe/infProt/digVal"), &DocumentoNFe::digestProtocolo},
            {QStringLiteral("nfeProc/protNFe/infProt/dhRecbto"), &DocumentoNFe::dataRecebimento}};
        return campos;
    }

    void texto(const QString& valor)
    {
        const QString path = caminho.join(u'/');
        static const QHash<QString, QString ItemNFe::*> camposItem{
            {QStringLiteral("cProd"), &ItemNFe::codigoProduto},   {QStringLiteral("xProd"), &ItemNFe::descricao},
            {QStringLiteral("uCom"), &ItemNFe::unidade},          {QStringLiteral("qCom"), &ItemNFe::quantidade},
            {QStringLiteral("vUnCom"), &ItemNFe::valorUnitario},  {QStringLiteral("uTrib"), &ItemNFe::unidadeTributavel},
            {QStringLiteral("qTrib"), &ItemNFe::quantidadeTributavel}, {QStringLiteral("xPed"), &ItemNFe::pedido},
            {QStringLiteral("nItemPed"), &ItemNFe::itemPedido}};
        if (const auto it = campos().constFind(path); it != campos().cend()) {
            doc.*(it.value()) = valor.trimmed();
            if (path == QLatin1String("nfeProc/NFe/infNFe/emit/CPF"))
                doc.emitenteCpf = true;
            return;
        }
        static const QString prod = QStringLiteral("nfeProc/NFe/infNFe/det/prod");
        if (item && caminho.size() == 6 && path.startsWith(prod))
            if (const auto it = camposItem.constFind(caminho.last()); it != camposItem.cend())
                item->*(it.value()) = valor.trimmed();
    }
};

// What the layout (4.00, with the groups its technical notes added) allows inside infNFe,
// in the groups whose data is read or that hold them: an element elsewhere would be read
// by one reader and skipped by another (the issuer's CNPJ inside an unknown element is not
// the issuer's, whatever a search of the text finds).
const QHash<QString, QSet<QString>>& elementosDoLeiaute()
{
    static const QHash<QString, QSet<QString>> permitidos{
        {QStringLiteral("nfeProc/NFe/infNFe"),
         {u"ide"_s, u"emit"_s, u"avulsa"_s, u"dest"_s, u"retirada"_s, u"entrega"_s, u"autXML"_s, u"det"_s, u"total"_s,
          u"transp"_s, u"cobr"_s, u"pag"_s, u"infIntermed"_s, u"infAdic"_s, u"exporta"_s, u"compra"_s, u"cana"_s,
          u"infRespTec"_s, u"infSolicNFF"_s, u"agropecuario"_s}},
        {QStringLiteral("nfeProc/NFe/infNFe/ide"),
         {u"cUF"_s, u"cNF"_s, u"natOp"_s, u"mod"_s, u"serie"_s, u"nNF"_s, u"dhEmi"_s, u"dhSaiEnt"_s, u"tpNF"_s, u"idDest"_s,
          u"cMunFG"_s, u"cMunFGIBS"_s, u"tpImp"_s, u"tpEmis"_s, u"cDV"_s, u"tpAmb"_s, u"finNFe"_s, u"tpNFDebito"_s,
          u"tpNFCredito"_s, u"indFinal"_s, u"indPres"_s, u"indIntermed"_s, u"procEmi"_s, u"verProc"_s, u"dhCont"_s,
          u"xJust"_s, u"NFref"_s, u"gCompraGov"_s, u"gPagAntecipado"_s, u"dPrevEntrega"_s}},
        {QStringLiteral("nfeProc/NFe/infNFe/emit"),
         {u"CNPJ"_s, u"CPF"_s, u"xNome"_s, u"xFant"_s, u"enderEmit"_s, u"IE"_s, u"IEST"_s, u"IM"_s, u"CNAE"_s, u"CRT"_s}},
        {QStringLiteral("nfeProc/NFe/infNFe/dest"),
         {u"CNPJ"_s, u"CPF"_s, u"idEstrangeiro"_s, u"xNome"_s, u"enderDest"_s, u"indIEDest"_s, u"IE"_s, u"ISUF"_s, u"IM"_s,
          u"email"_s}},
        {QStringLiteral("nfeProc/NFe/infNFe/det"),
         {u"prod"_s, u"imposto"_s, u"impostoDevol"_s, u"infAdProd"_s, u"obsItem"_s, u"vItem"_s, u"DFeReferenciado"_s}},
        {QStringLiteral("nfeProc/NFe/infNFe/det/prod"),
         {u"cProd"_s, u"cEAN"_s, u"cBarra"_s, u"xProd"_s, u"NCM"_s, u"NVE"_s, u"CEST"_s, u"indEscala"_s, u"CNPJFab"_s,
          u"cBenef"_s, u"gCred"_s, u"EXTIPI"_s, u"CFOP"_s, u"uCom"_s, u"qCom"_s, u"vUnCom"_s, u"vProd"_s, u"cEANTrib"_s,
          u"cBarraTrib"_s, u"uTrib"_s, u"qTrib"_s, u"vUnTrib"_s, u"vFrete"_s, u"vSeg"_s, u"vDesc"_s, u"vOutro"_s,
          u"indTot"_s, u"indBemMovelUsado"_s, u"tpCredPresIBSZFM"_s, u"DI"_s, u"detExport"_s, u"xPed"_s, u"nItemPed"_s,
          u"nFCI"_s, u"rastro"_s, u"infProdNFF"_s, u"infProdEmb"_s, u"veicProd"_s, u"med"_s, u"arma"_s, u"comb"_s,
          u"nRECOPI"_s}}};
    return permitidos;
}

void exigeQuantidade(const ItemNFe& item, const QString& campo, const QString& valor)
{
    // The layout's quantities: up to 11 whole digits and 4 decimals, a point between.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,11}(\\.[0-9]{1,4})?$"));
    if (!decimal.match(valor).hasMatch())
        throw Exception(QStringLiteral("A quantidade (%1) do item %2 da NF-e não é um número válido: \"%3\".")
                            .arg(campo)
                            .arg(item.numeroItem)
                            .arg(valor.left(40)));
}

} // namespace

DocumentoNFe lerXmlNFe(const QByteArray& xml)
{
    recusaTamanho(xml.size());
    // An invoice is UTF-8: a document in another encoding could read differently here and
    // where its signature is checked.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF"))
        recusaEstrutura(QStringLiteral("codificação UTF-16"));
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    reader.setEntityExpansionLimit(0);
    Leitor leitor;
    QString textoAtual;
    bool raizVista = false;
    int profundidade = 0, alheio = 0, declaracoes = 0; // alheio: depth inside another namespace
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentEncoding().isEmpty() && reader.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                recusaEstrutura(QStringLiteral("a codificação %1 (uma NF-e é UTF-8)").arg(reader.documentEncoding().toString()));
            break;
        case QXmlStreamReader::DTD:
            throw Exception(QStringLiteral("O XML traz uma declaração de tipo de documento (DTD), que uma NF-e não tem; "
                                           "o arquivo não foi aceito."));
        case QXmlStreamReader::EntityReference:
            throw Exception(QStringLiteral("O XML traz uma referência a entidade (&%1;), que uma NF-e não tem; "
                                           "o arquivo não foi aceito.")
                                .arg(reader.name().toString()));
        case QXmlStreamReader::StartElement: {
            // Bounds on what a document may make the reader do (each costs more the more
            // there is): depth, attributes, namespace declarations.
            if (++profundidade > kProfundidadeTotal)
                recusaEstrutura(QStringLiteral("elementos aninhados em mais de %1 níveis").arg(kProfundidadeTotal));
            if (reader.attributes().size() > kAtributosPorElemento)
                recusaEstrutura(QStringLiteral("um elemento com mais de %1 atributos").arg(kAtributosPorElemento));
            declaracoes += static_cast<int>(reader.namespaceDeclarations().size());
            if (declaracoes > kDeclaracoesDeNomes)
                recusaEstrutura(QStringLiteral("mais de %1 declarações de espaço de nomes").arg(kDeclaracoesDeNomes));
            const bool daNFe = reader.namespaceUri() == QStringView(kNamespace);
            if (!raizVista) {
                raizVista = true;
                if (daNFe && reader.name() == QLatin1String("NFe"))
                    throw Exception(QStringLiteral("O XML é de uma NF-e sem o protocolo de autorização (falta nfeProc/protNFe): "
                                                   "use o XML da nota autorizada, como a SEFAZ o devolve."));
                if (!daNFe || reader.name() != QLatin1String("nfeProc"))
                    throw Exception(QStringLiteral("O arquivo não é o XML de uma NF-e autorizada (nfeProc com NFe/infNFe e "
                                                   "protNFe, no espaço de nomes %1); o elemento raiz é %2.")
                                        .arg(QString::fromUtf16(kNamespace), reader.qualifiedName().toString()));
            }
            const QString pai = leitor.caminho.join(u'/');
            const bool naNota = alheio == 0 && (pai == QLatin1String("nfeProc/NFe/infNFe") ||
                                                pai.startsWith(QLatin1String("nfeProc/NFe/infNFe/")));
            // Inside the invoice every element is the layout's: one of another namespace
            // would be read by a search by name and skipped here.
            if (naNota && !daNFe)
                throw Exception(QStringLiteral("O XML traz o elemento %1 %2 dentro de %3; na NF-e só há elementos do espaço de "
                                               "nomes %4. O arquivo não foi aceito.")
                                    .arg(reader.qualifiedName().toString(),
                                         reader.namespaceUri().isEmpty()
                                             ? QStringLiteral("sem espaço de nomes")
                                             : QStringLiteral("do espaço de nomes %1").arg(reader.namespaceUri().toString()),
                                         leitor.caminho.last(), QString::fromUtf16(kNamespace)));
            // Elements of other namespaces (the signature) are walked past as a whole.
            if (alheio > 0 || !daNFe) {
                ++alheio;
                break;
            }
            if (naNota) {
                const auto permitidos = elementosDoLeiaute().constFind(pai);
                if (permitidos != elementosDoLeiaute().cend() && !permitidos->contains(reader.name().toString()))
                    throw Exception(QStringLiteral("O XML traz o elemento %1 dentro de %2, que o leiaute da NF-e não tem ali; "
                                                   "o arquivo não foi aceito.")
                                        .arg(reader.name().toString(), leitor.caminho.last()));
            }
            leitor.caminho << reader.name().toString();
            // An invoice nests a few levels deep; a document nested far deeper is not one
            // (and would only make the reading slow).
            if (leitor.caminho.size() > kProfundidadeMaxima)
                throw Exception(QStringLiteral("O XML tem elementos aninhados em mais de %1 níveis; uma NF-e não tem.")
                                    .arg(kProfundidadeMaxima));
            textoAtual.clear();
            const QString path = pai.isEmpty() ? leitor.caminho.last() : pai + u'/' + leitor.caminho.last();
            // One invoice, one protocol: a second one beside the signed one would have its
            // data read without its signature covering it.
            static const QStringList unicos{QStringLiteral("nfeProc/NFe"), QStringLiteral("nfeProc/NFe/infNFe"),
                                            QStringLiteral("nfeProc/protNFe"), QStringLiteral("nfeProc/protNFe/infProt"),
                                            QStringLiteral("nfeProc/NFe/infNFe/ide"), QStringLiteral("nfeProc/NFe/infNFe/emit"),
                                            QStringLiteral("nfeProc/NFe/infNFe/dest")};
            if (unicos.contains(path) && ++leitor.vistos[path] > 1)
                throw Exception(QStringLiteral("O XML traz mais de um elemento %1; uma NF-e autorizada tem um só.")
                                    .arg(leitor.caminho.last()));
            // The same for the fields read: a second one would be the one read here and
            // maybe not elsewhere. A party is a company (CNPJ) or a person (CPF), not both.
            if (Leitor::campos().contains(path)) {
                const bool identificacao = leitor.caminho.last() == QLatin1String("CNPJ") || leitor.caminho.last() == QLatin1String("CPF");
                const QString parte = leitor.caminho.value(leitor.caminho.size() - 2);
                if (++leitor.vistos[identificacao ? parte + QStringLiteral("/CNPJ|CPF") : path] > 1)
                    throw Exception(identificacao
                                        ? QStringLiteral("O XML traz mais de um CNPJ ou CPF em %1; uma NF-e tem um só.").arg(parte)
                                        : QStringLiteral("O XML traz mais de um elemento %1 em %2; uma NF-e tem um só.")
                                              .arg(leitor.caminho.last(), parte));
            }
            if (path == QLatin1String("nfeProc/NFe/infNFe")) {
                const QString id = reader.attributes().value(QStringLiteral("Id")).toString();
                leitor.doc.chave = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
            } else if (path == QLatin1String("nfeProc/NFe/infNFe/det")) {
                // Refused at the first item past the limit, before reading the rest.
                if (leitor.doc.itens.size() >= kItensMaximo)
                    throw Exception(QStringLiteral("O XML traz mais de %1 itens (det); o leiaute da NF-e permite até %1 itens "
                                                   "por nota. O arquivo não foi aceito.")
                                        .arg(kItensMaximo));
                leitor.doc.itens.append(ItemNFe{});
                leitor.item = &leitor.doc.itens.last();
                leitor.item->numeroItem = reader.attributes().value(QStringLiteral("nItem")).toInt();
            } else if (path == QLatin1String("nfeProc/protNFe")) {
                leitor.doc.temProtocolo = true;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (alheio == 0)
                textoAtual += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            --profundidade;
            if (alheio > 0) {
                --alheio;
                break;
            }
            if (leitor.caminho.isEmpty())
                break;
            leitor.texto(textoAtual);
            textoAtual.clear();
            if (leitor.caminho.join(u'/') == QLatin1String("nfeProc/NFe/infNFe/det"))
                leitor.item = nullptr;
            leitor.caminho.removeLast();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw Exception(QStringLiteral("O XML da NF-e não pôde ser lido: %1 (linha %2, coluna %3).")
                            .arg(reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber()));
    DocumentoNFe& doc = leitor.doc;
    static const QRegularExpression chave(QStringLiteral("^[0-9]{44}$"));
    if (!chave.match(doc.chave).hasMatch())
        throw Exception(QStringLiteral("O XML não traz a chave de acesso da NF-e (infNFe Id com 44 dígitos)."));
    if (doc.modelo != QLatin1String("55"))
        throw Exception(QStringLiteral("O XML é de um documento modelo %1; a conferência aceita a NF-e, modelo 55.")
                            .arg(doc.modelo.isEmpty() ? QStringLiteral("não informado") : doc.modelo));
    if (!doc.temProtocolo)
        throw Exception(QStringLiteral("O XML não traz o protocolo de autorização da NF-e (nfeProc/protNFe)."));
    // 100: authorised; 150: authorised out of time.
    if (doc.situacaoProtocolo != QLatin1String("100") && doc.situacaoProtocolo != QLatin1String("150"))
        throw Exception(QStringLiteral("A NF-e %1 não está autorizada: o protocolo tem a situação %2 (%3); só a situação 100 "
                                       "(autorizado o uso) e 150 (autorizado fora de prazo) são aceitas.")
                            .arg(doc.chave, doc.situacaoProtocolo.isEmpty() ? QStringLiteral("vazia") : doc.situacaoProtocolo,
                                 doc.motivoProtocolo));
    // Issued for production (what the issuer signed) and authorised there.
    if (doc.ambienteEmissao != QLatin1String("1") || (!doc.ambiente.isEmpty() && doc.ambiente != QLatin1String("1")))
        throw Exception(QStringLiteral("O XML não é de uma NF-e emitida e autorizada em produção (tpAmb 1): uma NF-e de homologação (ambiente de testes) não tem valor fiscal."));
    if (doc.chaveProtocolo != doc.chave)
        throw Exception(QStringLiteral("O protocolo de autorização é de outra NF-e (chave %1), não da nota do XML (chave %2).")
                            .arg(doc.chaveProtocolo, doc.chave));
    // The access key is the invoice's own: it holds the issuer, model, series and number,
    // and ends in its check digit. A key of another invoice would file this one under it.
    QStringList difere;
    if (doc.chave.mid(6, 14) != doc.cnpjEmitente.rightJustified(14, u'0'))
        difere << QStringLiteral("emitente");
    if (doc.chave.mid(20, 2) != doc.modelo)
        difere << QStringLiteral("modelo");
    if (doc.chave.mid(22, 3) != doc.serie.rightJustified(3, u'0'))
        difere << QStringLiteral("série");
    if (doc.chave.mid(25, 9) != doc.numero.rightJustified(9, u'0'))
        difere << QStringLiteral("número");
    if (data::DigitoChaveAcesso(doc.chave.left(43)) != doc.chave.right(1).toInt())
        difere << QStringLiteral("dígito verificador");
    // The key's year and month (AAMM) are those of the issue: the certificate is judged at
    // the issue time, and the issuer may not set one back without the other.
    const QDateTime emissao = dataHoraNFe(doc.dataEmissao);
    if (!emissao.isValid())
        throw Exception(QStringLiteral("O XML da NF-e não traz uma data de emissão válida (dhEmi: \"%1\").").arg(doc.dataEmissao));
    if (doc.chave.mid(2, 4) != emissao.toString(QStringLiteral("yyMM")))
        throw Exception(QStringLiteral("A chave de acesso do XML (%1) é de %2/20%3, mas a data de emissão (dhEmi) é %4: o ano e o "
                                       "mês da chave devem ser os da emissão.")
                            .arg(doc.chave, doc.chave.mid(4, 2), doc.chave.mid(2, 2),
                                 emissao.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    if (!difere.isEmpty())
        throw Exception(QStringLiteral("A chave de acesso do XML (%1) não corresponde à nota que ele traz (%2).")
                            .arg(doc.chave, difere.join(QStringLiteral(", "))));
    for (const ItemNFe& item : std::as_const(doc.itens)) {
        exigeQuantidade(item, QStringLiteral("qCom"), item.quantidade);
        if (!item.quantidadeTributavel.isEmpty())
            exigeQuantidade(item, QStringLiteral("qTrib"), item.quantidadeTributavel);
    }
    return doc;
}

QDateTime dataHoraNFe(const QString& texto)
{
    // The layout writes UTC offsets (AAAA-MM-DDThh:mm:ssTZD); the time is kept in its own
    // offset, whose month the key holds.
    const QDateTime t = QDateTime::fromString(texto.trimmed(), Qt::ISODate);
    return t.isValid() && (t.timeSpec() == Qt::OffsetFromUTC || t.timeSpec() == Qt::UTC) ? t : QDateTime();
}

DocumentoNFe lerArquivoXmlNFe(const QString& caminho, QByteArray* conteudo)
{
    QFile file(caminho);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("O arquivo %1 não pôde ser aberto: %2.").arg(caminho, file.errorString()));
    recusaTamanho(file.size());
    // Read at most one byte past the limit: a file that grows while it is read is refused
    // as well, never held whole in memory.
    const QByteArray xml = file.read(kTamanhoMaximo + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("O arquivo %1 não pôde ser lido: %2.").arg(caminho, file.errorString()));
    DocumentoNFe doc = lerXmlNFe(xml);
    if (conteudo)
        *conteudo = xml;
    return doc;
}

} // namespace nfe
