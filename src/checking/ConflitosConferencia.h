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
void resolveConflitoItem(platform::DataSet& itens, int linha, const ItemContado& item);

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
void redigitaContagens(platform::DataSet& itens, const QList<ContagemDigitada>& contagens, const QString& campoId,
                       const QString& campoNome);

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

// A row removed at this workstation that another changed meanwhile: nothing was removed.
QString mensagemExclusaoRecusada();

// A close or re-opening that found the record written elsewhere since it was read.
QString mensagemVersaoAlterada();

// A save whose answer was lost with the connection had been written after all.
QString mensagemGravacaoConcluida();
// A window whose data was closed under it (a new connection) read it again.
QString mensagemTelaRecarregada();

} // namespace checking
