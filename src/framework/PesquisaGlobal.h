#pragma once
// The three classic search dialogs: a classic grid over a statement, one value returned
// (a variant; null when cancelled). TF_PesquisaGlobal runs a statement the caller wrote
// into its query with a WordSearch parameter; TF_PesquisaGlobal2 and TF_PesquisaGlobal5
// take the statement as an argument and search it with the search bar.

#include "SearchDialog.h"

#include <QVariant>

class QRadioButton;
class QTableView;
class QToolButton;

namespace platform {
class DataSetModel;
}

class ClassicSearchDialog : public SearchDialog
{
    Q_OBJECT
public:
    QTableView* DBGrid1;

protected:
    ClassicSearchDialog(const QString& name, const QStringList& comparisons, QSize size, QWidget* parent);
    // Clicking a column title.
    virtual void titleClick(const QString& column) = 0;
    bool gridHasFocus() const;
    // The value of a column (counting from 1) of the current row.
    QVariant valueAt(int position) const;
    // Loads the statement, sets the search bar up for the style (columns in the box,
    // except those excluded, and the preselections), runs the modal session and returns
    // the value of column `resultField` of the chosen row, or null.
    QVariant session(const QStringList& statement, int resultField, int defaultField, int defaultOperator, bool wordSearch,
                     const QString& excludedColumn = QString());

    platform::DataSetModel* model_;
};

class TF_PesquisaGlobal : public ClassicSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    int ResultField = 1;
    bool WordSearch = true;
    QVariantList Results;
    QToolButton* B_Pesquisa;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;

    // The caller has written the statement into Query (using the parameter WordSearch).
    QVariant Open();
    // The value of the column at position index (counting from 1) of the chosen row.
    QVariant GetResults(int index) const;
    void B_PesquisaClick();

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event) override;
    void titleClick(const QString& column) override;

private:
    QString pattern() const;
};

class TF_PesquisaGlobal2 : public ClassicSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    QToolButton* B_Pesquisa;
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
    void B_PesquisaClick();

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event) override;
    void titleClick(const QString& column) override;

};

class TF_PesquisaGlobal5 : public ClassicSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    platform::ToolButton* B_Localiza;
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField);
    void B_LocalizaClick();

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event) override;
    void titleClick(const QString& column) override;

private:
    void hideRowId();
    bool wordSearch_ = true;
};
