#pragma once
// The grid layer: a table view over a dataset with the features the working windows
// use. Columns name their field and carry caption, width, band, editing and focus flags
// (changeable at run time) and an editor: plain text, check box (checked/unchecked values
// posted at once), masked text, currency with decimals and a display format, or whole
// number, or a text with a search button. Bands are drawn as a header row above the
// column headers; a footer shows summaries ("Total:,0"). Rows alternate two colours and
// a hook may change the colours and font of any cell. Enter and Tab move to the next
// focusable cell and on to the next row (Shift+Tab back); the current cell is always one
// that takes the focus. A value the dataset or the value-changed hook refuses keeps the
// focus on its cell; a value left unchanged is no change. An editor opens with its whole
// text selected however it opens (a click on the current cell, at once and not after a
// double-click interval; Enter or Tab arriving; F2; a key typed on the cell), and a click
// inside an editor not typed in yet keeps it selected, so what is typed or scanned into a
// filled cell replaces it; once typed in, a click places the caret. Esc in an editor
// reaches the window at once when the window closes on Esc (keeping the typed value when
// the grid is told to). The current row
// follows the dataset's and the other way round.

#include "db/DataSet.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>

namespace platform {

class DataSet;
class GridModel;
class GridFooter;

// Button: a text editor with a small search button at its right (hint buttonHint);
// a click keeps the typed text, closes the editor and calls the column's onButtonClick.
enum class EditorKind { Text, CheckBox, Mask, Currency, Integer, Button };

struct GridColumn
{
    QString name;         // component name, e.g. "View_ComprasSELECIONADO"
    QString caption;
    QString fieldName;
    int width = 0;        // 0: the view's default
    int band = 0;
    bool visible = true;
    bool editing = true;  // false: read only
    bool focusing = true; // false: navigation skips it
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    EditorKind editor = EditorKind::Text;
    QVariant checkedValue = 1;    // check box
    QVariant uncheckedValue = 0;
    QString mask;                 // masked text
    int decimals = 2;             // currency
    QString displayFormat;        // currency, numbers, dates
    bool upperCase = false;
    // A long text that gives up width when the columns do not fit the view's width
    // (setColumnsFitWidth): it is cut, never below its caption, and its tooltip shows it whole.
    bool shrinks = false;
    std::optional<QColor> headerColor; // a header style of its own
    std::optional<QColor> contentColor;
    QString buttonHint;                          // the button editor's hint
    std::function<void(int row)> onButtonClick;  // the button editor's button clicked
    // The editor of one row's cell, when it differs from row to row (set by the window).
    std::function<EditorKind(int row)> editorForRow;
};

struct GridBand
{
    QString caption;
    int width = 0;
};

// What a cell is drawn with; the custom-draw hook may change it.
struct CellStyle
{
    QColor text;
    QColor background;
    QFont font;
    bool selected = false;
};

enum class SummaryKind { Count, Sum };

class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;
    using QTableView::edit;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return dataSet_; }
    GridModel* gridModel() const { return model_; }

    // --- columns and bands -------------------------------------------------------------
    GridColumn& addColumn(const GridColumn& column);
    void clearColumns();
    int columnCount() const { return static_cast<int>(columns_.size()); }
    GridColumn& column(int index) { return columns_[index]; }
    const GridColumn& column(int index) const { return columns_[index]; }
    GridColumn* columnByName(const QString& name);
    GridColumn* columnByField(const QString& fieldName);
    int columnIndex(const QString& name) const;
    // Applies changed column settings (visibility, width, editing, focus) to the view;
    // also run whenever the dataset is opened or reset.
    void refreshColumns();
    void addBand(const GridBand& band);
    const QList<GridBand>& bands() const { return bands_; }
    void setBandHeadersVisible(bool on);
    bool bandHeadersVisible() const { return bandHeadersVisible_; }
    // Columns as wide as their caption and their widest value need (measured over the
    // first 1000 rows each time the data is loaded; a mask column fits a full value of
    // its mask, a band's caption fits over its columns); a column's own width is its
    // least width. Without it a column keeps its own width, or the view's default.
    void setFitColumnsToContents(bool on);
    // The columns share the room to spare in proportion to their widths, so that they
    // fill the view; when there is none the columns that shrink give up width (down to
    // their captions), and only then does the view scroll.
    void setColumnsFitWidth(bool on);
    // The width a column needs to show its caption and its values uncut.
    int contentWidth(int column) const;

    // --- styles ------------------------------------------------------------------------
    QColor evenRowColor = Qt::white;
    QColor oddRowColor = Qt::white;
    QFont contentFont;
    std::optional<QColor> selectionColor;
    std::function<void(int row, int column, CellStyle& style)> onCustomDrawCell;

    // --- footer ------------------------------------------------------------------------
    void setFooterSummary(int column, SummaryKind kind, const QString& format);
    QString footerText(int column) const;

    // --- behaviour -----------------------------------------------------------------------
    // Called after the user changed a cell's value (check boxes: at once). When it
    // fails (an EAbort included) the focus stays on the cell instead of moving on.
    std::function<void(int column)> onEditValueChanged;
    int focusedColumn() const;
    void setFocusedColumn(int column);
    // Makes a cell the current one (and its row the dataset's).
    void setFocusedCell(int row, int column);
    // Moves to the next focusable cell, on to the next row after the last one.
    void focusNextCell();
    // An open cell editor's text goes into the dataset (as Enter would put it, without
    // moving on) and the editor closes, so that what is typed counts even when the user
    // acts elsewhere before leaving the cell (a toolbar button that takes no focus).
    // False when the value was refused (and told): its editor stays open.
    bool postEditor();
    // The value the cell had before the change onEditValueChanged is called for.
    const QVariant& valueBeforeEdit() const { return valueBeforeEdit_; }
    // Esc in a cell editor keeps the typed value (for windows whose exit saves it); off,
    // the editor's text is dropped. Either way the window's Esc runs at once.
    void setCommitsOnEscape(bool on) { commitsOnEscape_ = on; }
    bool commitsOnEscape() const { return commitsOnEscape_; }
    void beginUpdate();
    void endUpdate();
    bool updating() const { return updateCount_ > 0; }

    // The style a cell is drawn with (after the hook); used by the delegate and tests.
    CellStyle cellStyle(int row, int column, bool selected) const;
    // The editor a cell opens: the column's own, or what its per-row hook says.
    EditorKind editorKind(int row, int column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridModel;
    friend class GridFooter;
    friend class GridDelegate;
    void buttonClicked(QWidget* editor, int row, int column);
    int nextFocusable(int row, int column, int* nextRow) const;
    int previousFocusable(int row, int column, int* previousRow) const;
    bool focusable(int column) const;
    int nearestFocusable(int column) const;
    void keepCurrentFocusable();
    bool windowClosesOnEscape() const;
    void postAtTheEnd();
    void syncFromDataSet();
    void layoutFooter();
    void measureColumns();
    void applyWidths();
    void shrinkToFit(QVector<int>& widths, int excess) const;

    QPointer<DataSet> dataSet_;
    GridModel* model_ = nullptr;
    GridFooter* footer_ = nullptr;
    QList<GridColumn> columns_;
    QList<GridBand> bands_;
    bool bandHeadersVisible_ = true;
    int updateCount_ = 0;
    bool syncing_ = false;
    bool layingOut_ = false;
    bool committing_ = false;
    bool keepingFocusable_ = false;
    bool commitsOnEscape_ = false;
    bool fitToContents_ = false;
    bool fitWidth_ = false;
    QVector<int> naturalWidths_; // per column: the width before sharing the room to spare
    bool editRefused_ = false; // the last value written was refused: the focus stays
    QPointer<QWidget> openEditor_; // the cell editor created last (open while editing)
    QVariant valueBeforeEdit_;
    struct Summary { SummaryKind kind; QString format; };
    QHash<int, Summary> summaries_;
};

} // namespace platform
