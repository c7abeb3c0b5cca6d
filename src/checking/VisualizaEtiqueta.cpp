/*
 * Renders the label's ZPL once, in the constructor, and builds the dialog from that result: the
 * picture, the width warnings, the line of details and the window's starting size. The rendering
 * therefore has to come before the widgets. It is kept as a member, so a caller can inspect what
 * was drawn.
 */
#include "VisualizaEtiqueta.h"

#include "ui/Accessibility.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

TF_VisualizaEtiqueta::TF_VisualizaEtiqueta(const QString& zpl, int dpi, const QString& titulo, QWidget* parent,
                                           const QString& aviso)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_VisualizaEtiqueta"));
    setWindowTitle(titulo);
    platform::zpl::Options options;
    options.dpi = dpi;
    desenho_ = platform::zpl::render(zpl.toUtf8(), options);

    auto* layout = new QVBoxLayout(this);
    auto* area = new QScrollArea(this);
    area->setAccessibleName(QStringLiteral("Desenho da etiqueta"));
    area->setBackgroundRole(QPalette::Dark);
    imgEtiqueta = new QLabel(area);
    imgEtiqueta->setObjectName(QStringLiteral("imgEtiqueta"));
    // The pixmap is set before the label goes into the scroll area, which sizes the label from its
    // size hint. The area is not told to resize its widget, so the drawing keeps its pixel size
    // and scrolls when it is larger than the window.
    imgEtiqueta->setPixmap(QPixmap::fromImage(desenho_.image));
    area->setWidget(imgEtiqueta);
    layout->addWidget(area, 1);
    const QString largura = avisoLargura(desenho_);
    // The caller's warning comes first, then the width warnings; the line break is added when both
    // have text.
    const QString avisos = aviso.isEmpty() ? largura : largura.isEmpty() ? aviso : aviso + u'\n' + largura;
    lblAviso = new QLabel(avisos, this);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    lblAviso->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    lblAviso->setVisible(!avisos.isEmpty());
    layout->addWidget(lblAviso);
    lblIgnorados = new QLabel(this);
    lblIgnorados->setObjectName(QStringLiteral("lblIgnorados"));
    lblIgnorados->setWordWrap(true);
    QString info = QStringLiteral("%1 x %2 pontos a %3 dpi").arg(desenho_.image.width()).arg(desenho_.image.height()).arg(dpi);
    if (desenho_.copies > 1)
        info += QStringLiteral(", %1 cópias").arg(desenho_.copies);
    if (!desenho_.unknownCommands.isEmpty())
        info += QStringLiteral(". Comandos não desenhados: ") + desenho_.unknownCommands.join(QStringLiteral(", "));
    lblIgnorados->setText(info);
    layout->addWidget(lblIgnorados);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it is this connection that makes it end the dialog.
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);
    // Room is added for the frame and the texts, up to a fixed limit: a drawing of 800 x 600 opens
    // at 840 x 710, one of 1200 x 900 at 1000 x 760.
    const QSize tela(qMin(desenho_.image.width() + 40, 1000), qMin(desenho_.image.height() + 110, 760));
    resize(tela);
    platform::nameForScreenReaders(this);
}

QString TF_VisualizaEtiqueta::avisoLargura(const platform::zpl::Rendering& desenho)
{
    // Without a positive width there is nothing to compare the elements with.
    if (desenho.printWidth <= 0)
        return {};
    QStringList linhas;
    for (const platform::zpl::Element& e : desenho.elements) {
        // Dots count from 0: at a width of 800 an element ending at dot 799 fits, while one ending
        // at 800 is reported as reaching 801 of 800. Boxes are left out of the warning.
        if (e.kind == platform::zpl::Element::Box || e.rectDots.right() < desenho.printWidth)
            continue;
        // simplified() turns line breaks inside the field into spaces, so each warning stays on
        // one line.
        linhas << QStringLiteral("Atenção: o campo \"%1\" passa da largura da etiqueta (vai até o ponto %2 de %3) e será cortado.")
                      .arg(e.text.simplified())
                      .arg(e.rectDots.right() + 1)
                      .arg(desenho.printWidth);
    }
    return linhas.join(u'\n');
}
