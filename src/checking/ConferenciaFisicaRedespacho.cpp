#include "ConferenciaFisicaRedespacho.h"

TF_ConferenciaFisicaRedespacho::TF_ConferenciaFisicaRedespacho(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespacho"));
    setWindowTitle(QStringLiteral("Conferência Física de Suprimentos"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    FormCreate();
}

void TF_ConferenciaFisicaRedespacho::FormCreate()
{
    resize(1024, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
}
