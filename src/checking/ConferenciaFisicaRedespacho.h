#pragma once
// The checking workspace "Conferência Física de Suprimentos", the module's main window.

#include "Single_Form5.h"

class TF_ConferenciaFisicaRedespacho : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespacho(QWidget* parent = nullptr);

protected:
    void FormCreate() override;
};
