/*
 * Turns the text and SQLSTATE of a failed PostgreSQL connection into a short Portuguese reason.
 * The tests run from specific to general and the first match returns, so their order is part of
 * the logic. Codes do not depend on the language of the server's messages; the English phrases
 * serve texts that arrive without a code.
 */
#include "ConnectionFailure.h"

#include <QRegularExpression>

namespace platform {

QString motivoFalhaConexao(const QString& textoServidor, const QString& sqlState)
{
    // The SQLSTATE may come with the text ("FATAL:  28P01: …") or apart.
    static const QRegularExpression codigo(QStringLiteral("\\b(?:FATAL|ERROR|PANIC):  ([0-9A-Z]{5}): "));
    const QRegularExpressionMatch m = codigo.match(textoServidor);
    // A code given by the caller wins over one found in the text. For example, "FATAL:  28P01:
    // ..." with an empty sqlState yields 28P01 and ends in the password message.
    const QString estado = !sqlState.isEmpty() ? sqlState : m.hasMatch() ? m.captured(1) : QString();
    const auto tem = [&textoServidor](const char* trecho) { return textoServidor.contains(QLatin1String(trecho), Qt::CaseInsensitive); };

    if (estado == QLatin1String("28P01") || tem("password authentication failed"))
        return QStringLiteral("o servidor recusou a senha do usuário");
    if (tem("no password supplied") || tem("password is required"))
        return QStringLiteral("o servidor pede uma senha, e nenhuma foi informada");
    // This rejection normally carries a class 28 code, so it must be tested before the general
    // class 28 case below, which would hide the more useful reason.
    if (tem("no pg_hba.conf entry"))
        return QStringLiteral("o servidor não aceita conexões deste usuário a partir desta estação");
    if (tem("role") && tem("does not exist"))
        return QStringLiteral("o usuário não existe no servidor");
    if (estado == QLatin1String("3D000") || (tem("database") && tem("does not exist")))
        return QStringLiteral("o banco de dados não existe no servidor");
    if (tem("is not permitted to log in"))
        return QStringLiteral("o usuário não tem permissão para entrar no servidor");
    if (estado == QLatin1String("42501") || tem("permission denied for database"))
        return QStringLiteral("o usuário não tem permissão para conectar a este banco de dados");
    // The rest of SQLSTATE class 28 (invalid authorization), such as 28000 with a text that none
    // of the phrases above matched.
    if (estado.startsWith(QLatin1String("28")))
        return QStringLiteral("o servidor recusou o usuário");
    if (estado == QLatin1String("53300") || tem("too many clients") || tem("too many connections") || tem("remaining connection slots"))
        return QStringLiteral("o servidor atingiu o limite de conexões");
    if (estado == QLatin1String("57P03") || tem("the database system is starting up") || tem("the database system is shutting down") ||
        tem("the database system is in recovery mode"))
        return QStringLiteral("o servidor está sendo iniciado ou desligado");
    if (estado == QLatin1String("57P01") || estado == QLatin1String("57P02") || tem("terminating connection due to administrator"))
        return QStringLiteral("o servidor encerrou a conexão");
    if (tem("could not translate host name") || tem("Name or service not known"))
        return QStringLiteral("o nome do servidor não foi encontrado");
    if (tem("timeout expired"))
        return QStringLiteral("o servidor não respondeu a tempo");
    // "No such file or directory" also appears in errors that have nothing to do with connecting,
    // so it counts only beside a connection phrase.
    const bool conectando = tem("connection to server") || tem("could not connect");
    if ((conectando && (tem("Connection refused") || tem("No such file or directory"))) || tem("Is the server running"))
        return QStringLiteral("o servidor não está aceitando conexões no endereço informado (não está no ar ou o endereço está errado)");
    if (tem("server closed the connection unexpectedly") || tem("no connection to the server") || tem("connection not open") ||
        tem("SSL SYSCALL error"))
        return QStringLiteral("a conexão com o servidor foi interrompida");
    // Must stay last of the tests: "connection to server ... timeout expired" contains this phrase
    // too, but has already returned its own reason above.
    if (tem("FATAL:") || tem("connection to server"))
        return QStringLiteral("o servidor recusou a conexão");
    // Empty tells the caller that the text does not describe a connection failure.
    return {};
}

} // namespace platform
