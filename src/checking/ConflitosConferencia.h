#pragma once
// What a checking window does when a row it writes was changed or removed at another
// workstation since it was read: the user sees both values and says which stands; the
// row is then rebased on the server's values (the typed one stands and is written over
// them), reverted to them, or taken off the list when it is gone.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace platform {
class DataGrid;
class DataSet;
}

namespace checking {

// The counted quantity of one item row. `noServidor` reads QUANTIDADE_CONFERIDA and
// VERSAO of the row whose id is in `campoId` (its one parameter has that name);
// `campoNome` names the material's name field.
struct ItemContado
{
    QStringList noServidor;
    QString campoId;
    QString campoNome;
};
// True when the count typed here stands over the one written elsewhere (the row was
// rebased on it); false when the other stands or the row is gone.
bool resolveConflitoItem(platform::DataSet& itens, int linha, const ItemContado& item);

// Asks whether the quantity typed here stands over the one counted elsewhere for the
// row's material (CODIGO_MATERIAL and `campoNome`); true: the typed one.
bool confirmaContagemDigitada(const platform::DataSet& itens, int linha, const QString& campoNome, const QVariant& noServidor,
                              const QVariant& digitada);

// The invoice data of a check's header: `noServidor` reads the same fields as the header
// (and VERSAO_CABECALHO) for :ID_CONFERENCIA_FISICA_OC.
void resolveConflitoCabecalho(platform::DataSet& cabecalho, const QStringList& noServidor);

// Counts typed here and not written (the row being typed, rows whose write failed), to be
// typed again over the list read anew.
struct ContagemDigitada
{
    QVariant id, lida, digitada;
};
QList<ContagemDigitada> contagensDigitadas(const platform::DataSet& itens, const QString& campoId);
// Types each count again into its row (each post writes it) where the row still holds
// what was read; where another workstation changed it, the user says which stands.
// `mantida` is called with a row's id, before its post, when the typed count stands over
// one written elsewhere.
void redigitaContagens(platform::DataSet& itens, const QList<ContagemDigitada>& contagens, const QString& campoId,
                       const QString& campoNome, const std::function<void(const QVariant& id)>& mantida = {});

// Rows added by hand here with their material and not written (the row being typed, rows
// whose write failed or was refused), to be added again over the list read anew.
struct LinhaIncluida
{
    QHash<QString, QVariant> valores; // by field name
};
QList<LinhaIncluida> linhasIncluidas(const platform::DataSet& itens);
// Adds each row again (each post writes it) unless the list read anew has it already
// (its write had landed) or has its material from another workstation: then the user is
// told which material and count were not kept.
void reincluiLinhas(platform::DataSet& itens, const QList<LinhaIncluida>& linhas);

// The grid's current row, by the key in `campoId`, and its column: put back after the list
// was read again (a row gone meanwhile leaves the list where the reading put it).
class LinhaAtual
{
public:
    LinhaAtual(platform::DataGrid& grid, const QString& campoId);
    void volta() const;

private:
    platform::DataGrid& grid_;
    QString campoId_;
    QVariant chave_;
    int coluna_ = -1;
};

// The invoice data typed here into a check's header and not written (its fields as typed
// and as read), to be typed again over the header read anew; empty when nothing was typed.
struct NotaDigitada
{
    QHash<QString, QVariant> digitada, lida;
    bool vazia() const { return digitada.isEmpty(); }
};
NotaDigitada notaDigitada(const platform::DataSet& cabecalho);
// Puts it back into the header (in edit, not written) when the header still holds what
// was read; when another workstation changed it, the user says which stands.
void redigitaNota(platform::DataSet& cabecalho, const NotaDigitada& nota);

// Counts of this login for an order's check (`idConferencia`) or its redispatch count
// (null) that another workstation replaced by its own, having been shown both: told here
// in one message (each material with both counts, who replaced it and when), once each.
// Called by the windows after each save and when they close.
void avisaContagensSubstituidas(double ano, double numero, const QVariant& idConferencia);
// The message, from the notices' rows (CODIGO_MATERIAL, NOME_MATERIAL,
// QUANTIDADE_SUBSTITUIDA, QUANTIDADE_NOVA, USUARIO_SUBSTITUICAO, DATA_SUBSTITUICAO).
QString mensagemContagensSubstituidas(const QList<QHash<QString, QVariant>>& avisos);

namespace sql {
// Names the rows a save writes over another login's count (see GravacaoPorSituacao).
inline QStringList marcaSubstituicoesConferencia()
{
    return {QStringLiteral("SELECT SET_CONFIG('tavro.substitui_itens_conferencia', CAST(:IDS AS TEXT), TRUE)")};
}
inline QStringList marcaSubstituicoesRedespacho()
{
    return {QStringLiteral("SELECT SET_CONFIG('tavro.substitui_redespacho', CAST(:IDS AS TEXT), TRUE)")};
}
// The login's notices of replaced counts, marked as shown as they are read.
inline QStringList cienciaContagensSubstituidas()
{
    return {QStringLiteral("SELECT CODIGO_MATERIAL, NOME_MATERIAL, QUANTIDADE_SUBSTITUIDA, QUANTIDADE_NOVA,"),
            QStringLiteral("       USUARIO_SUBSTITUICAO, DATA_SUBSTITUICAO"),
            QStringLiteral("  FROM TAVRO_MAT.CIENCIA_CONTAGENS_SUBSTITUIDAS(CAST(:ANO_ORDEM_COMPRA AS NUMERIC),"),
            QStringLiteral("       CAST(:NUMERO_ORDEM_COMPRA AS NUMERIC), CAST(:ID_CONFERENCIA_FISICA_OC AS NUMERIC))")};
}
} // namespace sql

// A row removed at this workstation that another changed meanwhile: nothing was removed.
QString mensagemExclusaoRecusada();

// A close or re-opening that found the record written elsewhere since it was read.
QString mensagemVersaoAlterada();

// A save whose answer was lost with the connection had been written after all.
QString mensagemGravacaoConcluida();
// A window whose data was closed under it (a new connection) read it again.
QString mensagemTelaRecarregada();

} // namespace checking
