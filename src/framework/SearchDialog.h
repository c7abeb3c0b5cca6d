#pragma once
// What the global search dialogs share: the white toolbar frame with OK and Cancel, the
// query over "Data_Base", the search bar (column, comparison, text, letter case) and the
// statement with its WHERE and ORDER BY markers, into which a search writes its
// condition. The typed value always reaches the server as a bound parameter.

#include "ui/Form.h"
#include "ui/ToolBar.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QFrame;
class QLineEdit;
class QRadioButton;

namespace platform {
class Query;
}

enum class pgStyle { pgSingle, pgWordSearch };

class SearchDialog : public platform::Form
{
    Q_OBJECT
public:
    QWidget* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    platform::ToolBar* toolBar;
    QFrame* Bevel_Panel;
    platform::ToolButton* B_OK;
    platform::ToolButton* B_Cancela;
    QWidget* Panel1;           // the search bar
    QComboBox* ComboBox1;      // column
    QComboBox* ComboBox2;      // comparison
    QLineEdit* Word_Search;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    platform::Query* Query;

    static constexpr QLatin1StringView whereMarker{"/* Clausula WHERE */"};
    static constexpr QLatin1StringView orderByMarker{"/* Clausula ORDER BY */"};

    // The comparison for one search: " LIKE :PESQUISA" or " = :PESQUISA" and so on; the
    // value to bind to PESQUISA is returned in `value`.
    static QString Predicado(const QString& operador, const QString& valor, QString* value);
    // A column name written into SQL: in double quotes, inner double quotes doubled.
    static QString quoted(const QString& name);

protected:
    SearchDialog(const QString& toolBarName, const QStringList& comparisons, QWidget* parent);

    // The statement as lines, with the two marker lines.
    QStringList statement_;
    // The lines of the two markers; throws when the statement lacks them.
    struct Markers
    {
        int where;
        int orderBy;
    };
    Markers markers() const;
    void loadStatement(const QStringList& lines);
    // Runs the statement with the search condition of the bar between the markers,
    // followed by the extra condition lines.
    void searchWithBar(const QStringList& extraConditions = {});
    // Replaces everything from the ORDER BY marker on by the marker and `orderLine`.
    void replaceOrderBy(const QString& orderLine);
    // The server's name of a column shown in the column box.
    QString serverNameOf(const QString& columnName) const;
    // "&Localizar" after a divider, enabled while the search text is not empty; a click
    // runs `search`.
    platform::ToolButton* addLocalizaButton(std::function<void()> search);
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};
