#pragma once
// Messages of the workspace and the release window that are built from singular and
// plural pieces.

#include <QStringList>

namespace checking {

// " Orde" + "m"/"ns" + " de compra: ", a carriage return, then each order and CR LF.
inline QString ordensDeCompra(const QStringList& ordens)
{
    QString text = QStringLiteral(" Orde");
    text += ordens.size() > 1 ? QStringLiteral("ns") : QStringLiteral("m");
    text += QStringLiteral(" de compra: ");
    text += u'\r';
    for (const QString& ordem : ordens)
        text += ordem + QStringLiteral("\r\n");
    return text;
}

// Orders whose release could not be undone because they were already checked.
inline QString mensagemDesfazerRecusado(const QStringList& ordens)
{
    const bool plural = ordens.size() > 1;
    QString text = QStringLiteral("Processamento concluído!\rNão foi possível desfazer a Liberação da");
    text += plural ? QStringLiteral("s") : QString();
    text += ordensDeCompra(ordens);
    text += QStringLiteral("porque já pass");
    text += plural ? QStringLiteral("aram") : QStringLiteral("ou");
    text += QStringLiteral(" pela Conferência Física!");
    return text;
}

// Orders that were not released because their situation changed meanwhile.
inline QString mensagemLiberacaoRecusada(const QStringList& ordens)
{
    const bool plural = ordens.size() > 1;
    QString text = QStringLiteral("A");
    text += plural ? QStringLiteral("s") : QString();
    text += ordensDeCompra(ordens);
    text += QStringLiteral("não fo");
    text += plural ? QStringLiteral("ram") : QStringLiteral("i");
    text += QStringLiteral(" liberada");
    text += plural ? QStringLiteral("s") : QString();
    text += QStringLiteral(" porque a situação (no momento da liberação) encontra-se diferente de \"Aguardando Chegada\".");
    return text;
}

} // namespace checking
