#pragma once
// The preview of a label: the ZPL it would send, drawn one printer dot to a pixel at the
// printer's resolution, with the commands the drawing left out listed below it.

#include "zpl/ZplRenderer.h"

#include <QDialog>

class QLabel;

class TF_VisualizaEtiqueta : public QDialog
{
    Q_OBJECT
public:
    TF_VisualizaEtiqueta(const QString& zpl, int dpi, const QString& titulo, QWidget* parent = nullptr);

    const platform::zpl::Rendering& desenho() const { return desenho_; }

    QLabel* imgEtiqueta;
    QLabel* lblIgnorados;

private:
    platform::zpl::Rendering desenho_;
};
