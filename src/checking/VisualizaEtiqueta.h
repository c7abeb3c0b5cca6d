#pragma once
// The preview of a label: the ZPL it would send, drawn one printer dot to a pixel at the
// printer's resolution, with the commands the drawing left out listed below it and, when
// given, a warning about the label's data.

#include "zpl/ZplRenderer.h"

#include <QDialog>

class QLabel;

class TF_VisualizaEtiqueta : public QDialog
{
    Q_OBJECT
public:
    TF_VisualizaEtiqueta(const QString& zpl, int dpi, const QString& titulo, QWidget* parent = nullptr,
                         const QString& aviso = QString());

    const platform::zpl::Rendering& desenho() const { return desenho_; }

    // One line for each text or barcode that reaches past the label's print width (^PW):
    // the printer cuts it there. Empty when none does or the label gives no width.
    static QString avisoLargura(const platform::zpl::Rendering& desenho);

    QLabel* imgEtiqueta;
    QLabel* lblIgnorados;
    QLabel* lblAviso; // shown only with a warning

private:
    platform::zpl::Rendering desenho_;
};
