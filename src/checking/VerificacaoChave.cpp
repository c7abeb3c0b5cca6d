/*
 * Examines an access key in two stages and asks the user about each finding. The structure check
 * cuts the key at fixed positions and compares the parts with known codes, the given date and the
 * issuer's check digits, without touching the database. The second stage queries the orders that
 * already carry the key. ConfirmaChaveAcesso() joins them: a refusal at the first question ends it
 * before the query is run.
 */
#include "VerificacaoChave.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "db/Query.h"
#include "ui/Messages.h"

#include <algorithm>
#include <array>

namespace checking {

namespace {

// The states' codes of the national statistics office, the first two digits of a key.
bool codigoDeEstado(int uf)
{
    static constexpr std::array<int, 27> codigos{11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27,
                                                 28, 29, 31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53};
    return std::find(codigos.begin(), codigos.end(), uf) != codigos.end();
}

// The check digits of a CNPJ (14 digits) or a CPF (11 digits): modulo 11 with the
// weights of each, remainders below 2 giving 0.
bool digitosConferem(const QString& numero)
{
    // The number must have 11 or 14 characters: the first one is read without a test for empty
    // text, and any length but 14 is weighed as a CPF.
    const int n = int(numero.size());
    const auto digito = [&numero](int ate, bool cnpj) {
        int soma = 0;
        for (int i = 0; i < ate; ++i) {
            // CNPJ weights grow from 2 at the right up to 9 and start again, giving 5 4 3 2 9 8 7
            // 6 5 4 3 2 over twelve digits. CPF weights do not wrap: 10 down to 2 over nine
            // digits, 11 down to 2 over ten.
            const int peso = cnpj ? 2 + (ate - 1 - i) % 8 : ate + 1 - i;
            soma += numero[i].digitValue() * peso;
        }
        const int resto = soma % 11;
        // The CPF base 123456789 sums to 210, whose remainder is 1, so its digit is 0; subtracting
        // would give 10, which is no single digit. A remainder of 3 gives 8.
        return resto < 2 ? 0 : 11 - resto;
    };
    const bool cnpj = n == 14;
    if (numero.count(numero[0]) == n) // all digits equal pass the sums but are no number
        return false;
    // The second sum takes in the first check digit, hence n - 1 digits instead of n - 2.
    return digito(n - 2, cnpj) == numero[n - 2].digitValue() && digito(n - 1, cnpj) == numero[n - 1].digitValue();
}

QString crlf()
{
    return QStringLiteral("\r\n");
}

} // namespace

QStringList problemasChaveAcesso(const QString& chave, const QDate& hoje)
{
    QStringList problemas;
    // The slices below need all 44 positions. Another length gives an empty list, the same answer
    // as a plausible key, so the length has to be tested by the caller.
    if (chave.size() != 44)
        return problemas;
    // Text that is not a number converts to 0, which is not among the state codes and is therefore
    // reported.
    const int uf = chave.left(2).toInt();
    if (!codigoDeEstado(uf))
        problemas << QStringLiteral("o código de UF %1 não é de um estado brasileiro").arg(chave.left(2));
    // The key holds two digits of the year, so "25" is read as 2025.
    const int ano = 2000 + chave.mid(2, 2).toInt();
    const int mes = chave.mid(4, 2).toInt();
    const QString emissao = chave.mid(4, 2) + u'/' + QString::number(ano);
    // The month is tested first because QDate needs a real one. Both dates are set to day 1, so a
    // key of the current month passes: with today at 10 March 2025, "2503" is accepted and "2504"
    // is reported. At most one of these three problems is listed.
    if (mes < 1 || mes > 12)
        problemas << QStringLiteral("o mês de emissão %1 não existe").arg(chave.mid(4, 2));
    else if (QDate(ano, mes, 1) > QDate(hoje.year(), hoje.month(), 1))
        problemas << QStringLiteral("a emissão em %1 é posterior ao mês atual").arg(emissao);
    else if (ano < 2006)
        problemas << QStringLiteral("a emissão em %1 é anterior à existência da NF-e").arg(emissao);
    const QString modelo = chave.mid(20, 2);
    if (modelo != u"55" && modelo != u"65")
        problemas << QStringLiteral("o modelo %1 não é de NF-e (55) nem de NFC-e (65)").arg(modelo);
    // Series 920 to 969 are those of individuals: their CPF fills the issuer's place.
    const int serie = chave.mid(22, 3).toInt();
    const QString emitente = chave.mid(6, 14);
    if (serie >= 920 && serie <= 969) {
        // The CPF's 11 digits are aligned right in the 14 places of the issuer, so three zeros
        // must come before them.
        const QString cpf = emitente.right(11);
        if (!emitente.startsWith(QLatin1String("000")) || !digitosConferem(cpf))
            problemas << QStringLiteral("o CPF do emitente %1.%2.%3-%4 tem dígitos verificadores inválidos")
                             .arg(cpf.left(3), cpf.mid(3, 3), cpf.mid(6, 3), cpf.right(2));
    } else if (!digitosConferem(emitente)) {
        problemas << QStringLiteral("o CNPJ do emitente %1.%2.%3/%4-%5 tem dígitos verificadores inválidos")
                         .arg(emitente.left(2), emitente.mid(2, 3), emitente.mid(5, 3), emitente.mid(8, 4), emitente.right(2));
    }
    return problemas;
}

QStringList ordensComChaveAcesso(const QString& chave, double ano, double numero)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::ordensComChaveAcesso());
    q.paramByName(QStringLiteral("CHAVE_ACESSO_NFE")).setAsString(chave);
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.open();
    QStringList ordens;
    for (q.first(); !q.eof(); q.next()) {
        // An order with both flags gives one entry, such as "2026/15 (liberação e conferência
        // física)".
        QStringList onde;
        if (q.fieldByName(QStringLiteral("LIBERACAO")).asInteger() == 1)
            onde << QStringLiteral("liberação");
        if (q.fieldByName(QStringLiteral("CONFERENCIA")).asInteger() == 1)
            onde << QStringLiteral("conferência física");
        ordens << q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asString() + u'/' +
                      q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asString() + QStringLiteral(" (") +
                      onde.join(QStringLiteral(" e ")) + u')';
    }
    return ordens;
}

bool ConfirmaChaveAcesso(const QString& chave, double ano, double numero)
{
    using platform::MsgType;
    // The date comes from the server, so a wrong clock on the workstation does not make a key look
    // as if issued in the future.
    const QStringList problemas = problemasChaveAcesso(chave, data::DataHoraServidor().date());
    if (!problemas.isEmpty()) {
        // Two problems read "- first;" and "- second." on lines of their own: the separator
        // carries the semicolon, the line break and the next dash.
        const QString texto = QStringLiteral("Atenção! O dígito da Chave de Acesso confere, mas a chave parece impossível:") + crlf() +
                              QStringLiteral("- ") + problemas.join(u';' + crlf() + QStringLiteral("- ")) + u'.' + crlf() +
                              QStringLiteral("Deseja manter esta Chave de Acesso?");
        // Any answer other than Yes counts as a refusal.
        if (platform::messageDlg(texto, MsgType::Warning, platform::mbYesNo) != platform::mrYes)
            return false;
    }
    const QStringList ordens = ordensComChaveAcesso(chave, ano, numero);
    if (!ordens.isEmpty()) {
        const QString texto =
            QStringLiteral("Atenção! Esta Chave de Acesso já está registrada ") +
            (ordens.size() == 1 ? QStringLiteral("na Ordem de Compra ") : QStringLiteral("nas Ordens de Compra ")) +
            ordens.join(QStringLiteral(", ")) + u'.' + crlf() +
            QStringLiteral("Uma nota fiscal pode atender a mais de uma Ordem de Compra; confira se não é a mesma nota recebida "
                           "outra vez.") +
            crlf() + QStringLiteral("Deseja usar esta Chave de Acesso mesmo assim?");
        if (platform::messageDlg(texto, MsgType::Confirmation, platform::mbYesNo) != platform::mrYes)
            return false;
    }
    return true;
}

} // namespace checking
