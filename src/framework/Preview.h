#pragma once
// The report preview "Visualização": pages shown one at a time with page navigation, a
// page box, a zoom choice, printing and saving as PDF.

#include "ui/Form.h"

class QComboBox;
class QLabel;
class QToolButton;
class QMenu;

namespace platform {
class Report;
class ReportViewer;
class TNumEdit;
}

class TF_Preview : public platform::Form
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);

    // Shows the report modally (its pages generated when the window opens); returns when
    // the window closes.
    void Execute(platform::Report* report);

    QToolButton* B_Sair;
    QToolButton* B_Imprime;
    QToolButton* B_SalvarPdf;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    platform::TNumEdit* NumEdit1;
    QComboBox* AdrockComboBox1;
    platform::ReportViewer* ppViewer1;
    QLabel* L_Status;
    QMenu* PopupMenu1;
    bool Executed = false;

    // Writes the report to a PDF file.
    void savePdf(const QString& path);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NumEdit1Enter();
    void NumEdit1Exit();
    bool NumEdit1KeyDown(QKeyEvent* event);
    void AdrockComboBox1Change(int index);
    void B_SalvarPdfClick();
};
