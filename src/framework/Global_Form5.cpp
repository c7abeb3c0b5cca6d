/*
 * Builds the frame of a working window in its constructor: a fixed-height toolbar strip with a
 * client area below it that takes the rest of the height. Every widget gets a parent, so Qt
 * deletes it with the form and no destructor is needed.
 */
#include "Global_Form5.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {
} // namespace

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : platform::Form(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    resize(398, 210);

    Panel_ToolBar = platform::whitePanel(QStringLiteral("Panel_ToolBar"), this);
    Panel_ToolBar->setFixedHeight(37);
    Panel_TopToolBar = platform::whitePanel(QStringLiteral("Panel_TopToolBar"), Panel_ToolBar);
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar1 = new platform::ToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(30);
    // The separator is in no layout: it sits inside ToolBar1 at a fixed place, 1 pixel wide and as
    // high as the bar's 30.
    Panel_Separator_1 = platform::whitePanel(QStringLiteral("Panel_Separator_1"), ToolBar1);
    Panel_Separator_1->setGeometry(0, 0, 1, 30);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);

    auto* bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(Panel_TopToolBar);
    bar->addWidget(ToolBar1);
    bar->addWidget(Bevel_Panel);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    // Stretch 1 gives client_ the height left over when the window grows.
    layout->addWidget(client_, 1);
}
