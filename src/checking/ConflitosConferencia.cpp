/*
 * Settles what happens when two workstations change the same check, and carries unsaved typing
 * over a reload of the screen. The resolveConflito functions work on a row in place: they read the
 * server's values, ask the user, and then rebase the row to keep the typing or revert it. The
 * others work in pairs around a reload: contagensDigitadas, linhasIncluidas, notaDigitada and the
 * LinhaAtual constructor copy what is on screen beforehand, and redigitaContagens, reincluiLinhas,
 * redigitaNota and volta put it back afterwards. Rows are matched by id, since their positions may
 * differ after the reload. The closing functions just supply message texts.
 */
#include "ConflitosConferencia.h"

#include "DatabaseRoutines.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/DataSet.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

namespace checking {

namespace {
// A null count means nothing was entered and shows as "(vazia)", while a counted zero shows as a
// number with four decimals.
QString quantidade(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("(vazia)") : platform::formatFloat(QStringLiteral(",0.0000"), value.toDouble());
}

// Reads by row index, so naming a material does not move the dataset's current record. The name's
// field is a parameter because the caller decides which field holds it.
QString material(const platform::DataSet& itens, int linha, const QString& campoNome)
{
    return platform::Field::variantToString(itens.rowValue(linha, itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index())) +
           QStringLiteral(" - ") + itens.rowValue(linha, itens.fieldByName(campoNome).index()).toString();
}
} // namespace

// Shared by the conflict on a single row and by the retyping after a reload. True means the count
// typed here wins; any answer other than Yes leaves the server's count in place.
bool confirmaContagemDigitada(const platform::DataSet& itens, int linha, const QString& campoNome, const QVariant& noServidor,
                              const QVariant& digitada)
{
    return platform::messageDlg(QStringLiteral("O material ") + material(itens, linha, campoNome) +
                                    QStringLiteral(" foi alterado em outra estação de trabalho. Quantidade conferida lá: ") +
                                    quantidade(noServidor) + QStringLiteral("; digitada aqui: ") + quantidade(digitada) +
                                    QStringLiteral(". Deseja manter a quantidade digitada aqui?"),
                                platform::MsgType::Confirmation, platform::mbYesNo) == platform::mrYes;
}

// Returns true only when the user keeps the typed count, with the row rebased on the server's
// values. It returns false when the material no longer exists on the server and the row is
// dropped, and when the user accepts the other count and the row is reverted.
bool resolveConflitoItem(platform::DataSet& itens, int linha, const ItemContado& item)
{
    const int id = itens.fieldByName(item.campoId).index();
    const QVariant digitada = itens.rowValue(linha, itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index());
    platform::Query servidor(data::kDataBase, nullptr);
    servidor.setSql(item.noServidor);
    // The id field's name doubles as the parameter's name, so the SQL in item.noServidor must have
    // a parameter called exactly campoId.
    servidor.paramByName(item.campoId).setValue(itens.rowValue(linha, id));
    servidor.open();
    if (servidor.isEmpty()) {
        platform::messageDlg(QStringLiteral("O material ") + material(itens, linha, item.campoNome) +
                                 QStringLiteral(" foi excluído desta conferência em outra estação de trabalho. A quantidade "
                                                "digitada aqui (") +
                                 quantidade(digitada) + QStringLiteral(") não foi gravada."),
                             platform::MsgType::Warning);
        // Dropped after the message, which still reads the material's code and name from this row.
        itens.dropRow(linha);
        return false;
    }
    // The count and VERSAO come from the same read, and both go to the row whichever way the user
    // answers, so the row does not end up with a count from one version and the number of another.
    const QHash<QString, QVariant> noServidor{
        {QStringLiteral("QUANTIDADE_CONFERIDA"), servidor.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).value()},
        {QStringLiteral("VERSAO"), servidor.fieldByName(QStringLiteral("VERSAO")).value()}};
    if (confirmaContagemDigitada(itens, linha, item.campoNome, noServidor.value(QStringLiteral("QUANTIDADE_CONFERIDA")), digitada)) {
        itens.rebaseRow(linha, noServidor);
        return true;
    }
    itens.revertRow(linha, noServidor);
    return false;
}

// The header's counterpart of resolveConflitoItem, with one question for the whole note. It works
// on row 0, the header's row. Here noServidor is the SQL to run, not the values read.
void resolveConflitoCabecalho(platform::DataSet& cabecalho, const QStringList& noServidor)
{
    platform::Query servidor(data::kDataBase, nullptr);
    servidor.setSql(noServidor);
    servidor.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
        .setValue(cabecalho.rowValue(0, cabecalho.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).index()));
    servidor.open();
    QHash<QString, QVariant> valores;
    // Keyed by the query's column names, which therefore have to match the header's field names.
    // Without a server row the map stays empty.
    for (int f = 0; !servidor.isEmpty() && f < servidor.fieldCount(); ++f)
        valores.insert(servidor.field(f).fieldName(), servidor.field(f).value());
    auto texto = [&](const char* campo) { return platform::Field::variantToString(valores.value(QString::fromLatin1(campo))); };
    const bool mantem =
        platform::messageDlg(QStringLiteral("Os dados da nota desta conferência foram alterados em outra estação de trabalho "
                                            "(Documento ") +
                                 texto("NUMERO_NOTA_ENTRADA") + QStringLiteral(", Série ") + texto("SERIE") +
                                 QStringLiteral("). Deseja manter os dados digitados aqui?"),
                             platform::MsgType::Confirmation, platform::mbYesNo) == platform::mrYes;
    if (mantem)
        cabecalho.rebaseRow(0, valores);
    else
        cabecalho.revertRow(0, valores);
}

// The heading depends on the number of warnings, singular for exactly one. An empty list would get
// the plural heading with nothing below it, so the caller tests for that first.
QString mensagemContagensSubstituidas(const QList<QHash<QString, QVariant>>& avisos)
{
    QString texto = avisos.size() == 1
                        ? QStringLiteral("Uma quantidade conferida por você foi substituída em outra estação de trabalho:")
                        : QStringLiteral("Quantidades conferidas por você foram substituídas em outra estação de trabalho:");
    for (const auto& a : avisos) {
        texto += QStringLiteral("\n- ") + platform::Field::variantToString(a.value(QStringLiteral("CODIGO_MATERIAL"))) +
                 QStringLiteral(" - ") + a.value(QStringLiteral("NOME_MATERIAL")).toString() +
                 QStringLiteral(": sua quantidade ") + quantidade(a.value(QStringLiteral("QUANTIDADE_SUBSTITUIDA"))) +
                 QStringLiteral(", substituída por ") + quantidade(a.value(QStringLiteral("QUANTIDADE_NOVA"))) +
                 QStringLiteral(" (") + a.value(QStringLiteral("USUARIO_SUBSTITUICAO")).toString() + QStringLiteral(", ") +
                 a.value(QStringLiteral("DATA_SUBSTITUICAO")).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                 QStringLiteral(")");
    }
    return texto + QStringLiteral("\nConfira essas quantidades.");
}

void avisaContagensSubstituidas(double ano, double numero, const QVariant& idConferencia)
{
    QList<QHash<QString, QVariant>> avisos;
    {
        // The rows are copied to memory and the query is destroyed at the end of this block, so it
        // does not stay open while the user reads the message.
        platform::Query ciencia(data::kDataBase, nullptr);
        ciencia.setSql(sql::cienciaContagensSubstituidas());
        ciencia.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        ciencia.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        ciencia.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setValue(idConferencia);
        ciencia.open();
        for (ciencia.first(); !ciencia.eof(); ciencia.next()) {
            QHash<QString, QVariant> aviso;
            // Copied under the column names, which mensagemContagensSubstituidas looks up again. A
            // column renamed in the SQL has to be renamed there too.
            for (int f = 0; f < ciencia.fieldCount(); ++f)
                aviso.insert(ciencia.field(f).fieldName(), ciencia.field(f).value());
            avisos.append(aviso);
        }
    }
    if (!avisos.isEmpty())
        platform::messageDlg(mensagemContagensSubstituidas(avisos), platform::MsgType::Warning);
}

// For each count changed here and not saved, keeps the row's id, the value first read and the
// value typed. redigitaContagens needs the value first read to tell another station's change from
// the user's own. Newly inserted rows belong to linhasIncluidas.
QList<ContagemDigitada> contagensDigitadas(const platform::DataSet& itens, const QString& campoId)
{
    QList<ContagemDigitada> contagens;
    if (!itens.active())
        return contagens;
    const int id = itens.fieldByName(campoId).index();
    const int quantidade = itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
    // The row being edited is not posted yet, so its update status may not show the change;
    // without this test a count still being typed would be lost.
    const bool editando = (itens.state() == platform::DataSetState::Edit) && itens.modified();
    for (int r = 0; r < itens.recordCount(); ++r)
        if ((editando && itens.recNo() == r + 1) || itens.rowUpdateStatus(r) == platform::UpdateStatus::Modified)
            contagens.append({itens.rowValue(r, id), itens.rowOldValue(r, quantidade), itens.rowValue(r, quantidade)});
    return contagens;
}

// Puts the typed counts back after a reload, asking only where the server's count has changed to
// something other than what was typed. It moves the dataset's current record, so a caller that
// wants the old position back has to use LinhaAtual.
void redigitaContagens(platform::DataSet& itens, const QList<ContagemDigitada>& contagens, const QString& campoId,
                       const QString& campoNome, const std::function<void(const QVariant& id)>& mantida)
{
    if (!itens.active())
        return;
    const int id = itens.fieldByName(campoId).index();
    // This local index hides the quantidade() helper inside the function.
    const int quantidade = itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
    for (const ContagemDigitada& c : contagens) {
        int linha = -1;
        for (int r = 0; r < itens.recordCount() && linha < 0; ++r)
            if (itens.rowValue(r, id) == c.id)
                linha = r;
        if (linha < 0)
            continue; // removed meanwhile
        // With 10 read and 12 typed: 10 now means nobody else changed it, and 12 goes in without a
        // question; 12 now leaves nothing to do; 15 now makes the user choose, and 12 goes in only
        // on Yes.
        const QVariant agora = itens.rowValue(linha, quantidade);
        if (agora == c.digitada ||
            (agora != c.lida && !confirmaContagemDigitada(itens, linha, campoNome, agora, c.digitada)))
            continue;
        // Reported only when the user's count replaces another station's. The callback is
        // optional, hence the test.
        if (agora != c.lida && mantida)
            mantida(c.id);
        itens.setRecNo(linha + 1);
        itens.edit();
        itens.field(quantidade).setValue(c.digitada);
        // Posted before the next count moves the dataset to another row.
        itens.post();
    }
}

// Copies the rows added here and not saved, including one still being inserted. Rows without a
// material code are left out, as there is no material to add again. The result is also empty when
// the dataset is closed or has no CODIGO_MATERIAL field.
QList<LinhaIncluida> linhasIncluidas(const platform::DataSet& itens)
{
    QList<LinhaIncluida> linhas;
    if (!itens.active())
        return linhas;
    const platform::Field* material = itens.findField(QStringLiteral("CODIGO_MATERIAL"));
    for (int r = 0; material && r < itens.recordCount(); ++r) {
        const bool inserindo = itens.state() == platform::DataSetState::Insert && itens.recNo() == r + 1;
        if ((!inserindo && itens.rowUpdateStatus(r) != platform::UpdateStatus::Inserted) ||
            platform::Field::variantToString(itens.rowValue(r, material->index())).trimmed().isEmpty())
            continue;
        LinhaIncluida linha;
        // Every field is copied, the id included, because reincluiLinhas uses it to recognise a
        // row that reached the server after all.
        for (int f = 0; f < itens.fieldCount(); ++f)
            linha.valores.insert(itens.field(f).fieldName(), itens.rowValue(r, f));
        linhas.append(linha);
    }
    return linhas;
}

// Adds the kept rows again after a reload, unless the reloaded list already has them. The same id
// means the row was saved and needs nothing. The same material under another id means it was added
// elsewhere, so the row is not repeated but reported. Otherwise a new row is appended.
void reincluiLinhas(platform::DataSet& itens, const QList<LinhaIncluida>& linhas)
{
    if (!itens.active() || linhas.isEmpty())
        return;
    const int id = itens.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index();
    const int material = itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
    QStringList perdidas;
    for (const LinhaIncluida& linha : linhas) {
        bool jaGravada = false, outraEstacao = false;
        for (int r = 0; r < itens.recordCount(); ++r) {
            // The id is tested first and the scan runs to the end, so finding the row itself wins
            // even if another row has the same material. Codes are compared as text, which makes
            // the numeric type of each side irrelevant.
            if (itens.rowValue(r, id) == linha.valores.value(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")))
                jaGravada = true;
            else if (platform::Field::variantToString(itens.rowValue(r, material)) ==
                     platform::Field::variantToString(linha.valores.value(QStringLiteral("CODIGO_MATERIAL"))))
                outraEstacao = true;
        }
        if (jaGravada)
            continue;
        if (outraEstacao) {
            perdidas << QStringLiteral("%1 - %2 (quantidade %3)")
                            .arg(platform::Field::variantToString(linha.valores.value(QStringLiteral("CODIGO_MATERIAL"))),
                                 platform::Field::variantToString(linha.valores.value(QStringLiteral("NOME_MATERIAL"))),
                                 quantidade(linha.valores.value(QStringLiteral("QUANTIDADE_CONFERIDA"))));
            continue;
        }
        itens.append(); // a new id, origin "M"
        // The old id is left out on purpose, since the appended row has its own. A field the
        // dataset lacks is skipped.
        for (const char* campo : {"CODIGO_MATERIAL", "NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA", "UNIDADE_MEDIDA",
                                  "QUANTIDADE_CONFERIDA"})
            if (const platform::Field* f = itens.findField(QString::fromLatin1(campo)))
                itens.field(f->index()).setValue(linha.valores.value(f->fieldName()));
        itens.post();
    }
    if (!perdidas.isEmpty())
        platform::messageDlg(QStringLiteral("Os materiais abaixo, incluídos manualmente aqui e não gravados, já foram incluídos "
                                            "nesta conferência em outra estação de trabalho; o que foi digitado aqui para eles "
                                            "não foi mantido:\n") +
                                 perdidas.join(u'\n'),
                             platform::MsgType::Warning);
}

// Remembers the row by its id and the focused column by its index. With no open data, or no such
// field, the key stays null and volta does nothing. The grid is held by reference, so it must
// outlive this object.
LinhaAtual::LinhaAtual(platform::DataGrid& grid, const QString& campoId) : grid_(grid), campoId_(campoId)
{
    const platform::DataSet* ds = grid.dataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    const platform::Field* id = ds->findField(campoId);
    chave_ = id ? ds->rowValue(ds->recNo() - 1, id->index()) : QVariant();
    coluna_ = grid.focusedColumn();
}

void LinhaAtual::volta() const
{
    platform::DataSet* ds = grid_.dataSet();
    if (chave_.isNull() || !ds || !ds->active() || ds->isEmpty() || !ds->findField(campoId_))
        return;
    // When the row has gone after the reload, the focus stays where the grid has it.
    if (!ds->locate(campoId_, chave_))
        return;
    // If no column had the focus before, the grid's present one is used, or column 0 when that is
    // negative too.
    grid_.setFocusedCell(ds->recNo() - 1, coluna_ >= 0 ? coluna_ : std::max(grid_.focusedColumn(), 0));
}

// Returns an empty note when nothing was typed, which makes redigitaNota do nothing. One changed
// field is enough to keep all seven, so that number, series, key and supplier are put back as a
// set.
NotaDigitada notaDigitada(const platform::DataSet& cabecalho)
{
    NotaDigitada nota;
    if (!cabecalho.active() || cabecalho.isEmpty())
        return nota;
    static const char* const kNota[] = {"NUMERO_NOTA_ENTRADA", "SERIE", "CODIGO_FORNECEDOR_NOTA", "CHAVE_ACESSO_NFE",
                                        "FORNECEDOR_COMPRA_NOTA", "FORNECEDOR_CNPJ_NOTA", "CGC_MATRIZ_NOTA"};
    bool digitou = false;
    for (const char* campo : kNota) {
        const platform::Field& f = cabecalho.fieldByName(QString::fromLatin1(campo));
        const QVariant lida = cabecalho.rowOldValue(0, f.index());
        nota.digitada.insert(f.fieldName(), f.value());
        nota.lida.insert(f.fieldName(), lida);
        digitou = digitou || platform::Field::variantToString(f.value()) != platform::Field::variantToString(lida);
    }
    if (!digitou)
        return {};
    return nota;
}

// Puts the typed note back into the reloaded header. The values are set but not posted, so the
// header is left in edit state.
void redigitaNota(platform::DataSet& cabecalho, const NotaDigitada& nota)
{
    if (nota.vazia() || !cabecalho.active() || cabecalho.isEmpty())
        return;
    // Compares the reloaded values with those first read here, not with the typed ones: a
    // difference means the note changed elsewhere, and only then is the user asked.
    bool mudou = false;
    for (auto it = nota.lida.begin(); it != nota.lida.end(); ++it)
        mudou = mudou || platform::Field::variantToString(cabecalho.fieldByName(it.key()).value()) !=
                             platform::Field::variantToString(it.value());
    if (mudou && platform::messageDlg(QStringLiteral("Os dados da nota desta conferência foram alterados em outra estação "
                                                     "de trabalho. Deseja manter os dados digitados aqui?"),
                                      platform::MsgType::Confirmation, platform::mbYesNo) != platform::mrYes)
        return;
    // A header already being edited or inserted stays in that state, and its new values go into
    // the same edit.
    if (cabecalho.state() != platform::DataSetState::Edit && cabecalho.state() != platform::DataSetState::Insert)
        cabecalho.edit();
    for (auto it = nota.digitada.begin(); it != nota.digitada.end(); ++it)
        cabecalho.fieldByName(it.key()).setValue(it.value());
}

QString mensagemExclusaoRecusada()
{
    return QStringLiteral("O material foi alterado em outra estação de trabalho e não foi excluído. A tela será carregada "
                          "novamente.");
}

// The text promises that nothing was saved and that the reload keeps the typing, so it fits only
// where the caller does both.
QString mensagemVersaoAlterada()
{
    return QStringLiteral("Esta conferência foi alterada em outra estação de trabalho depois de lida aqui. Nada foi gravado. "
                          "A tela será carregada novamente, mantendo o que foi digitado aqui; confira e tente novamente.");
}

// Fits only once the earlier save is known to have reached the database, since it tells the user
// not to expect a retry.
QString mensagemGravacaoConcluida()
{
    return QStringLiteral("A gravação anterior, cuja confirmação se perdeu com a conexão, foi concluída no banco de dados. "
                          "A tela será carregada novamente.");
}

QString mensagemTelaRecarregada()
{
    return QStringLiteral("A conexão com o banco de dados foi refeita e esta tela foi carregada novamente, mantendo o que "
                          "foi digitado aqui e não gravado. Confira e tente novamente.");
}

} // namespace checking
