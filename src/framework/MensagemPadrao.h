#pragma once
// The standard message window: a large, always-on-top message for the production floor,
// red bold text at the size the caller chooses, an optional error sound and one "Ok".

#include <QDialog>

class QLabel;
class QPushButton;

class TF_MensagemPadrao : public QDialog
{
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnSim;
    QPushButton* btnNao;
    bool DisparaSomErro = false;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
};

// Shows the message and returns when the user pressed "Ok" (or Enter). Callable from any
// thread: a worker thread waits while the user-interface thread shows the window.
void ExibirMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro);
