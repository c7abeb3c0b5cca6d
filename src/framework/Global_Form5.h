#pragma once
// The root of the working windows: layout only. A white toolbar strip at the top
// (Panel_ToolBar with Panel_TopToolBar, ToolBar1 and Bevel_Panel) above the client area
// that derived windows fill.

#include "ui/Form.h"
#include "ui/ToolBar.h"

class QFrame;

class TF_Global_Form5 : public platform::Form
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QWidget* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    platform::ToolBar* ToolBar1;
    QWidget* Panel_Separator_1;
    QFrame* Bevel_Panel;
    // Where derived windows put their controls.
    QWidget* clientArea() const { return client_; }

private:
    QWidget* client_;
};
