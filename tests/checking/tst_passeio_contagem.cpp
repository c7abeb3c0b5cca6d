// A seeded random walk of a checker's actions on the two counting windows (the purchase
// checking window on order 4, the redispatch detail window on order 20): clicks and double
// clicks on any cell, digits, comma, Backspace, Enter, Tab, Shift+Tab, arrows, F2, Esc,
// pauses, and the toolbar's buttons, every one through the window's event queue. Esc in an
// editor keeps its count and leaves, as both windows do; rows added by hand ("+") are not
// part of the walk. A small model says what
// the count cells must show, what an open editor must hold (and whether its whole text is
// selected), which messages come and what the database must hold; it is compared with
// the window and the database after every step. The model takes from the window only
// where the window is (current row, whether the grid has the focus, a caret placed by a
// click), never a value.
//
// A failing walk is shrunk (chunks and single actions dropped while it still fails,
// each try from a fresh database and window, bounded in time) and printed as a list of
// actions.
//
//   TAVRO_WALK_SEED=n      replays seed n (on both windows) instead of the fixed and random seeds
//   TAVRO_WALK_STEPS=n     actions per window and seed
//   TAVRO_WALK_RANDOM=n    random seeds besides the fixed one (default 2)
//   TAVRO_WALK_SHRINK_MS=n  bounds the shrinking of a failing walk (default 60000; 0: none)
//   TAVRO_WALK_TRACE=1     prints every action with where the grid is afterwards
//   bench/passeio.sh       long runs with random seeds
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoComprasDetalhe.h"
#include "ConferenciaFisicaRedespachoDetalhe.h"
#include "DataModuleLibrary.h"
#include "Erro.h"
#include "GridChecks.h"
#include "KeyBurst.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "TestDatabase.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <optional>

using namespace platform;
using Compras = TF_ConferenciaFisicaRedespachoComprasDetalhe;
using Redespacho = TF_ConferenciaFisicaRedespachoDetalhe;

namespace {

int year() { return QDate::currentDate().year(); }

enum class Janela { Compras, Redespacho };

// --- actions -------------------------------------------------------------------------------

struct Acao
{
    enum Tipo { Clique, DuploClique, Tecla, Pausa, Gravar, Sair, Conferir, Abrir } tipo = Pausa;
    int linha = 0;      // Clique (-1: the current row, wherever it is)
    int coluna = 0;     // Clique: 0..3 (material, name, unit, count)
    Qt::Key tecla = Qt::Key_unknown;
    Qt::KeyboardModifiers mod = Qt::NoModifier;
    int ms = 0;         // Pausa
    bool sim = true;    // Sair: the answer to "leave without saving?"; Abrir: an invoice number on the check

    QString texto() const
    {
        switch (tipo) {
        case Clique:
        case DuploClique:
            return QStringLiteral("%1 %2 %3")
                .arg(tipo == Clique ? QStringLiteral("click") : QStringLiteral("double click"))
                .arg(linha < 0 ? QStringLiteral("the current row") : QStringLiteral("row %1").arg(linha))
                .arg(QStringList{"material", "name", "unit", "count"}.at(coluna));
        case Tecla: {
            if (tecla >= Qt::Key_0 && tecla <= Qt::Key_9)
                return QStringLiteral("key %1").arg(QChar(u'0' + (tecla - Qt::Key_0)));
            static const QHash<int, QString> nomes{{Qt::Key_Comma, "key ,"},        {Qt::Key_Backspace, "Backspace"},
                                                   {Qt::Key_Return, "Enter"},        {Qt::Key_Tab, "Tab"},
                                                   {Qt::Key_Backtab, "Shift+Tab"},   {Qt::Key_Up, "Up"},
                                                   {Qt::Key_Down, "Down"},           {Qt::Key_Left, "Left"},
                                                   {Qt::Key_Right, "Right"},         {Qt::Key_Escape, "Esc"},          {Qt::Key_F2, "F2"}};
            return nomes.value(tecla, QStringLiteral("key %1").arg(int(tecla)));
        }
        case Pausa:
            return QStringLiteral("pause %1 ms").arg(ms);
        case Gravar:
            return QStringLiteral("&Gravar");
        case Sair:
            return QStringLiteral("&Sair (answer %1)").arg(sim ? "yes" : "no");
        case Conferir:
            return QStringLiteral("&Conferido/&Fechar/&Reabrir");
        case Abrir:
            return QStringLiteral("open the window (%1)").arg(sim ? "invoice number on the check" : "no invoice number");
        }
        return {};
    }
};

QList<Acao> gera(quint64 seed, int passos, Janela janela, int linhas)
{
    QRandomGenerator rng(seed);
    QList<Acao> out;
    const auto tecla = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        Acao a;
        a.tipo = Acao::Tecla;
        a.tecla = k;
        a.mod = m;
        return a;
    };
    while (out.size() < passos) {
        const int p = int(rng.bounded(1000));
        Acao a;
        if (p < 170) {
            // a count cell: any row, or the one the person is on
            a.tipo = Acao::Clique;
            a.linha = p < 70 ? -1 : int(rng.bounded(linhas));
            a.coluna = 3;
        } else if (p < 205) {
            a.tipo = Acao::Clique;
            a.linha = int(rng.bounded(linhas));
            a.coluna = int(rng.bounded(3));
        } else if (p < 215) {
            a.tipo = Acao::DuploClique;
            a.linha = rng.bounded(2) ? -1 : int(rng.bounded(linhas));
            a.coluna = 3;
        } else if (p < 220) {
            a = tecla(Qt::Key_F2);
        } else if (p < 480) {
            a = tecla(Qt::Key(Qt::Key_0 + int(rng.bounded(10))));
        } else if (p < 510) {
            a = tecla(Qt::Key_Comma);
        } else if (p < 570) {
            a = tecla(Qt::Key_Backspace);
        } else if (p < 690) {
            a = tecla(Qt::Key_Return);
        } else if (p < 740) {
            a = tecla(Qt::Key_Tab);
        } else if (p < 770) {
            a = tecla(Qt::Key_Backtab, Qt::ShiftModifier);
        } else if (p < 830) {
            a = tecla(rng.bounded(2) ? Qt::Key_Up : Qt::Key_Down);
        } else if (p < 860) {
            a = tecla(rng.bounded(2) ? Qt::Key_Left : Qt::Key_Right);
        } else if (p < 925) {
            a.tipo = Acao::Pausa;
            a.ms = int(rng.bounded(40));
        } else if (p < 930) {
            a.tipo = Acao::Pausa;
            a.ms = 200 + int(rng.bounded(601));
        } else if (p < 945) {
            a = tecla(Qt::Key_Escape);
        } else if (p < 960) {
            a.tipo = janela == Janela::Compras ? Acao::Gravar : Acao::Sair;
        } else if (p < 980) {
            a.tipo = Acao::Sair;
            a.sim = rng.bounded(2) == 0;
        } else {
            a.tipo = Acao::Conferir;
        }
        out << a;
        // A second click on the same cell, at once or a moment later.
        if (a.tipo == Acao::Clique && rng.bounded(10) < 3) {
            if (rng.bounded(2)) {
                Acao pausa;
                pausa.tipo = Acao::Pausa;
                pausa.ms = int(rng.bounded(400));
                out << pausa;
            }
            out << a;
        }
        // What a closing action leaves: the window opened again, with or without an
        // invoice number on the check (a no-op when the window stayed open).
        if (a.tipo == Acao::Gravar || a.tipo == Acao::Sair || a.tipo == Acao::Conferir ||
            (a.tipo == Acao::Tecla && a.tecla == Qt::Key_Escape)) {
            Acao abrir;
            abrir.tipo = Acao::Abrir;
            abrir.sim = rng.bounded(5) != 0;
            out << abrir;
            // most people start with a click on a count
            if (rng.bounded(10) < 8) {
                Acao clique;
                clique.tipo = Acao::Clique;
                clique.linha = int(rng.bounded(linhas));
                clique.coluna = 3;
                out << clique;
            }
        }
    }
    // At the end the window is left through "&Sair".
    Acao fim;
    fim.tipo = Acao::Sair;
    fim.sim = true;
    out << fim;
    return out;
}

QString lista(const QList<Acao>& acoes)
{
    QStringList out;
    for (int i = 0; i < acoes.size(); ++i)
        out << QStringLiteral("  %1. %2").arg(i + 1).arg(acoes[i].texto());
    return out.join(u'\n');
}

// --- the model -----------------------------------------------------------------------------

// Quantities in ten-thousandths, as the count column keeps them.
using Valor = std::optional<qint64>;

// A typed text as the grid takes it: empty is no value; digits with at most one comma
// (on either side of it at least one digit), rounded to four decimals; otherwise refused.
std::optional<Valor> interpreta(const QString& texto)
{
    if (texto.trimmed().isEmpty())
        return Valor{};
    static const QRegularExpression numero(QStringLiteral("^(\\d+,?\\d*|,\\d+)$"));
    if (!numero.match(texto).hasMatch())
        return std::nullopt;
    QString t = texto;
    t.replace(u',', u'.');
    return Valor{std::llround(t.toDouble() * 10000.0)};
}

// The cell's text: ",0.0000" in Brazilian Portuguese.
QString mostrado(const Valor& v)
{
    if (!v)
        return {};
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br.toString(double(*v) / 10000.0, 'f', 4);
}

// An editor's text when it opens on a value: "0.####".
QString editado(const Valor& v)
{
    if (!v)
        return {};
    QString t = QString::number(double(*v) / 10000.0, 'f', 4);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t.replace(u'.', u',');
}

struct Editor
{
    bool aberto = false;
    int linha = -1;
    QString texto;
    bool tudo = false;  // its whole text is selected: the next key replaces it
    int cursor = 0;
    bool digitado = false; // a key went in: a click places the caret
};

struct Modelo
{
    Janela janela = Janela::Compras;
    int linhas = 0;
    QList<Valor> lista; // what the cells show (the dataset)
    QList<Valor> banco; // what the database holds
    bool nota = true;   // the check has an invoice number (purchase window)
    bool fechada = false; // the check ("F") or the count ("F") is closed: counts read only
    bool aberta = false;  // the window is open
    Editor editor;
    int atual = 0;      // the current row, as the grid says
    QStringList mensagens; // expected messages of the step (a part of each text)
    bool incerto = false;  // a refused value: whether its editor stays is read from the grid

    bool compras() const { return janela == Janela::Compras; }

    void abreEditor(int linha, bool comTexto)
    {
        editor = {};
        editor.aberto = true;
        editor.linha = linha;
        if (comTexto) {
            editor.texto = editado(lista[linha]);
            editor.tudo = true;
            editor.cursor = editor.texto.size();
        }
    }
    // The editor's text into the list: false (and a message) when refused.
    bool confirmaEditor()
    {
        if (!editor.aberto)
            return true;
        const std::optional<Valor> v = interpreta(editor.texto);
        if (!v) {
            mensagens << QStringLiteral("não é um número válido");
            return false;
        }
        lista[editor.linha] = *v;
        editor = {};
        return true;
    }
    // Leaving a row posts it: the purchase window writes it at once.
    void posta(int linha)
    {
        if (compras() && linha >= 0 && linha < linhas)
            banco[linha] = lista[linha];
    }
    void gravaTudo() { banco = lista; }
    bool pendente() const { return lista != banco; }
    qint64 total() const
    {
        qint64 t = 0;
        for (const Valor& v : banco)
            t += v.value_or(0);
        return t;
    }
    void digita(QChar c)
    {
        if (editor.tudo) {
            editor.texto = c;
            editor.cursor = 1;
        } else {
            editor.texto.insert(editor.cursor, c);
            ++editor.cursor;
        }
        editor.tudo = false;
        editor.digitado = true;
    }
    void apaga()
    {
        if (editor.tudo) {
            editor.texto.clear();
            editor.cursor = 0;
        } else if (editor.cursor > 0) {
            editor.texto.remove(editor.cursor - 1, 1);
            --editor.cursor;
        }
        editor.tudo = false;
        editor.digitado = true;
    }
    void seta(int passo)
    {
        // (a whole selection is dropped and the caret, at the text's end, moves from there)
        if (editor.tudo)
            editor.cursor = editor.texto.size();
        editor.cursor = std::clamp(editor.cursor + passo, 0, int(editor.texto.size()));
        editor.tudo = false;
        editor.digitado = true;
    }
};

QString valores(const QList<Valor>& v)
{
    QStringList out;
    for (const Valor& x : v)
        out << (x ? mostrado(x) : QStringLiteral("-"));
    return out.join(QStringLiteral(" | "));
}

} // namespace

class TestPasseioContagem : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    QSqlDatabase host;
    QStringList messages;
    int confirm = mrYes;
    // The error window (a value that is not a number goes there) is read and closed as it
    // shows, whichever action showed it.
    QTimer errorWindows;
    QElapsedTimer duploClique_; // since the last double click
    QString notaDemo; // the invoice data of order 4's check in the demo data, as SQL assignments

    TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }

    QString order(int numero) const
    {
        return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(year()).arg(numero);
    }
    static int numero(Janela j) { return j == Janela::Compras ? 4 : 20; }

    void abreMundo(Janela janela)
    {
        messages.clear();
        server = std::make_unique<testsupport::TestDatabase>();
        // Two more materials on the check, so that there are five rows, kept in the order of
        // their materials whatever their ids.
        if (janela == Janela::Compras)
            server->admin(QStringLiteral(
                "insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc,"
                " ano_ordem_compra, numero_ordem_compra, codigo_material, origem)"
                " select nextval('tavro_mat.sq_item_conferencia_fisica_oc'), id_conferencia_fisica_oc, ano_ordem_compra,"
                " numero_ordem_compra, m, 'A' from tavro_mat.conferencia_fisica_oc, unnest(array[1007, 1001]) m where ") +
                          order(4));
        host = server->connect(QStringLiteral("demo"));
        QSqlQuery q(host);
        q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
        q.exec(QStringLiteral("select format('numero_nota_entrada = %L, serie = %L, chave_acesso_nfe = %L,"
                              " codigo_fornecedor_nota = %L, sequencial_nota_entrada = %L', numero_nota_entrada, serie,"
                              " chave_acesso_nfe, codigo_fornecedor_nota, sequencial_nota_entrada)"
                              " from tavro_mat.conferencia_fisica_oc where ") + order(4));
        notaDemo = q.next() ? q.value(0).toString() : QString();
        module::DBSync(&host);
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        TF_ConferenciaFisicaRedespacho& w = workspace();
        if (janela == Janela::Redespacho) {
            w.PgC_Suprimentos->setCurrentWidget(w.TabS_Redespachos);
            for (QCheckBox* box : {w.CkB_Aguardando, w.CkB_ConferenciaFisica, w.CkB_Aceito, w.CkB_Recusado, w.CkB_Concluido})
                box->setChecked(true);
        } else {
            for (QCheckBox* box : {w.CkB_AguardandoCompra, w.CkB_LiberadoCompra, w.CkB_ConferenciaFisicaCompra,
                                   w.CkB_ConferidoCompra, w.CkB_ConcluidoCompra})
                box->setChecked(true);
        }
    }
    void fechaMundo()
    {
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        module::globals().DataModule_Library->Database1->close();
        host = QSqlDatabase();
        server.reset();
    }

    // The workspace's list read again and its row of the order made the current one.
    bool vaiParaOrdem(Janela janela)
    {
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.B_LocalizaClick();
        Query& lista = janela == Janela::Compras ? *w.Qr_Compras : *w.Q_Redespacho;
        const int f = lista.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < lista.recordCount(); ++r)
            if (lista.rowValue(r, f).toInt() == numero(janela)) {
                lista.setRecNo(r + 1);
                return true;
            }
        return false;
    }

    QList<Valor> banco(Janela janela, QString* situacao)
    {
        QSqlQuery q(host);
        const QString sql = janela == Janela::Compras
                                ? QStringLiteral("select quantidade_conferida::text, c.situacao from tavro_mat.item_conferencia_fisica_oc i"
                                                 " join tavro_mat.conferencia_fisica_oc c using (id_conferencia_fisica_oc)"
                                                 " where i.ano_ordem_compra = %1 and i.numero_ordem_compra = 4"
                                                 " order by i.codigo_material, i.id_item_conferencia_fisica_oc")
                                : QStringLiteral("select r.quantidade_conferida::text, coalesce(o.situacao_redespacho, 'P')"
                                                 " from tavro_mat.ordem_compra_redespacho r join tavro_mat.ordem_compra o"
                                                 " using (ano_ordem_compra, numero_ordem_compra)"
                                                 " where r.ano_ordem_compra = %1 and r.numero_ordem_compra = 20"
                                                 " order by r.codigo_material, r.id_ordem_compra_redespacho");
        QList<Valor> out;
        if (!q.exec(sql.arg(year())))
            return out;
        while (q.next()) {
            if (q.value(0).isNull())
                out << Valor{};
            else
                out << Valor{std::llround(q.value(0).toString().toDouble() * 10000.0)};
            if (situacao)
                *situacao = q.value(1).toString().trimmed();
        }
        return out;
    }

    // --- one step ------------------------------------------------------------------------

    struct Tela
    {
        QWidget* janela = nullptr;
        DataGrid* grid = nullptr;
        QWidget* gravar = nullptr;
        QWidget* conferir = nullptr;
        QWidget* sair = nullptr;
    };

    // The cell editor open in the grid, if any (wherever the focus is).
    static QLineEdit* editorAberto(const Tela& t)
    {
        for (QLineEdit* e : t.grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    static bool focoNaGrade(const Tela& t)
    {
        QWidget* f = QApplication::focusWidget();
        return f && (f == t.grid || t.grid->isAncestorOf(f));
    }
    static int coluna(const Tela& t) { return t.grid->columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")); }

    static void clica(QWidget* w) { testsupport::clickAt(*w, w->rect().center()); }

    // Sends the action and moves the model along. Keys go only where the grid has the focus.
    void executa(const Acao& a, Modelo& m, const Tela& t)
    {
        DataGrid& grid = *t.grid;
        const int qc = coluna(t);
        const int antes = grid.currentIndex().row();
        const bool naGrade = focoNaGrade(t);
        const auto sair = [&](bool resposta) {
            // (the editor's text is in the list already)
            if (m.compras()) {
                if (m.nota) {
                    m.gravaTudo();
                    m.aberta = false;
                } else if (m.pendente()) {
                    m.mensagens << QStringLiteral("Deseja sair sem gravar?");
                    if (resposta)
                        m.aberta = false;
                } else {
                    m.aberta = false;
                }
            } else {
                m.gravaTudo();
                m.aberta = false;
            }
        };
        switch (a.tipo) {
        case Acao::Pausa:
            QTest::qWait(a.ms);
            return;
        case Acao::Abrir:
            return; // (handled by the walk)
        case Acao::Clique: {
            const int c = a.coluna == 3 ? qc : a.coluna;
            const int linha = a.linha < 0 ? std::max(antes, 0) : a.linha;
            if (m.editor.aberto && linha == m.editor.linha && c == qc) {
                const bool logoAposDuplo = duploClique_.isValid() && duploClique_.elapsed() < QApplication::doubleClickInterval() + 100;
                testsupport::clickCell(grid, linha, c);
                QLineEdit* e = editorAberto(t);
                if (logoAposDuplo && m.editor.digitado && e) {
                    // A third click right after a double click selects the whole line (the
                    // line edit's own triple click); near the interval's end it may not.
                    m.editor.tudo = e->hasSelectedText();
                    m.editor.cursor = e->cursorPosition();
                } else if (m.editor.digitado) {
                    if (e) // where the click put the caret
                        m.editor.cursor = e->cursorPosition();
                    m.editor.tudo = false;
                } else {
                    m.editor.tudo = true;
                    m.editor.cursor = m.editor.texto.size();
                }
                return;
            }
            const bool abre = !m.editor.aberto && linha == antes && c == qc && !m.fechada;
            const bool aceito = m.confirmaEditor();
            testsupport::clickCell(grid, linha, c);
            if (!aceito) {
                m.incerto = true;
                break;
            }
            if (abre)
                m.abreEditor(linha, true);
            break;
        }
        case Acao::DuploClique: {
            // The editor opens (or stays) with its whole text selected, on any row.
            const int linha = a.linha < 0 ? std::max(antes, 0) : a.linha;
            const bool mesmo = m.editor.aberto && linha == m.editor.linha;
            const bool aceito = mesmo || m.confirmaEditor();
            testsupport::clickCell(grid, linha, qc, true);
            duploClique_.start();
            if (!aceito) {
                m.incerto = true;
                break;
            }
            if (mesmo) {
                m.editor.tudo = true;
                m.editor.cursor = m.editor.texto.size();
            } else if (!m.fechada) {
                m.abreEditor(linha, true);
            }
            break;
        }
        case Acao::Tecla: {
            if (!naGrade)
                return; // the keys go elsewhere
            const Qt::Key k = a.tecla;
            if (k == Qt::Key_F2) {
                testsupport::pressKey(t.janela, k, a.mod);
                if (m.editor.aberto)
                    m.editor.digitado = true; // (a key into the editor: clicks place the caret from now on)
                else if (!m.fechada)
                    m.abreEditor(antes, true);
                return;
            }
            if ((k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Comma) {
                if (m.editor.aberto && m.editor.texto.size() >= 8)
                    return; // a count has a few digits
                testsupport::pressKey(t.janela, k, a.mod);
                const QChar ch = k == Qt::Key_Comma ? QChar(u',') : QChar(u'0' + (k - Qt::Key_0));
                if (!m.editor.aberto) {
                    if (m.fechada)
                        return;
                    m.abreEditor(antes, false);
                }
                m.digita(ch);
                return;
            }
            if (k == Qt::Key_Backspace || k == Qt::Key_Left || k == Qt::Key_Right) {
                testsupport::pressKey(t.janela, k, a.mod);
                if (m.editor.aberto) {
                    if (k == Qt::Key_Backspace)
                        m.apaga();
                    else
                        m.seta(k == Qt::Key_Left ? -1 : 1);
                }
                return;
            }
            if (k == Qt::Key_Escape) {
                confirm = a.sim ? mrYes : mrNo;
                const bool aceito = m.confirmaEditor();
                testsupport::pressKey(t.janela, k, a.mod);
                if (aceito)
                    sair(a.sim);
                else
                    m.incerto = true;
                break;
            }
            const bool comEditor = m.editor.aberto;
            if ((k == Qt::Key_Up && antes == 0) || (k == Qt::Key_Down && antes == m.linhas - 1)) {
                // nowhere to go: an open editor stays, the key counts as typed into it
                testsupport::pressKey(t.janela, k, a.mod);
                if (comEditor)
                    m.editor.digitado = true;
                return;
            }
            const bool aceito = m.confirmaEditor();
            testsupport::pressKey(t.janela, k, a.mod);
            if (!aceito) {
                m.incerto = true;
                break;
            }
            if (k == Qt::Key_Return) {
                // Enter always posts the row: moving on, or at the last one where it is.
                m.posta(antes);
                const int agora = grid.currentIndex().row();
                if (comEditor && antes < m.linhas - 1)
                    m.abreEditor(agora, true);
            } else if (k == Qt::Key_Tab) {
                if (comEditor) {
                    m.posta(antes);
                    if (antes < m.linhas - 1)
                        m.abreEditor(grid.currentIndex().row(), true);
                }
            } else if (k == Qt::Key_Backtab) {
                if (comEditor && !m.fechada)
                    m.abreEditor(grid.currentIndex().row(), true); // the row before, or this one again at the top
            }
            break;
        }
        case Acao::Gravar: {
            if (!t.gravar)
                return;
            // (also on a closed check: it writes what there is and closes)
            const bool aceito = m.confirmaEditor();
            clica(t.gravar);
            if (!aceito)
                return;
            m.gravaTudo();
            m.aberta = false;
            return;
        }
        case Acao::Sair: {
            confirm = a.sim ? mrYes : mrNo;
            const bool aceito = m.confirmaEditor();
            clica(t.sair);
            if (aceito)
                sair(a.sim);
            break;
        }
        case Acao::Conferir: {
            if (m.compras() && !m.fechada) {
                const bool aceito = m.confirmaEditor();
                clica(t.conferir);
                if (!aceito)
                    return;
                if (!m.nota) {
                    m.mensagens << QStringLiteral("Chave de Acesso não foi informada");
                    break;
                }
                m.gravaTudo();
                if (m.total() > 0) {
                    m.fechada = true;
                    m.aberta = false;
                } else {
                    m.mensagens << QStringLiteral("Nenhuma \"Quantidade Conferida\"");
                }
            } else if (m.compras()) { // "&Reabrir"
                clica(t.conferir);
                if (!m.nota) {
                    m.mensagens << QStringLiteral("Chave de Acesso não foi informada");
                    break;
                }
                m.fechada = false;
                m.lista = m.banco;
                m.editor = {};
            } else if (!m.fechada) { // "&Fechar"
                const bool aceito = m.confirmaEditor();
                clica(t.conferir);
                if (!aceito)
                    return;
                m.gravaTudo();
                m.fechada = true;
                m.aberta = false;
            } else { // "&Reabrir"
                clica(t.conferir);
                m.fechada = false;
                m.lista = m.banco;
                m.editor = {};
            }
            break;
        }
        }
        if (!m.aberta || !t.janela->isVisible())
            return;
        // After the error window the window is active again before the person goes on (the
        // offscreen platform has no window manager to give it back).
        if (QApplication::activeWindow() != t.janela) {
            t.janela->activateWindow();
            if (!QTest::qWaitForWindowActive(t.janela, 2000))
                qWarning("the window is not active again");
        }
        // Leaving a row posts it (the purchase window writes it at once).
        const int agora = grid.currentIndex().row();
        if (agora != antes)
            m.posta(antes);
    }

    // Compares the window and the database with the model; empty when they agree.
    QString compara(Modelo& m, const Tela& t, int primeiraMensagem)
    {
        QStringList got = messages.mid(primeiraMensagem);
        if (got.size() != m.mensagens.size())
            return QStringLiteral("messages: expected [%1], got [%2]").arg(m.mensagens.join(u'|'), got.join(u'|'));
        for (int i = 0; i < got.size(); ++i)
            if (!got[i].contains(m.mensagens[i]))
                return QStringLiteral("message %1: expected one with \"%2\", got \"%3\"").arg(i + 1).arg(m.mensagens[i], got[i]);
        m.mensagens.clear();
        const bool visivel = t.janela->isVisible();
        if (visivel != m.aberta)
            return QStringLiteral("the window is %1, expected %2").arg(visivel ? "open" : "closed", m.aberta ? "open" : "closed");
        QString situacao;
        const QList<Valor> db = banco(m.janela, &situacao);
        if (db != m.banco)
            return QStringLiteral("database holds [%1], expected [%2]").arg(valores(db), valores(m.banco));
        if ((situacao == QLatin1String("F")) != m.fechada)
            return QStringLiteral("the database's situation is %1, expected %2").arg(situacao, m.fechada ? "closed" : "open");
        if (!visivel)
            return {};
        DataGrid& grid = *t.grid;
        const int qc = coluna(t);
        if (grid.gridModel()->rowCount() != m.linhas)
            return QStringLiteral("the grid has %1 rows, expected %2").arg(grid.gridModel()->rowCount()).arg(m.linhas);
        m.atual = grid.currentIndex().row();
        if (grid.currentIndex().column() != qc)
            return QStringLiteral("the current cell is in column %1, not the count").arg(grid.currentIndex().column());
        QLineEdit* e = editorAberto(t);
        if (m.incerto) {
            // A refused value (told in the error window): its editor may stay, with the typed
            // text, or close; the rest of a double click may open the clicked row's editor.
            m.incerto = false;
            if (!e)
                m.editor = {};
            else if (m.atual != m.editor.linha)
                m.abreEditor(m.atual, true);
        }
        if (bool(e) != m.editor.aberto)
            return QStringLiteral("an editor is %1, expected %2").arg(e ? "open" : "closed", m.editor.aberto ? "open" : "closed");
        if (e) {
            if (m.editor.linha != m.atual)
                return QStringLiteral("the editor is on row %1, expected row %2").arg(m.atual).arg(m.editor.linha);
            if (e->text() != m.editor.texto)
                return QStringLiteral("the editor holds \"%1\", expected \"%2\"").arg(e->text(), m.editor.texto);
            if (m.editor.tudo && e->selectedText() != e->text())
                return QStringLiteral("the editor's text \"%1\" is not selected whole (selected \"%2\")").arg(e->text(), e->selectedText());
            if (!m.editor.tudo && e->hasSelectedText())
                return QStringLiteral("the editor's text \"%1\" has \"%2\" selected, expected none").arg(e->text(), e->selectedText());
            if (!m.editor.tudo && e->cursorPosition() != m.editor.cursor)
                return QStringLiteral("the editor's caret is at %1, expected %2").arg(e->cursorPosition()).arg(m.editor.cursor);
        }
        for (int r = 0; r < m.linhas; ++r) {
            if (e && r == m.atual)
                continue;
            const QString shown = grid.gridModel()->displayText(r, qc);
            if (shown != mostrado(m.lista[r]))
                return QStringLiteral("row %1 shows \"%2\", expected \"%3\"").arg(r).arg(shown, mostrado(m.lista[r]));
        }
        return {};
    }

    // --- a walk ----------------------------------------------------------------------------

    struct Resultado
    {
        QString falha; // empty: the walk passed
        int passo = -1; // the action it failed at
    };

    Resultado passeia(Janela janela, const QList<Acao>& acoes, bool mostraProgresso = false)
    {
        Resultado res;
        const bool rastro = qEnvironmentVariableIntValue("TAVRO_WALK_TRACE") > 0;
        abreMundo(janela);
        const auto fecha = qScopeGuard([this] { fechaMundo(); });
        Modelo m;
        m.janela = janela;
        int i = 0;
        bool primeiraVez = true;
        while (i < acoes.size() && res.falha.isEmpty()) {
            // The window opened (again), with or without an invoice number on the check.
            m.nota = acoes[i].tipo == Acao::Abrir ? acoes[i].sim : true;
            if (acoes[i].tipo == Acao::Abrir)
                ++i;
            if (janela == Janela::Compras)
                server->admin(QStringLiteral("update tavro_mat.conferencia_fisica_oc set %1 where ")
                                  .arg(m.nota ? notaDemo
                                              : QStringLiteral("numero_nota_entrada = null, serie = null, chave_acesso_nfe = null")) +
                              order(4));
            if (!vaiParaOrdem(janela)) {
                res.falha = QStringLiteral("order not listed");
                break;
            }
            bool visto = false;
            const auto dirige = [&](QWidget& w, const Tela& t) {
                visto = true;
                if (!QTest::qWaitForWindowActive(&w)) {
                    res.falha = QStringLiteral("the window did not become active");
                    return;
                }
                QString situacao;
                m.banco = banco(janela, &situacao);
                m.linhas = int(m.banco.size());
                m.lista = m.banco;
                m.fechada = situacao == QLatin1String("F");
                m.aberta = true;
                m.editor = {};
                m.mensagens.clear();
                if (primeiraVez && m.linhas < 2) {
                    res.falha = QStringLiteral("%1 rows only").arg(m.linhas);
                    return;
                }
                primeiraVez = false;
                res.falha = compara(m, t, int(messages.size()));
                for (; i < acoes.size() && res.falha.isEmpty(); ++i) {
                    if (acoes[i].tipo == Acao::Abrir)
                        continue; // the window is open
                    const int primeira = int(messages.size());
                    executa(acoes[i], m, t);
                    if (rastro) {
                        QLineEdit* e = editorAberto(t);
                        const QModelIndex c = t.grid->currentIndex();
                        qInfo("%d. %s -> current (%d,%d) selected %d focus %s editor %s", i + 1, qPrintable(acoes[i].texto()),
                              c.row(), c.column(), int(t.grid->selectionModel()->isSelected(c)),
                              QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "-",
                              e ? qPrintable(QStringLiteral("\"%1\"").arg(e->text())) : "closed");
                    }
                    res.falha = compara(m, t, primeira);
                    if (!res.falha.isEmpty()) {
                        res.passo = i;
                        return;
                    }
                    if (mostraProgresso && i % 500 == 0)
                        qInfo("  step %d", i);
                    if (!w.isVisible()) {
                        ++i;
                        return;
                    }
                }
            };
            if (janela == Janela::Compras) {
                const auto watcher = testsupport::whenModal<Compras>(
                    [&](Compras& w) { dirige(w, Tela{&w, w.View_ItensOrdemCompra, w.B_Gravar, w.B_Conferir, w.B_Sair}); }, 600000);
                workspace().B_ConferirClick();
            } else {
                const auto watcher = testsupport::whenModal<Redespacho>(
                    [&](Redespacho& w) { dirige(w, Tela{&w, w.View_ItensOrdemCompra, nullptr, w.B_Conferir, w.B_Sair}); }, 600000);
                workspace().B_ConferirClick();
            }
            if (!visto && res.falha.isEmpty())
                res.falha = QStringLiteral("the window did not open");
            if (!res.falha.isEmpty() && res.passo < 0)
                res.passo = i;
        }
        return res;
    }

    // Drops chunks, then single actions, while the walk still fails; bounded in time.
    QList<Acao> encolhe(Janela janela, QList<Acao> acoes, int limiteMs)
    {
        QElapsedTimer relogio;
        relogio.start();
        int tentativas = 0;
        for (int pedaco = std::max<int>(1, acoes.size() / 2); pedaco >= 1; pedaco /= 2) {
            for (int i = 0; i + pedaco <= acoes.size();) {
                if (relogio.elapsed() > limiteMs)
                    return acoes;
                QList<Acao> menor = acoes;
                menor.remove(i, pedaco);
                ++tentativas;
                const Resultado r = passeia(janela, menor);
                if (!r.falha.isEmpty()) {
                    acoes = menor.mid(0, r.passo + 1);
                } else {
                    i += pedaco;
                }
            }
        }
        qInfo("shrunk in %d tries, %lld ms", tentativas, qlonglong(relogio.elapsed()));
        return acoes;
    }

    void caminha(Janela janela, quint64 seed, int passos)
    {
        const int linhas = janela == Janela::Compras ? 5 : 2;
        const QList<Acao> acoes = gera(seed, passos, janela, linhas);
        const char* nome = janela == Janela::Compras ? "purchase checking window" : "redispatch detail window";
        qInfo("walk on the %s: seed %llu, %lld actions (replay: TAVRO_WALK_SEED=%llu TAVRO_WALK_STEPS=%d)", nome,
              qulonglong(seed), qlonglong(acoes.size()), qulonglong(seed), passos);
        const Resultado r = passeia(janela, acoes, true);
        if (r.falha.isEmpty())
            return;
        const QString primeira = r.falha;
        const QList<Acao> ate = acoes.mid(0, r.passo + 1);
        // TAVRO_WALK_SHRINK_MS bounds the shrinking (0: none)
        const int limite = qEnvironmentVariableIsSet("TAVRO_WALK_SHRINK_MS") ? qEnvironmentVariableIntValue("TAVRO_WALK_SHRINK_MS")
                                                                              : 60000;
        const QList<Acao> curta = limite > 0 ? encolhe(janela, ate, limite) : ate;
        const Resultado rc = passeia(janela, curta);
        QFAIL(qPrintable(QStringLiteral("%1, seed %2: step %3 (%4): %5\nshrunk to %6 actions, failing with: %7\n%8")
                             .arg(QString::fromLatin1(nome))
                             .arg(seed)
                             .arg(r.passo + 1)
                             .arg(r.passo >= 0 && r.passo < acoes.size() ? acoes[r.passo].texto() : QStringLiteral("?"))
                             .arg(primeira)
                             .arg(curta.size())
                             .arg(rc.falha.isEmpty() ? QStringLiteral("(passes now)") : rc.falha)
                             .arg(lista(curta))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        connect(&errorWindows, &QTimer::timeout, this, [this] {
            if (auto* e = qobject_cast<TF_Erro*>(QApplication::activeModalWidget())) {
                messages << e->Memo1->toPlainText() + u' ' + e->sMensagemTecnica;
                e->close();
            }
        });
        errorWindows.start(5);
        module::load();
        setMessageResponder([this](const QString& text, MsgType type, int) {
            messages << text;
            return type == MsgType::Confirmation ? confirm : int(mrOk);
        });
    }
    void cleanupTestCase()
    {
        setMessageResponder({});
        module::LibExit();
        module::unload();
    }

    void walk_data()
    {
        QTest::addColumn<int>("janela");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("passos");
        const int passos = qEnvironmentVariableIntValue("TAVRO_WALK_STEPS");
        bool ok = false;
        const quint64 replay = qEnvironmentVariable("TAVRO_WALK_SEED").toULongLong(&ok);
        QList<std::pair<quint64, int>> seeds;
        if (ok) {
            seeds << std::pair{replay, passos > 0 ? passos : 1200};
        } else {
            seeds << std::pair{quint64(20261218), passos > 0 ? passos : 1200};
            const int aleatorias = qEnvironmentVariableIsSet("TAVRO_WALK_RANDOM") ? qEnvironmentVariableIntValue("TAVRO_WALK_RANDOM") : 2;
            for (int k = 0; k < aleatorias; ++k)
                seeds << std::pair{QRandomGenerator::system()->generate64() % 1000000000u, passos > 0 ? passos : 300};
        }
        for (const auto& [seed, n] : seeds) {
            QTest::addRow("purchase, seed %llu", qulonglong(seed)) << int(Janela::Compras) << seed << n;
            QTest::addRow("redispatch, seed %llu", qulonglong(seed)) << int(Janela::Redespacho) << seed << n;
        }
    }
    void walk()
    {
        QFETCH(int, janela);
        QFETCH(quint64, seed);
        QFETCH(int, passos);
        caminha(Janela(janela), seed, passos);
    }
};

QTEST_MAIN(TestPasseioContagem)
#include "tst_passeio_contagem.moc"
