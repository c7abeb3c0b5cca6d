#pragma once
// A client-side dataset: the rows of a result held in memory, a current row, fields
// looked up by name without regard to case, edit/insert/post/cancel/delete with the
// classic events, and cached updates that an update object writes to the server.
//
// Event order:
//   open:   beforeOpen, afterOpen, afterScroll
//   scroll: beforeScroll, afterScroll (first, last, locate, recNo: always; next, prior:
//           when the cursor moves)
//   edit:   beforeEdit, onStateChange, afterEdit
//   insert: beforeInsert, beforeScroll, onStateChange, onNewRecord, afterInsert, afterScroll
//   post:   beforePost, onStateChange, afterPost
//   cancel: beforeCancel, onStateChange, afterCancel
//   delete: beforeDelete, beforeScroll, afterDelete, afterScroll
//   close:  beforeClose, onStateChange, afterClose
// An exception thrown by a before-event stops the operation (EAbort stops it silently).

#include "Field.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QHash>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Database;
class UpdateSql;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class UpdateKind { Modify, Insert, Delete };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    QString serverName; // as the server names the column (for writing it back into SQL)
};

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };

class DataSet : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(DataSet&)>;
    struct Events
    {
        Event beforeOpen, afterOpen, beforeClose, afterClose;
        Event beforeScroll, afterScroll;
        Event beforeInsert, afterInsert, onNewRecord;
        Event beforeEdit, afterEdit;
        Event beforePost, afterPost;
        Event beforeCancel, afterCancel;
        Event beforeDelete, afterDelete;
        Event onStateChange;
        std::function<void(DataSet&, Field*)> onDataChange;
    };
    Events events;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // --- the database the dataset belongs to (by name) --------------------------------
    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);
    Database* database() const;
    Database& requireDatabase() const; // throws when the name is unknown
    void detachDatabase();             // the database is going away

    // --- opening -------------------------------------------------------------------
    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }
    void open();
    void close();
    void setActive(bool active) { active ? open() : close(); }

    // --- navigation ----------------------------------------------------------------
    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int recNo() const { return cur_ + 1; } // 1-based; 0 when empty
    void setRecNo(int recNo);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    // Moves to the first row whose fields (names separated by ';') equal the values
    // (one value, or a list with one value per field). Numbers compare by value.
    bool locate(const QString& keyFields, const QVariant& values, int options = 0);

    // --- fields --------------------------------------------------------------------
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index) { return *fields_[index]; }
    const Field& field(int index) const { return *fields_[index]; }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws "Field 'X' not found"
    QStringList fieldNames() const;

    // --- editing -------------------------------------------------------------------
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    bool modified() const { return modified_; }
    // Posts a modified edit, cancels an unmodified one.
    void checkBrowseMode();
    // Reorders the rows in memory by a field (stable; nulls first when ascending).
    void sortRows(int column, bool ascending);

    // --- cached updates ------------------------------------------------------------
    bool cachedUpdates() const { return cachedUpdates_; }
    void setCachedUpdates(bool on);
    UpdateSql* updateObject() const { return updateObject_; }
    void setUpdateObject(UpdateSql* updateObject) { updateObject_ = updateObject; }
    bool updatesPending() const;
    UpdateStatus updateStatus() const; // of the current row
    // Runs the update object's statement for every pending change, in the order the
    // changes were made. Leaves the cache as it is: commitUpdates() clears it.
    void applyUpdates();
    void commitUpdates();
    // A row whose cached change met the row changed elsewhere (ERowChanged): rebaseRow
    // makes the server's current values (by field name) the row's original, keeping what
    // was typed, so that the next write goes over them; revertRow drops the typed change
    // and shows the server's values; dropRow takes a row removed elsewhere off the list.
    void rebaseRow(int index, const QHash<QString, QVariant>& serverValues);
    void revertRow(int index, const QHash<QString, QVariant>& serverValues);
    void dropRow(int index);

    // --- grids ---------------------------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    // The value a grid shows in a row: the edit buffer for the row being edited.
    QVariant rowValue(int row, int column) const;
    UpdateStatus rowUpdateStatus(int row) const;
    // The value a row had when it was read (before its cached change, if any).
    QVariant rowOldValue(int row, int column) const;

    // --- used by Field ---------------------------------------------------------------
    QVariant currentValue(int column) const;
    QVariant currentOldValue(int column) const;
    void setCurrentValue(int column, const QVariant& value);

Q_SIGNALS:
    // For models: a whole-content change is bracketed by aboutToReset/reset; rows are
    // announced before they are inserted or removed. None of them is sent while
    // controls are disabled; enableControls sends one reset.
    void aboutToReset();
    void reset();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged();

protected:
    // Fills the definitions and rows of a dataset being opened.
    virtual void loadData(QVector<FieldDef>& defs, std::vector<QVector<QVariant>>& rows) = 0;
    // Writes one change to the server (used by applyUpdates and by a post without cache).
    virtual void writeChange(UpdateKind kind, const QVector<QVariant>& values,
                             const QVector<QVariant>& oldValues);
    // Lets subclasses drop server resources when the dataset closes.
    virtual void dataClosed() {}

private:
    struct Row
    {
        QVector<QVariant> values;
        QVector<QVariant> old;       // values before the first cached change
        UpdateStatus status = UpdateStatus::Unmodified;
        quint64 seq = 0;             // order of the first cached change
    };

    void requireActive() const;
    void requireBrowseOrEdit() const;
    void setState(DataSetState state);
    void fire(const Event& event) { if (event) event(*this); }
    void scrollTo(int index, bool alwaysFire);
    void beginInsertRow(int position);
    void markChanged(Row& row, UpdateStatus status);
    void markChanged(int index, UpdateStatus status);
    void forgetRow(int index);
    void emitIfEnabled(void (DataSet::*signal)(int), int row);
    void rebuildFields(const QVector<FieldDef>& defs);

    void registerWith(Database& db);
    void unregisterAll();

    QString databaseName_;
    // The databases this dataset registered with (a name may resolve to a newer database
    // later), so it leaves exactly those when it goes or changes its name.
    QList<QPointer<Database>> registeredWith_;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Row> rows_;
    std::vector<Row> deleted_;
    std::vector<int> pending_; // rows_ indices of the rows with a cached change
    QVector<QVariant> buffer_;
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool cachedUpdates_ = false;
    quint64 nextSeq_ = 1;
    int disableCount_ = 0;
    UpdateSql* updateObject_ = nullptr;
};

} // namespace platform
