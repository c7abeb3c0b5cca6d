#pragma once
// The checking workspace "Conferência Física de Suprimentos", the module's main window.

#include <QDialog>

class TF_ConferenciaFisicaRedespacho : public QDialog
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespacho(QWidget* parent = nullptr);

protected:
    void FormCreate();
};
