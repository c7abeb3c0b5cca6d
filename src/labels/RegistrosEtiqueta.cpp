// The database side of a label on the label thread: the production box record and its
// side records, the pieces per slaughter lot, second copies, the slaughter registry flag
// and the undo of what a label that was not printed wrote.
#include "GeraEtiquetaTesteira.h"

#include "DatabaseRoutines.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ValoresParametro.h"

using platform::FieldType;
using namespace labels::parametro;

namespace {

// (a function: the module's globals may need no initialisation at load)
QString problemas()
{
    // Ends in a carriage return so that the error's own text, which the handlers append, starts on
    // a new line of the message.
    return QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");
}

} // namespace

// One try block covers the whole sequence: the box row, the reprocessing of the earlier lot, the
// link to the internal labels and the automatic production row. The box goes first because the
// last two steps store its id. On a std::exception other than EAbort the handler shows the text,
// calls DesfazerEtiqueta and leaves with EAbort. The successful path has no commit of its own.
void TGeraEtiquetaTesteira::GravarLoteEntrada()
{
    // Returning before the sequence is read spends no id on a label that failed validation.
    if (!validouEtq)
        return;
    try {
        const TEtiqueta& e = etiqueta;
        // The new id goes into the member, not into a local: e refers to the same object, so the
        // binds below see it, and GravarLotesAbate and DesfazerEtiqueta use it later to find this
        // box.
        etiqueta.idLoteEntradaGerado = data::ProximoSequencial(QStringLiteral("tavro_pcp.sq_lote_entrada"), dataBaseNameThread);
        platform::Query q(dataBaseNameThread, nullptr);
        // The production, expiry and print dates are cut to the day by the server, so a box
        // produced at 14:32 is stored with 00:00 of that day. Column list and value list must stay
        // in the same order, since SQL pairs them by position; the binds below go by name and may
        // come in any order.
        q.setSql(QStringList{
            QStringLiteral("insert into tavro_pcp.lote_entrada"),
            QStringLiteral("  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, especie_movimento,"),
            QStringLiteral("   id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total, reimpressao, producao,"),
            QStringLiteral("   reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, id_item_tabela_pcp, data_impressa,"),
            QStringLiteral("   data_abate, id_lote_anterior, data_congelamento, sexo, codigo_sif, id_local_producao, id_linha_producao,"),
            QStringLiteral("   id_ordem_venda, sequencial_pedido, id_pallet, nome_terminal, peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO,"),
            QStringLiteral("   UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA, ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA, PESO_RECIPIENTE,"),
            QStringLiteral("   ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM)"),
            QStringLiteral("values"),
            QStringLiteral("  (:id_lote_entrada, :numero_caixa, date_trunc('day', CAST(:data_producao AS TIMESTAMP)), :sequencial_produto,"),
            QStringLiteral("   :peso, :tipo_movimento, :especie_movimento, :id_parametro_lote,"),
            QStringLiteral("   date_trunc('day', CAST(:data_validade AS TIMESTAMP)), :quantidade, :tipo_embalagem, :tara_total,"),
            QStringLiteral("   :reimpressao, :producao, :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma,"),
            QStringLiteral("   :id_item_tabela_pcp, date_trunc('day', CAST(:data_impressa AS TIMESTAMP)), :data_abate, :id_lote_anterior,"),
            QStringLiteral("   :data_congelamento, :sexo, :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda,"),
            QStringLiteral("   :sequencial_pedido, :id_pallet, :nome_terminal, :peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO,"),
            QStringLiteral("   :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA, :ID_RECIPIENTE_INDUSTRIAL, :TARA_TOTAL_VARA, :PESO_RECIPIENTE,"),
            QStringLiteral("   :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)")});
        // The return type is spelled out because a plain lambda would return a copy of the
        // parameter, and the values would then be set on that copy instead of on the query.
        auto p = [&q](const char* name) -> platform::Param& { return q.paramByName(QString::fromLatin1(name)); };
        numero(p("id_lote_entrada"), e.idLoteEntradaGerado);
        texto(p("numero_caixa"), e.numeroCaixa);
        dataHora(p("data_producao"), e.dataProducao);
        numero(p("sequencial_produto"), e.sequencialProduto);
        numero(p("peso"), e.pesoLiquido);
        numero(p("tipo_movimento"), e.tipoMovimento);
        texto(p("especie_movimento"), e.especieMovimento);
        numero(p("id_parametro_lote"), e.idParametroLote);
        dataHora(p("data_validade"), e.dataValidade);
        p("quantidade").setAsInteger(e.qtdPC);
        numero(p("tipo_embalagem"), e.tipoEmbalagem);
        numero(p("tara_total"), e.tara);
        p("reimpressao").setAsInteger(e.reimpressao);
        p("producao").setAsInteger(e.producao);
        p("reprocessamento").setAsInteger(e.reprocessamento);
        numero(p("tara_embalagem"), e.taraEmbalagem);
        numero(p("tara_caixa"), e.taraCaixa);
        numero(p("id_tabela_pcp"), e.idTabelaPcp);
        numero(p("id_idioma"), e.idIdioma);
        numero(p("id_item_tabela_pcp"), e.idItemTabelaPcp);
        dataHora(p("data_impressa"), e.dataImpressa);
        // Bound as a pure date, as is data_congelamento below; neither has a date_trunc in the
        // statement.
        dataHora(p("data_abate"), e.dataAbate, FieldType::Date);
        // The same earlier lot is passed to reprocessar_lote_entrada below and, on an undo, to
        // desfazer_reprocessamento.
        numero(p("id_lote_anterior"), e.idLoteAnteriorRep);
        dataHora(p("data_congelamento"), e.dataCongelamento, FieldType::Date);
        texto(p("sexo"), e.sexo);
        texto(p("codigo_sif"), e.codigoSif);
        numero(p("id_local_producao"), e.idLocalProducao);
        numero(p("id_linha_producao"), e.idLinhaProducao);
        numero(p("id_ordem_venda"), e.idOrdemVenda);
        numero(p("sequencial_pedido"), e.sequencialPedido);
        numero(p("id_pallet"), e.idPallet);
        texto(p("nome_terminal"), e.nomeTerminal);
        numeroOuNulo(p("peso_padrao_real"), e.pesoPadraoReal);
        numeroOuNulo(p("ID_PROCESSO"), e.idProcesso);
        texto(p("AGRUPARPROCESSO"), e.agruparProcesso);
        // The flag travels as the number 1 or 0.
        p("UTILIZA_PROCESSO_PRODUCAO").setAsFloat(e.utilizaProcessoProducao ? 1 : 0);
        numero(p("QTDE_VARA"), e.qtdeVara);
        numeroOuNulo(p("ID_RECIPIENTE_INDUSTRIAL"), e.idRecipienteIndustrial);
        numero(p("TARA_TOTAL_VARA"), e.taraTotalVara);
        numero(p("PESO_RECIPIENTE"), e.pesoRecipiente);
        // The two origin ids are held as variants, so they are turned into numbers before they are
        // bound.
        numeroOuNulo(p("ID_RECEPCAO_ORIGEM"), platform::Field::variantToFloat(e.idRecepcaoOrigem));
        numeroOuNulo(p("ID_RASTREIO_ORIGEM"), platform::Field::variantToFloat(e.idRastreioOrigem));
        q.execSql();

        // Runs only for the exact value 1, the same test DesfazerEtiqueta makes, so both sides
        // agree on which labels touched an earlier lot. Change the two conditions together.
        if (e.reprocessamento == 1) {
            platform::Query rep(dataBaseNameThread, nullptr);
            rep.setSql(QStringLiteral("select tavro_pcp.reprocessar_lote_entrada(:id_lote_entrada)"));
            numero(rep.paramByName(QStringLiteral("id_lote_entrada")), e.idLoteAnteriorRep);
            rep.execSql();
        }
        if (platform::DataSet* internas = e.Q_EtiquetaInterna) {
            // The caller's dataset lives on the user-interface thread and its connection:
            // it is read and read again there; only the updates run here.
            QList<double> ids;
            bool aberta = false;
            // The lambda writes to ids and aberta by reference, so this relies on sincroniza
            // returning only after the lambda has run. Copying the ids out lets the updates below
            // work without touching the dataset from this thread.
            sincroniza([internas, &ids, &aberta] {
                aberta = internas->active();
                // A closed dataset leaves the list empty and aberta false, which skips both the
                // updates and the reopening.
                if (aberta)
                    for (int r = 0; r < internas->recordCount(); ++r)
                        ids << platform::Field::variantToFloat(internas->rowValue(r, internas->fieldByName(QStringLiteral("ID")).index()));
            });
            if (aberta) {
                // One update per internal label: three ids mean three statements, each setting the
                // new box id on one row.
                for (double id : std::as_const(ids)) {
                    platform::Query liga(dataBaseNameThread, nullptr);
                    liga.setSql(QStringLiteral("update TAVRO_PCP.ETIQUETA_INTERNA set ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA"
                                               " where ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA"));
                    numero(liga.paramByName(QStringLiteral("ID_LOTE_ENTRADA")), e.idLoteEntradaGerado);
                    liga.paramByName(QStringLiteral("ID_ETIQUETA_INTERNA")).setAsFloat(id);
                    liga.execSql();
                }
                // Reached only if the dataset was open at the first visit, so one the caller keeps
                // closed is not opened here. With no rows in it there are no updates, but it is
                // still read again.
                sincroniza([internas] {
                    internas->close();
                    internas->open();
                });
            }
        }
        if (e.geraProducaoAutomatica) {
            platform::Query seq(dataBaseNameThread, nullptr);
            // The id is fetched first because the insert below names it explicitly.
            seq.setSql(QStringLiteral("select nextval('tavro_pcp.sq_producao_automatica') id_producao_automatica"));
            seq.open();
            const double id = seq.field(0).asFloat();
            platform::Query pa(dataBaseNameThread, nullptr);
            // The creation time, in whole seconds, and the user come from the server's session,
            // not from this workstation. The production date has no date_trunc here, unlike in the
            // box row.
            pa.setSql(QStringList{
                QStringLiteral("insert into tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"),
                QStringLiteral("  id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp,"),
                QStringLiteral("  origem_automatica)"),
                QStringLiteral("values (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,"),
                QStringLiteral("  localtimestamp(0), session_user, :string_plc, :mensagem_erro, :id_tabela_pcp, 0)")});
            pa.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(id);
            numero(pa.paramByName(QStringLiteral("id_linha_producao")), e.idLinhaProducao);
            numero(pa.paramByName(QStringLiteral("id_pre_etiqueta")), e.PreEtiquetaID);
            numero(pa.paramByName(QStringLiteral("id_lote_entrada")), e.idLoteEntradaGerado);
            dataHora(pa.paramByName(QStringLiteral("data_producao")), e.dataProducao);
            // Three parts joined by percent signs: the reading, the pieces with at least two
            // digits, and the weight times 1000 followed by g. A reading R with 3 pieces and 12.5
            // gives R%03%12500g. Fifteen significant digits keep binary rounding noise of the
            // product out of the text.
            pa.paramByName(QStringLiteral("string_plc"))
                .setAsString(e.PreEtiquetasLeitura + u'%' + platform::formatFloat(QStringLiteral("00"), e.PreEtiquetaQtdePecas) + u'%' +
                             QString::number(e.pesoLiquido * 1000, 'g', 15) + u'g');
            // The column also takes this plain success text, so a filled mensagem_erro does not by
            // itself mean a failure.
            pa.paramByName(QStringLiteral("mensagem_erro")).setAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
            numero(pa.paramByName(QStringLiteral("id_tabela_pcp")), e.idTabelaPcp);
            pa.execSql();
        }
    } catch (const platform::EAbort&) {
        // Must stay ahead of the general handler: an EAbort passes on as it is, with no message
        // and no undo.
        throw;
    } catch (const std::exception& ex) {
        const auto* erro = dynamic_cast<const platform::Exception*>(&ex);
        // A platform exception gives its own message; for others what() is read as UTF-8. From
        // here on the local name texto hides the binding helper texto() inside this handler.
        const QString texto = problemas() + (erro ? erro->message() : QString::fromUtf8(ex.what()));
        mensagem(texto, 12);
        // The prefix tells in the recorded reason which step failed: 05 for the box record, 06 for
        // the slaughter lots.
        DesfazerEtiqueta(QStringLiteral("05-") + texto);
        // The user has already seen the text, so what leaves is an EAbort that carries none.
        throw platform::EAbort();
    }
}

// Must run after GravarLoteEntrada, whose generated box id every row refers to. The list is used
// up by the call: it is released on success and on failure alike, so a second call for the same
// label returns at once instead of recording the lots twice.
void TGeraEtiquetaTesteira::GravarLotesAbate()
{
    // A null list means there is nothing to record. An empty one passes this test, makes no calls
    // and is released.
    if (!validouEtq || !etiqueta.listaLoteAbate)
        return;
    try {
        // This copy of the shared pointer keeps the list alive for the loop, even if the label's
        // own pointer is reset meanwhile.
        const std::shared_ptr<QList<TLoteAbate>> lista = etiqueta.listaLoteAbate;
        for (const TLoteAbate& lote : *lista) {
            platform::Query q(dataBaseNameThread, nullptr);
            q.setSql(QStringLiteral("select tavro_pcp.gravar_lote_entrada_lote_abate(:QUANTIDADE_PECA, :ID_LOTE_ENTRADA_LOTE_ABATE,"
                                    " :ID_LOTE_ENTRADA, :ID_LOTE_ABATE)"));
            numero(q.paramByName(QStringLiteral("QUANTIDADE_PECA")), lote.quantidadePeca);
            // Each lot draws its own sequence number, so a list of three lots takes three.
            q.paramByName(QStringLiteral("ID_LOTE_ENTRADA_LOTE_ABATE"))
                .setAsFloat(data::ProximoSequencial(QStringLiteral("TAVRO_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"), dataBaseNameThread));
            numero(q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")), etiqueta.idLoteEntradaGerado);
            numero(q.paramByName(QStringLiteral("ID_LOTE_ABATE")), lote.idLoteAbate);
            q.execSql();
        }
        etiqueta.listaLoteAbate.reset();
    } catch (const std::exception& ex) {
        const auto* erro = dynamic_cast<const platform::Exception*>(&ex);
        const QString texto = problemas() + (erro ? erro->message() : QString::fromUtf8(ex.what()));
        // Released before the message and the undo, so the list is gone even if one of those
        // throws.
        etiqueta.listaLoteAbate.reset();
        mensagem(texto, 12);
        DesfazerEtiqueta(QStringLiteral("06-") + texto);
        throw platform::EAbort();
    }
}

// Works on the label passed in, not on the member etiqueta, so the caller chooses which one is
// marked. Errors are not caught here and reach the caller without a message or an undo.
void TGeraEtiquetaTesteira::MarcarAbateImpresso(const TEtiqueta& etq)
{
    platform::Query q(dataBaseNameThread, nullptr);
    q.setSql(QStringLiteral("select tavro_pec.marcar_abate_impresso(:CRACHA, :DATA_ABATE, :CODIGO_EMPRESA, :SEGUNDA_VIA)"));
    texto(q.paramByName(QStringLiteral("CRACHA")), etq.cracha);
    dataHora(q.paramByName(QStringLiteral("DATA_ABATE")), etq.dataAbate, FieldType::Date);
    numero(q.paramByName(QStringLiteral("CODIGO_EMPRESA")), etq.codigoEmpresa);
    q.paramByName(QStringLiteral("SEGUNDA_VIA")).setAsFloat(etq.seta2ViaImpressa ? 1 : 0);
    q.execSql();
}

// Two statements with different keys: the flag is set by box number, the reason is stored under
// the lot id. Printing yet another copy leaves the flag at 1 but inserts one more reason row.
// There is no commit and no handler here.
void TGeraEtiquetaTesteira::MarcarSegundaVia()
{
    platform::Query marca(dataBaseNameThread, nullptr);
    marca.setSql(QStringLiteral("update tavro_pcp.lote_entrada set segunda_via = 1 where numero_caixa = :numero_caixa"));
    texto(marca.paramByName(QStringLiteral("numero_caixa")), etiqueta.numeroCaixa);
    marca.execSql();
    platform::Query motivo(dataBaseNameThread, nullptr);
    motivo.setSql(QStringLiteral("insert into TAVRO_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)"
                                 " values (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
    // This is the id of the box being printed again, not idLoteEntradaGerado, which belongs to a
    // box newly recorded by GravarLoteEntrada.
    numero(motivo.paramByName(QStringLiteral("ID_LOTE_ENTRADA")), etiqueta.idLoteEntrada);
    numero(motivo.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")), etiqueta.idMotivoSegundaVia);
    texto(motivo.paramByName(QStringLiteral("ESTACAO")), etiqueta.nomeTerminal);
    motivo.execSql();
}

// Takes back only the flag, found by box number as in MarcarSegundaVia; the reason row in
// SEGUNDA_VIA is not touched.
void TGeraEtiquetaTesteira::DesmarcarSegundaVia()
{
    platform::Query q(dataBaseNameThread, nullptr);
    q.setSql(QStringLiteral("update tavro_pcp.lote_entrada set segunda_via = 0 where numero_caixa = :numero_caixa"));
    texto(q.paramByName(QStringLiteral("numero_caixa")), etiqueta.numeroCaixa);
    q.execSql();
}

// Each block undoes one kind of write and runs only if the label's own flag says that kind
// applies, so one call may run none, some or all of them. The reason text is used only when the
// box is cancelled.
void TGeraEtiquetaTesteira::DesfazerEtiqueta(const QString& motivo)
{
    bool executou = false;
    if (etiqueta.atualizaPrateleira) {
        platform::Query q(dataBaseNameThread, nullptr);
        // Done before the box is cancelled, so that no shelf item still refers to it when it is
        // deleted.
        q.setSql(QStringLiteral("update tavro_pcp.item_prateleira set id_lote_entrada = null where id_lote_entrada = :id_lote_entrada"));
        numero(q.paramByName(QStringLiteral("id_lote_entrada")), etiqueta.idLoteEntradaGerado);
        q.execSql();
        executou = true;
    }
    if (etiqueta.geraLoteEntrada) {
        // The box is deleted while the server knows why: its delete trigger records the
        // box and the reason among the boxes that were not printed.
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(QStringLiteral("select tavro_pcp.pkg_lote_entrada_cancelar_impressao(:id_lote_entrada, :motivo)"));
        numero(q.paramByName(QStringLiteral("id_lote_entrada")), etiqueta.idLoteEntradaGerado);
        q.paramByName(QStringLiteral("motivo")).setAsString(motivo);
        q.execSql();
        executou = true;
    }
    // Gives the earlier lot back, found by its own id and not by that of the new box.
    if (etiqueta.reprocessamento == 1) {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(QStringLiteral("select tavro_pcp.desfazer_reprocessamento(:id_lote_entrada)"));
        numero(q.paramByName(QStringLiteral("id_lote_entrada")), etiqueta.idLoteAnteriorRep);
        q.execSql();
        executou = true;
    }
    platform::Database& db = platform::Database::byName(dataBaseNameThread);
    // The undo has to outlast the EAbort the recording methods throw next, hence the commit here.
    // It ends the whole transaction, so other pending work on this connection is committed with
    // it. When no block ran, an open transaction is left as it was.
    if (executou && db.inTransaction())
        db.commit();
}
