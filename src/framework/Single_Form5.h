#pragma once
// The working window: the exit button "&Sair" as the toolbar's first button, Esc
// anywhere performing a click of that button (so a derived window's own exit runs for Esc
// too), and Enter moving to the next control.

#include "Global_Form5.h"

#include <QAction>
#include <QMenu>

class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    platform::ToolButton* B_Sair;
    QMenu* PopupMenu3;
    QAction* Sair1;

    // Adds a toolbar button with the working windows' look after the existing ones.
    platform::ToolButton* addToolButton(const QString& name, const QString& caption, const QString& hint, int tag,
                                        int width = 65);

protected:
    // The creation step: lets the application process its pending events.
    virtual void FormCreate();
    void FormShow() override {}
    void FormKeyPress(QKeyEvent* event) override;
    // The exit button: closes the window. Derived windows extend it.
    virtual void B_SairClick();
    void Sair1Click();
};
