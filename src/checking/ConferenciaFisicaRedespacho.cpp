#include "ConferenciaFisicaRedespacho.h"

TF_ConferenciaFisicaRedespacho::TF_ConferenciaFisicaRedespacho(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespacho"));
    setWindowTitle(QStringLiteral("Conferência Física de Suprimentos"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    FormCreate();
}

void TF_ConferenciaFisicaRedespacho::FormCreate()
{
    TF_Single_Form5::FormCreate();
    resize(1024, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
}
