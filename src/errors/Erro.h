#pragma once
// The module's error window. Translate is the application's exception handler once
// DBSync installed it: the server words the raw error text for the user and the window
// shows it; errors of the online accounting (text containing "CTB_ONLINE") show the
// list of accounting inconsistencies instead.

#include <QDialog>
#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace platform {
class Exception;
}

class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Image2;
    QPlainTextEdit* Memo1;
    QToolButton* SpeedButton1;
    QMenu* PopupMenu1;
    QString sMensagemTecnica;

    // Shows the error; returns when the user has closed what it showed.
    void Translate(const platform::Exception& error);

    // Shows the stored accounting inconsistencies (set by the inconsistencies window);
    // without it the accounting path stores and clears them but shows nothing.
    static std::function<void()>& showInconsistencies();

    // What the window says of a connection that failed or was dropped (the server's
    // text is the technical information); empty for any other error.
    static QString connectionFailureText(const QString& raw, const QString& sqlState = {});

    // The text "Copiar informações técnicas" puts on the clipboard.
    QString technicalInformation() const;
    void CopiarInformacoesTecnicas();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void translateOrdinary(const QString& raw, const QString& sqlState = {});
    void translateAccounting(const QString& raw);
};
