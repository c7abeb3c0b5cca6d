/*
 * Prepares material labels for a purchase order and keeps the log of what was printed.
 * layoutEtiquetaMaterial reads the company's layout, VerificacaoLayout tests it for a material,
 * and etiquetaMaterial and primeiraEtiquetaMaterial turn it into a label's data and its printer
 * text. registraImpressao opens the log records, and the ids it returns are what the counting
 * functions take. Counts are written at once or, through contaEtiquetasAdiadas, gathered in one
 * shared map that a timer empties. encerraContagensAdiadas has to run before the program lets go
 * of this code, or counts still waiting are not written.
 */
#include "EtiquetaConferencia.h"

#include "DatabaseRoutines.h"
#include "ImpressaoLayout.h"
#include "ImprimeEtiquetaSql.h"
#include "ParametrosEtiqueta.h"
#include "TextRoutines.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <memory>
#include <utility>

namespace checking {

// A remainder of a tenth or more takes one more label: 2.05 gives 2 and 2.1 gives 3. The small
// tolerance is for binary fractions: 4.1 - 4 comes out just under 0.1 and must still give 5.
int QuantidadeEtiquetas(double quociente)
{
    const double inteiro = std::floor(quociente);
    return int(inteiro) + (quociente - inteiro >= 0.1 - 1e-9 ? 1 : 0);
}

// 2.5 gives 2 and 3.5 gives 4, unlike std::round, which would give 3 and 4.
int arredonda(double valor)
{
    return int(std::nearbyint(valor)); // the default rounding: halves to the even number
}

// No value means that the query found no layout. An inactive layout is still returned, so that
// recusa can name it in its message.
std::optional<LayoutEtiqueta> layoutEtiquetaMaterial(double codigoEmpresa)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::layoutEtiquetaMaterial());
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(codigoEmpresa);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    LayoutEtiqueta l;
    l.id = q.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
    l.idIdioma = q.fieldByName(QStringLiteral("ID_IDIOMA")).value();
    l.ativo = q.fieldByName(QStringLiteral("ATIVO")).asFloat() != 0;
    l.descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
    l.sql = q.fieldByName(QStringLiteral("SQL")).asString();
    return l;
}

// For a single question: the trial statement is made and dropped within the call. To test many
// materials, keep one VerificacaoLayout and call recusa on it.
QString recusaLayout(const std::optional<LayoutEtiqueta>& layout, double codigoMaterial, int etiquetas)
{
    return VerificacaoLayout(layout).recusa(codigoMaterial, etiquetas);
}

VerificacaoLayout::VerificacaoLayout(std::optional<LayoutEtiqueta> layout) : layout_(std::move(layout)) {}

// Defined where platform::Query is a complete type, which the owning pointer teste_ needs in order
// to delete it.
VerificacaoLayout::~VerificacaoLayout() = default;

// Gives the reason the layout cannot be used, or an empty text when it can. The cheap checks on
// the layout's own data come first, and the database is reached only after they pass.
QString VerificacaoLayout::recusa(double codigoMaterial, int etiquetas)
{
    const std::optional<LayoutEtiqueta>& layout = layout_;
    // Fifteen significant digits: with the default six, an id such as 1234567 would read
    // 1.23457e+06.
    const QString id = layout ? QString::number(layout->id, 'g', 15) : QString();
    const QString descricao = layout ? layout->descricao : QString();
    const QString verifique = QStringLiteral("Atenção! Verifique o Layout ") + id + QStringLiteral(" - ") + descricao +
                              QStringLiteral(" informado nos \"Parâmetros de Materiais -> aba Geral -> Layout Etiqueta Material\", ");
    if (!layout)
        return verifique + QStringLiteral("ele não foi encontrado.");
    if (!layout->ativo)
        return QStringLiteral("Layout (") + id + QStringLiteral(" - ") + descricao + QStringLiteral(") encontra-se inativo!!");
    // The blank is part of the search, so a longer name such as :QUANTIDADE_TOTAL does not pass
    // for this parameter.
    if (!layout->sql.contains(QLatin1String(":QUANTIDADE ")))
        return verifique + QStringLiteral("ele não possui o parâmetro \"QUANTIDADE\".");
    // A trial run of the layout's SQL for the material, on a statement prepared once.
    try {
        if (!teste_) {
            teste_ = std::make_unique<platform::Query>(data::kDataBase, nullptr);
            teste_->setSql(layout->sql);
        }
        // The statement may still be open from the previous material; it is closed before its
        // parameters change and it runs again.
        teste_->close();
        teste_->paramByName(QStringLiteral("QUANTIDADE")).setAsFloat(1);
        // This parameter is optional: a layout whose SQL does not have it is tried with the
        // quantity alone.
        if (platform::Param* p = teste_->params().find(QStringLiteral("codigo_produto")))
            p->setAsFloat(codigoMaterial);
        teste_->open();
    } catch (const platform::Exception& e) {
        teste_.reset(); // prepared again for the next material
        return QStringLiteral("O Layout (") + id + QStringLiteral(" - ") + descricao + QStringLiteral(") encontra-se inválido!") +
               u'\r' + QStringLiteral("Erro retornado: ") + e.message();
    }
    // Looked up after the open, when the result's fields are known; the pointer belongs to teste_
    // and is used while that is open.
    const platform::Field* barras = teste_->findField(QStringLiteral("codigo_barras"));
    if (!barras)
        return verifique + QStringLiteral("ele não possui o campo \"codigo_barras\".");
    // Needed just for more than one label. A trial that returns no row gives an empty text and is
    // refused in the same way.
    if (etiquetas > 1) {
        const QString texto = teste_->isEmpty() ? QString() : barras->asString();
        if (!texto.contains(QLatin1String("(2)")) || !texto.contains(QLatin1String("(Q)")))
            return verifique + QStringLiteral("ele no campo codigo_barras não possui os campos \"(2)\" e \"(Q)\".");
    }
    return {};
}

TEtiqueta etiquetaMaterial(const LayoutEtiqueta& layout, const QString& porta, double codigoEmpresa, double pecas,
                           const QString& codigoMaterial)
{
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.atualizaPrateleira = false;
    e.usaSpoolImpressora = false;
    e.portaImpressora = porta.trimmed();
    e.idLayoutImpressao = layout.id;
    e.idIdioma = layout.idIdioma;
    e.codigoEmpresa = codigoEmpresa;
    e.qtdEtiquetas = 1;
    // A fractional count becomes a whole number of pieces, halves going to the even one: 2.5 is
    // labelled as 2.
    e.qtdPC = arredonda(pecas);
    e.codigoProduto = codigoMaterial;
    return e;
}

QString primeiraEtiquetaMaterial(const LayoutEtiqueta& layout, const TEtiqueta& etiqueta, const QString& resolucao,
                                 QStringList* comandos)
{
    // The parameters a material layout's SQL takes, as the label run gives them.
    TParametrosEtiquetaList parametros;
    parametros.add(QStringLiteral("QUANTIDADE"), etiqueta.qtdPC, platform::FieldType::Float);
    parametros.add(QStringLiteral("CODIGO_PRODUTO"), etiqueta.codigoProduto, platform::FieldType::String);
    parametros.add(QStringLiteral("CODIGO_EMPRESA"), etiqueta.codigoEmpresa, platform::FieldType::Float);
    const QStringList etiquetas = labels::EtiquetasLayout(parametros, QString(), resolucao, layout.id, QString(data::kDataBase), comandos);
    // The layout may yield several labels or none; the first is returned, or an empty text.
    return etiquetas.isEmpty() ? QString() : etiquetas.constFirst();
}

// Writes the records for all the materials with one statement and returns the ids it gives back.
// An empty list returns at once without touching the database.
QList<double> registraImpressao(double ano, double numero, const QList<std::pair<double, int>>& materiais, double idLayout,
                                const QString& porta)
{
    if (materiais.isEmpty())
        return {};
    QStringList codigos, etiquetas;
    for (const auto& [codigo, quantas] : materiais) {
        codigos << QString::number(codigo, 'g', 15);
        etiquetas << QString::number(quantas);
    }
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::insereRegistrosImpressao());
    // Two parallel lists in PostgreSQL's array notation: materials 101 and 205 with 3 and 1 labels
    // go as {101,205} and {3,1}. The same position in both must mean the same material.
    q.paramByName(QStringLiteral("MATERIAIS")).setAsString(u'{' + codigos.join(u',') + u'}');
    q.paramByName(QStringLiteral("ETIQUETAS")).setAsString(u'{' + etiquetas.join(u',') + u'}');
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q.paramByName(QStringLiteral("PORTA")).setAsString(porta);
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(data::NomeEstacao());
    q.open();
    QList<double> ids;
    for (q.first(); !q.eof(); q.next())
        ids << q.field(0).asFloat();
    return ids;
}

void contaEtiquetaImpressa(double registro, bool enviada, const QString& falha, const QString& baseDados)
{
    contaEtiquetasImpressas(registro, enviada ? 1 : 0, enviada ? 0 : 1, falha, baseDados);
}

// Adds to a record on the connection named by baseDados, which lets a caller count on a connection
// other than the default. Throws unless exactly one record was changed.
void contaEtiquetasImpressas(double registro, int enviadas, int comFalha, const QString& falha, const QString& baseDados)
{
    platform::Query q(baseDados, nullptr);
    q.setSql(sql::contaEtiquetaRegistro());
    q.paramByName(QStringLiteral("ID")).setAsFloat(registro);
    q.paramByName(QStringLiteral("ENVIADAS")).setAsInteger(enviadas);
    q.paramByName(QStringLiteral("COM_FALHA")).setAsInteger(comFalha);
    // The failure text goes along only when there are failures, cut to 4000 characters.
    q.paramByName(QStringLiteral("FALHA")).setAsString(comFalha > 0 ? falha.left(4000) : QString());
    q.paramByName(QStringLiteral("FALHA")).setDataType(platform::FieldType::String);
    q.execSql();
    // A record this connection cannot see (not yet committed elsewhere) is not counted
    // here: said, so the count is made where it can be.
    if (q.rowsAffected() != 1)
        throw platform::Exception(QStringLiteral("O registro de impressão %1 não foi encontrado.").arg(QString::number(registro, 'g', 15)));
}

namespace {
// What is waiting to be added to one log record, summed over the calls since the last write.
struct ContagemAdiada
{
    int enviadas = 0;
    int comFalha = 0;
    QString falha; // the first
};
struct ContagensAdiadas
{
    QMap<double, ContagemAdiada> porRegistro;
    // Fires on the next turn of the event loop; gone at encerraContagensAdiadas, so that
    // nothing of the module runs after it was let go.
    std::unique_ptr<QTimer> agenda;
};
// Made on first use and shared by the functions below, which use it without a lock.
ContagensAdiadas& adiadas()
{
    static ContagensAdiadas a;
    return a;
}
void gravaContagensAdiadas()
{
    ContagensAdiadas& a = adiadas();
    if (a.agenda)
        a.agenda->stop();
    // The map is emptied before writing, so a count added meanwhile waits for the next turn and
    // none is written twice.
    const QMap<double, ContagemAdiada> contagens = std::exchange(a.porRegistro, {});
    for (auto it = contagens.cbegin(); it != contagens.cend(); ++it) {
        // Caught for each record, so one that fails does not keep the others from being written.
        // Its counts are not put back; the warning tells how many labels are missing.
        try {
            contaEtiquetasImpressas(it.key(), it->enviadas, it->comFalha, it->falha, QString(data::kDataBase));
        } catch (const std::exception& e) {
            qWarning().noquote() << "print log record" << QString::number(it.key(), 'g', 15) << "left short of"
                                 << it->enviadas + it->comFalha << "labels:" << e.what();
        }
    }
}
} // namespace

// The pending counts are written first, because no timer is left to do it afterwards. A count
// added later would make a new timer.
void encerraContagensAdiadas()
{
    gravaContagensAdiadas();
    adiadas().agenda.reset();
}

// Joins the counts made in one turn of the event loop into one write per record: thirty calls with
// one label sent each become a single update of 30.
void contaEtiquetasAdiadas(double registro, int enviadas, int comFalha, const QString& falha)
{
    // The map has no lock and the timer needs this thread's event loop, so calls from other
    // threads are not allowed; the assertion tests it in debug builds.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    ContagensAdiadas& a = adiadas();
    ContagemAdiada& c = a.porRegistro[registro];
    c.enviadas += enviadas;
    c.comFalha += comFalha;
    if (c.falha.isEmpty() && comFalha > 0)
        c.falha = falha;
    if (!a.agenda) {
        a.agenda = std::make_unique<QTimer>();
        a.agenda->setSingleShot(true);
        a.agenda->setInterval(0);
        QObject::connect(a.agenda.get(), &QTimer::timeout, gravaContagensAdiadas);
    }
    // A timer already running is left alone, so that calls in quick succession do not put the
    // write off.
    if (!a.agenda->isActive())
        a.agenda->start();
}

// Maps each material of the order that was already printed to a text with its label count and the
// time of the last one; a material not in the map has no print found.
QMap<double, QString> impressoesAnteriores(double ano, double numero)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::materiaisImpressos());
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.open();
    QMap<double, QString> impressos;
    for (q.first(); !q.eof(); q.next()) {
        const int etiquetas = q.fieldByName(QStringLiteral("ETIQUETAS")).asInteger();
        impressos.insert(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat(),
                         QStringLiteral("%1 %2, a última em %3")
                             .arg(etiquetas)
                             .arg(etiquetas == 1 ? QStringLiteral("etiqueta") : QStringLiteral("etiquetas"))
                             .arg(platform::formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"),
                                                           q.fieldByName(QStringLiteral("ULTIMA")).asDateTime())));
    }
    return impressos;
}

// Lists ten materials at most, to keep the question readable: 11 give ten lines and "e mais 1
// material", 15 give ten and "e mais 5 materiais", and up to ten are listed with no closing line.
QString perguntaReimpressao(const QStringList& materiais)
{
    constexpr int kMateriaisListados = 10;
    QStringList linhas = materiais.mid(0, kMateriaisListados);
    const qsizetype outros = materiais.size() - linhas.size();
    if (outros == 1)
        linhas << QStringLiteral("e mais 1 material");
    else if (outros > 1)
        linhas << QStringLiteral("e mais %1 materiais").arg(outros);
    return QStringLiteral("Atenção! Já foram enviadas etiquetas destes materiais desta Ordem de Compra:\r\n") +
           linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nDeseja imprimir novamente?");
}

} // namespace checking
