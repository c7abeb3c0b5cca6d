#pragma once
// The release window "Liberar Conferência Física": the vehicle plate, the driver and the
// access key of each order chosen in the workspace (IN-list key 2), written as one
// release record per order.

#include "Single_Form5.h"

class QLineEdit;

namespace platform {
class DataGrid;
class MaskEdit;
class Query;
}

class TF_ConferenciaFisicaRedespachoLiberar : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoLiberar(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespachoLiberar() override;

    int Redespacho = 0;                       // handed over; this window does not read it
    QString situacao_fechamento_redespacho;   // handed over; this window does not read it

    platform::ToolButton* B_Liberar;
    platform::MaskEdit* edtPlaca;
    platform::MaskEdit* edtMotorista;
    platform::DataGrid* view_LiberacaoConferenciaFisica;
    platform::Query* Q_LiberacaoConferenciaFisica;

    int QuantidadeChavesVazias() const;
    void VerificaChaveDigitada(const QString& Chave);
    void B_LiberarClick();

protected:
    void FormShow() override;

private:
    void view_LiberacaoConferenciaFisicaCHAVEPropertiesEditValueChanged();
};
