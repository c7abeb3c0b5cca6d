/*
 * Keeps a result set in memory and moves a cursor over it, with edits made in a separate buffer
 * until they are posted. A post or delete either goes to the server at once through writeChange()
 * or, with cached updates, is marked on the row and sent later by applyUpdates(). Row status, the
 * pending_ index list, the deleted_ rows and the sequence numbers together describe the unsent
 * work and must change together. Navigation first settles an open edit through checkBrowseMode().
 * Handlers in events hear of each step, while the signals keep the grids in line.
 */
#include "DataSet.h"

#include "Database.h"
#include "UpdateSql.h"
#include "../core/Exceptions.h"

#include <algorithm>

namespace platform {

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // The databases hold a pointer to this dataset, so it has to leave them before it is gone.
    unregisterAll();
}

void DataSet::registerWith(Database& db)
{
    // Called again on each requireDatabase(), so a database already in the list is not registered
    // twice.
    if (registeredWith_.contains(&db))
        return;
    db.registerDataSet(this);
    registeredWith_.append(&db);
}

void DataSet::unregisterAll()
{
    for (const QPointer<Database>& db : std::as_const(registeredWith_))
        if (db)
            db->unregisterDataSet(this);
    registeredWith_.clear();
}

void DataSet::setDatabaseName(const QString& name)
{
    if (active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    unregisterAll();
    databaseName_ = name;
    // The name may not resolve yet. The dataset then registers later, when requireDatabase() first
    // finds the database.
    if (Database* db = database())
        registerWith(*db);
}

Database* DataSet::database() const
{
    return databaseName_.isEmpty() ? nullptr : Database::find(databaseName_);
}

Database& DataSet::requireDatabase() const
{
    Database& db = Database::byName(databaseName_);
    const_cast<DataSet*>(this)->registerWith(db); // a database created after the dataset
    return db;
}

void DataSet::detachDatabase()
{
    // Only the data goes; databaseName_ stays, so a later open can resolve the name again.
    close();
}

// --- opening ---------------------------------------------------------------------------

void DataSet::open()
{
    if (active())
        return;
    fire(events.beforeOpen);
    QVector<FieldDef> defs;
    std::vector<QVector<QVariant>> data;
    // Loaded into locals before a signal is sent or a member touched: if loadData() throws, the
    // dataset is still closed and the models have not begun a reset.
    loadData(defs, data);

    if (!controlsDisabled())
        Q_EMIT aboutToReset();
    rebuildFields(defs);
    rows_.clear();
    rows_.reserve(data.size());
    for (auto& values : data)
        rows_.push_back(Row{std::move(values), {}, UpdateStatus::Unmodified, 0});
    deleted_.clear();
    pending_.clear();
    buffer_.clear();
    // On an empty result the cursor is -1 and both bof_ and eof_ are true, so a loop that runs
    // until eof() does not start.
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    modified_ = false;
    nextSeq_ = 1;
    setState(DataSetState::Browse);
    if (!controlsDisabled())
        Q_EMIT reset();
    fire(events.afterOpen);
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
    fire(events.afterScroll);
}

void DataSet::close()
{
    if (!active())
        return;
    fire(events.beforeClose);
    if (!controlsDisabled())
        Q_EMIT aboutToReset();
    // An open edit and unsent cached changes are dropped here without being written; a caller who
    // wants them calls post() and applyUpdates() first.
    rows_.clear();
    deleted_.clear();
    pending_.clear();
    buffer_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    setState(DataSetState::Inactive);
    // Runs after the state is Inactive, so a subclass frees its server resources when active() is
    // already false.
    dataClosed();
    if (!controlsDisabled())
        Q_EMIT reset();
    fire(events.afterClose);
}

void DataSet::rebuildFields(const QVector<FieldDef>& defs)
{
    // Fields of the same name and type survive a reopen with their display settings,
    // so windows may keep references to them.
    std::vector<std::unique_ptr<Field>> next;
    next.reserve(defs.size());
    for (int i = 0; i < defs.size(); ++i) {
        // Matched fields are moved out of fields_ and leave a null pointer behind, hence the check
        // on f. It also keeps one old field from being used for two definitions of the same name.
        auto it = std::find_if(fields_.begin(), fields_.end(), [&](const std::unique_ptr<Field>& f) {
            return f && f->fieldName().compare(defs[i].name, Qt::CaseInsensitive) == 0 &&
                   f->dataType() == defs[i].type;
        });
        if (it != fields_.end()) {
            (*it)->rebind(i);
            next.push_back(std::move(*it));
        } else {
            next.push_back(std::make_unique<Field>(this, i, defs[i].name, defs[i].type));
        }
        next.back()->setServerName(defs[i].serverName);
    }
    // Fields that found no match are destroyed here, and references to them end with them.
    fields_ = std::move(next);
}

void DataSet::setState(DataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    // state_ is already the new one when the handler and the signal run, so both can query the
    // dataset.
    fire(events.onStateChange);
    Q_EMIT stateChanged();
}

void DataSet::requireActive() const
{
    if (!active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::emitIfEnabled(void (DataSet::*signal)(int), int row)
{
    if (!controlsDisabled())
        Q_EMIT(this->*signal)(row);
}

// --- navigation ------------------------------------------------------------------------

void DataSet::scrollTo(int index, bool alwaysFire)
{
    if (index == cur_ && !alwaysFire)
        return;
    // Fired before cur_ changes, so a handler that throws keeps the cursor on its row.
    fire(events.beforeScroll);
    cur_ = index;
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
    fire(events.afterScroll);
}

void DataSet::first()
{
    requireActive();
    checkBrowseMode();
    bof_ = true;
    eof_ = rows_.empty();
    // Forced, so that the scroll events fire even when the cursor is already on the first row.
    scrollTo(rows_.empty() ? -1 : 0, true);
}

void DataSet::last()
{
    requireActive();
    checkBrowseMode();
    bof_ = rows_.empty();
    eof_ = true;
    scrollTo(static_cast<int>(rows_.size()) - 1, true);
}

void DataSet::next()
{
    requireActive();
    checkBrowseMode();
    // Read after checkBrowseMode(), which may have removed an untouched inserted row and moved
    // cur_.
    if (cur_ + 1 < recordCount()) {
        bof_ = eof_ = false;
        scrollTo(cur_ + 1, false);
    } else {
        // The cursor stays on the last row and only eof_ tells that the end was passed. With 3
        // rows, two calls go from index 0 to 2 and the third sets eof_, so a "while not eof" loop
        // sees each row once.
        eof_ = true;
        bof_ = rows_.empty();
    }
}

void DataSet::prior()
{
    requireActive();
    checkBrowseMode();
    if (cur_ > 0) {
        bof_ = eof_ = false;
        scrollTo(cur_ - 1, false);
    } else {
        bof_ = true;
        eof_ = rows_.empty();
    }
}

void DataSet::setRecNo(int recNo)
{
    requireActive();
    checkBrowseMode();
    if (rows_.empty())
        return;
    bof_ = eof_ = false;
    // recNo is 1-based and cur_ 0-based: with 5 rows, 12 is clamped to 5 and becomes index 4, and
    // 0 becomes index 0.
    scrollTo(std::clamp(recNo, 1, recordCount()) - 1, true);
}

namespace {
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Compares one stored value with one wanted value for locate(). The kind of comparison is chosen
// in order: null, number, date, then text. The options act on text only, so a partial key does not
// find 123 by 12 in a numeric column.
bool sameValue(const QVariant& stored, const QVariant& wanted, int options)
{
    const bool storedNull = stored.isNull() || !stored.isValid();
    // An empty wanted string counts as null, so searching for an empty text finds the null fields.
    const bool wantedNull = wanted.isNull() || !wanted.isValid() ||
                            (wanted.typeId() == QMetaType::QString && wanted.toString().isEmpty());
    if (storedNull || wantedNull)
        return storedNull && wantedNull;
    // One numeric side is enough to compare as numbers. A value that cannot be converted is no
    // match, not an error that would stop the search.
    if (isNumber(stored) || isNumber(wanted)) {
        double a = 0, b = 0;
        try {
            a = Field::variantToFloat(stored);
            b = Field::variantToFloat(wanted);
        } catch (const EConvertError&) {
            return false;
        }
        return a == b;
    }
    if (stored.typeId() == QMetaType::QDateTime || stored.typeId() == QMetaType::QDate) {
        try {
            return Field::variantToDateTime(stored) == Field::variantToDateTime(wanted);
        } catch (const EConvertError&) {
            return false;
        }
    }
    const QString a = Field::variantToString(stored), b = Field::variantToString(wanted);
    const Qt::CaseSensitivity cs = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return (options & LocatePartialKey) ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
}
} // namespace

bool DataSet::locate(const QString& keyFields, const QVariant& values, int options)
{
    requireActive();
    checkBrowseMode();
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    QVector<int> columns;
    // An unknown field name throws here, before the search starts.
    for (const QString& name : names)
        columns << fieldByName(name.trimmed()).index();
    QVariantList wanted;
    // A single key field accepts a bare value or a list, of which the first item is taken. Several
    // fields need a list of the same length: "a;b" with one value throws below.
    if (columns.size() == 1)
        wanted << (values.typeId() == QMetaType::QVariantList ? values.toList().value(0) : values);
    else
        wanted = values.toList();
    if (wanted.size() != columns.size())
        throw EDatabaseError(QStringLiteral("Locate needs one value per key field"));

    // Searches from the first row, not from the cursor, so repeating the call finds the same row
    // again.
    for (int r = 0; r < recordCount(); ++r) {
        bool match = true;
        for (int k = 0; k < columns.size() && match; ++k)
            match = sameValue(rows_[r].values[columns[k]], wanted[k], options);
        if (match) {
            bof_ = eof_ = false;
            scrollTo(r, true);
            return true;
        }
    }
    // The cursor has not been moved by the search, though an open edit was settled before it.
    return false;
}

// --- fields ----------------------------------------------------------------------------

Field* DataSet::findField(const QString& name) const
{
    // The first match wins when two columns have the same name.
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& DataSet::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (const auto& f : fields_)
        names << f->fieldName();
    return names;
}

QVariant DataSet::currentValue(int column) const
{
    if (cur_ < 0 || column < 0 || column >= fieldCount())
        return {};
    // While editing, the row in rows_ still has its former values; what was typed is in buffer_.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return buffer_.value(column);
    return rows_[cur_].values.value(column);
}

QVariant DataSet::currentOldValue(int column) const
{
    if (cur_ < 0)
        return {};
    const Row& row = rows_[cur_];
    // Only a Modified row has a filled old list. For other rows values serves, and during a first
    // edit it still has what was there before typing, because that goes to buffer_.
    return row.status == UpdateStatus::Modified ? row.old.value(column) : row.values.value(column);
}

void DataSet::setCurrentValue(int column, const QVariant& value)
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    Field& f = field(column);
    if (f.readOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f.fieldName()));
    // The row itself is left alone until post(), so cancel() has no values to restore. modified_
    // is set even when the new value equals the former one.
    buffer_[column] = value;
    modified_ = true;
    emitIfEnabled(&DataSet::rowChanged, cur_);
    if (events.onDataChange)
        events.onDataChange(*this, &f);
}

QVariant DataSet::rowValue(int row, int column) const
{
    if (row < 0 || row >= recordCount())
        return {};
    // The row under edit shows its buffer, so a grid paints what is being typed.
    if (row == cur_ && (state_ == DataSetState::Edit || state_ == DataSetState::Insert))
        return buffer_.value(column);
    return rows_[row].values.value(column);
}

QVariant DataSet::rowOldValue(int row, int column) const
{
    if (row < 0 || row >= recordCount())
        return {};
    const Row& r = rows_[row];
    return r.status == UpdateStatus::Modified ? r.old.value(column) : r.values.value(column);
}

UpdateStatus DataSet::rowUpdateStatus(int row) const
{
    return row >= 0 && row < recordCount() ? rows_[row].status : UpdateStatus::Unmodified;
}

// --- editing ---------------------------------------------------------------------------

void DataSet::edit()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (rows_.empty()) {
        // With no row to edit, an edit becomes the insertion of a first row.
        insert();
        return;
    }
    fire(events.beforeEdit);
    // Copied after beforeEdit, so the buffer starts from the row that is current once the handler
    // has run.
    buffer_ = rows_[cur_].values;
    modified_ = false;
    setState(DataSetState::Edit);
    fire(events.afterEdit);
}

// Puts an empty row at position, makes it current and enters Insert state. The row is not pending
// until post() marks it. position may be 0 to recordCount(), where the last value appends.
void DataSet::beginInsertRow(int position)
{
    fire(events.beforeInsert);
    fire(events.beforeScroll);
    Row row;
    row.values = QVector<QVariant>(fieldCount());
    emitIfEnabled(&DataSet::aboutToInsertRow, position);
    rows_.insert(rows_.begin() + position, std::move(row));
    // pending_ holds indices, so those at or after the new row move down by one: {1, 4} with
    // position 2 becomes {1, 5}.
    for (int& index : pending_)
        if (index >= position)
            ++index;
    emitIfEnabled(&DataSet::rowInserted, position);
    cur_ = position;
    bof_ = eof_ = false;
    buffer_ = QVector<QVariant>(fieldCount());
    // Must come before onNewRecord, whose handler sets defaults through setCurrentValue(), which
    // refuses to write outside Edit and Insert.
    setState(DataSetState::Insert);
    fire(events.onNewRecord);
    modified_ = false; // values given by onNewRecord are defaults, not the user's changes
    fire(events.afterInsert);
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
    fire(events.afterScroll);
}

void DataSet::insert()
{
    requireActive();
    checkBrowseMode();
    // The new row takes the place of the current one and pushes it down; in an empty dataset it
    // goes to index 0.
    beginInsertRow(cur_ < 0 ? 0 : cur_);
}

void DataSet::append()
{
    requireActive();
    checkBrowseMode();
    beginInsertRow(recordCount());
}

void DataSet::markChanged(Row& row, UpdateStatus status)
{
    row.status = status;
    // The number is given once, so a row changed again keeps its first place in the sending order.
    // 0 means that no number was given, which is why nextSeq_ starts at 1.
    if (row.seq == 0)
        row.seq = nextSeq_++;
}

void DataSet::markChanged(int index, UpdateStatus status)
{
    // Tested before the status changes: a row that already has a cached change is in pending_ and
    // must not be added twice.
    if (rows_[index].status == UpdateStatus::Unmodified)
        pending_.push_back(index);
    markChanged(rows_[index], status);
}

void DataSet::forgetRow(int index)
{
    // The row at `index` leaves the list: its pending change, if any, is no longer there,
    // and the rows after it move up by one.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), index), pending_.end());
    for (int& i : pending_)
        if (i > index)
            --i;
}

void DataSet::post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(events.beforePost);
    // Taken after beforePost, since a handler that changes the row list could leave an earlier
    // reference dangling.
    Row& row = rows_[cur_];
    if (state_ == DataSetState::Insert) {
        // An insert is recorded or written even when modified_ is false, so an explicit post()
        // saves a row made of defaults alone.
        if (cachedUpdates_)
            markChanged(cur_, UpdateStatus::Inserted);
        else if (updateObject_)
            writeChange(UpdateKind::Insert, buffer_, QVector<QVariant>(fieldCount()));
        row.values = buffer_;
    } else if (modified_) {
        if (cachedUpdates_) {
            // Only the first cached edit saves the original. A second one must keep it, as the
            // server still has those values; a row marked Inserted stays so and goes out as one
            // insert with its latest values.
            if (row.status == UpdateStatus::Unmodified) {
                row.old = row.values;
                markChanged(cur_, UpdateStatus::Modified);
            }
        } else if (updateObject_) {
            // Written before the row takes the buffer: if the server refuses, the exception leaves
            // state, buffer and row as they were and the user can correct and post again.
            writeChange(UpdateKind::Modify, buffer_, row.values);
        }
        row.values = buffer_;
    }
    buffer_.clear();
    modified_ = false;
    setState(DataSetState::Browse);
    emitIfEnabled(&DataSet::rowChanged, cur_);
    fire(events.afterPost);
}

void DataSet::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(events.beforeCancel);
    const bool inserting = state_ == DataSetState::Insert;
    const int row = cur_;
    // The dataset is consistent again before anyone hears of the change, so a grid that
    // reacts to the removed row finds it in browse state on a valid row.
    buffer_.clear();
    modified_ = false;
    // Set directly and not through setState(), which would notify before the inserted row is gone;
    // the event and signal follow further down.
    state_ = DataSetState::Browse;
    if (inserting) {
        emitIfEnabled(&DataSet::aboutToRemoveRow, row);
        // The row being inserted is not pending itself. This undoes the shift that
        // beginInsertRow() gave to the indices after it.
        forgetRow(row);
        rows_.erase(rows_.begin() + row);
        // Cancelling an append to 4 rows removes index 4 and puts the cursor on 3. Cancelling an
        // insert at 1 leaves it on 1, where the pushed-down row is again.
        cur_ = std::min(row, recordCount() - 1);
        eof_ = rows_.empty();
        bof_ = rows_.empty();
        emitIfEnabled(&DataSet::rowRemoved, row);
    }
    fire(events.onStateChange);
    Q_EMIT stateChanged();
    if (!inserting)
        emitIfEnabled(&DataSet::rowChanged, cur_);
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
    fire(events.afterCancel);
}

void DataSet::checkBrowseMode()
{
    requireActive();
    // If post() throws, the exception also stops the navigation or other operation that called
    // this, so what was typed is not lost. An inserted row that the user did not touch is removed.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        modified_ ? post() : cancel();
}

void DataSet::deleteRecord()
{
    requireActive();
    if (state_ == DataSetState::Insert) {
        // A row still being inserted was not saved anywhere, so deleting it is the same as
        // cancelling it, with the cancel events.
        cancel();
        return;
    }
    if (rows_.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkBrowseMode();
    fire(events.beforeDelete);
    fire(events.beforeScroll);
    // Works on a copy, so the row in the list is still intact if writeChange() throws.
    Row row = rows_[cur_];
    if (cachedUpdates_) {
        // A row inserted in the cache and not yet sent is unknown to the server, so it just
        // disappears, with no delete to send.
        if (row.status != UpdateStatus::Inserted) {
            // A row already Modified keeps its saved original, which is what the delete statement
            // will be given.
            if (row.status == UpdateStatus::Unmodified)
                row.old = row.values;
            // This overload sets status and number on the copy without touching pending_; the
            // deleted row is tracked by deleted_ instead.
            markChanged(row, UpdateStatus::Deleted);
            deleted_.push_back(std::move(row));
        }
    } else if (updateObject_) {
        writeChange(UpdateKind::Delete, row.values, row.values);
    }
    const int removed = cur_;
    emitIfEnabled(&DataSet::aboutToRemoveRow, removed);
    forgetRow(removed);
    rows_.erase(rows_.begin() + removed);
    // The following row moves into the gap and becomes current. When the last row was removed the
    // cursor steps back, and it ends at -1 if no row is left.
    cur_ = std::min(removed, recordCount() - 1);
    bof_ = rows_.empty() || cur_ == 0;
    eof_ = rows_.empty();
    emitIfEnabled(&DataSet::rowRemoved, removed);
    fire(events.afterDelete);
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
    fire(events.afterScroll);
}

void DataSet::sortRows(int column, bool ascending)
{
    requireActive();
    checkBrowseMode();
    if (column < 0 || column >= fieldCount())
        return;
    auto less = [column](const Row& a, const Row& b) {
        const QVariant& x = a.values[column];
        const QVariant& y = b.values[column];
        // Null sorts before other values, and two nulls count as equal, as a sort comparison
        // requires.
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        bool okX = false, okY = false;
        const double dx = x.toDouble(&okX), dy = y.toDouble(&okY);
        // Text that looks like a number is still compared as text when the column holds strings,
        // so "10" comes before "9".
        if (okX && okY && x.typeId() != QMetaType::QString)
            return dx < dy;
        if (x.typeId() == QMetaType::QDateTime || x.typeId() == QMetaType::QDate)
            return Field::variantToDateTime(x) < Field::variantToDateTime(y);
        return QString::localeAwareCompare(x.toString(), y.toString()) < 0;
    };
    if (!controlsDisabled())
        Q_EMIT aboutToReset();
    if (ascending)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(), [&less](const Row& a, const Row& b) { return less(b, a); });
    // The sort moved the rows, so the stored indices are collected anew from the row status. Their
    // order does not matter, since applyUpdates() sorts by seq.
    pending_.clear();
    for (int r = 0; r < recordCount(); ++r)
        if (rows_[r].status != UpdateStatus::Unmodified)
            pending_.push_back(r);
    if (!controlsDisabled())
        Q_EMIT reset();
    scrollTo(rows_.empty() ? -1 : 0, true);
}

// --- cached updates --------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
    // Switching with changes in the cache would mix unsent rows with rows written at once, so they
    // have to be applied and committed first.
    if (active() && on != cachedUpdates_ && updatesPending())
        throw EDatabaseError(QStringLiteral("Cannot change cached updates while updates are pending"));
    cachedUpdates_ = on;
}

bool DataSet::updatesPending() const
{
    // deleted_ is checked apart because deleted rows are no longer in rows_ and have no entry in
    // pending_.
    return !deleted_.empty() || !pending_.empty();
}

UpdateStatus DataSet::updateStatus() const
{
    return cur_ >= 0 ? rows_[cur_].status : UpdateStatus::Unmodified;
}

void DataSet::applyUpdates()
{
    requireActive();
    checkBrowseMode();
    // Only the changed rows are visited: a window that writes after every post does not
    // walk the whole list each time.
    std::vector<std::pair<Row*, int>> pending; // the row and its place (-1: deleted)
    // The pointers stay valid only while rows_ and deleted_ do not grow or shrink, so
    // writeChange() must not alter the row list.
    for (int index : pending_)
        pending.emplace_back(&rows_[index], index);
    for (Row& r : deleted_)
        pending.emplace_back(&r, -1);
    // Merges changed and deleted rows into the order of their first change: row 7 edited (1), row
    // 2 deleted (2), row 7 edited again still sends the edit first, then the delete.
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first->seq < b.first->seq; });
    const QVector<QVariant> noValues(fieldCount());
    const Field* version = updateObject_ && !updateObject_->versionField.isEmpty() ? findField(updateObject_->versionField) : nullptr;
    for (auto [r, index] : pending) {
        try {
            switch (r->status) {
            case UpdateStatus::Inserted:
                writeChange(UpdateKind::Insert, r->values, noValues);
                break;
            case UpdateStatus::Modified:
                writeChange(UpdateKind::Modify, r->values, r->old);
                // The server advanced the row's version; it stays the base of the next
                // change once the caller commits (a rolled-back write recomputes it).
                if (version)
                    r->values[version->index()] = r->old.value(version->index()).toLongLong() + 1;
                break;
            case UpdateStatus::Deleted:
                writeChange(UpdateKind::Delete, r->old, r->old);
                break;
            case UpdateStatus::Unmodified:
                break;
            }
        } catch (ERowChanged& e) {
            // Tells the caller which row met the conflict, -1 for a deleted one. Changes before it
            // were already sent, but all keep their pending status, so after a rollback the whole
            // set can be sent again.
            e.setRow(index);
            throw;
        }
    }
}

void DataSet::rebaseRow(int index, const QHash<QString, QVariant>& serverValues)
{
    // at() throws on an index out of range, so the -1 reported for a deleted row is not accepted
    // here.
    Row& row = rows_.at(index);
    if (row.status != UpdateStatus::Modified)
        return;
    for (auto it = serverValues.begin(); it != serverValues.end(); ++it)
        if (const Field* f = findField(it.key()))
            row.old[f->index()] = it.value();
}

void DataSet::revertRow(int index, const QHash<QString, QVariant>& serverValues)
{
    checkBrowseMode();
    Row& row = rows_.at(index);
    // The original goes back first and the server's values are laid over it, so columns missing
    // from serverValues do not keep what was typed.
    if (row.status == UpdateStatus::Modified)
        row.values = row.old;
    for (auto it = serverValues.begin(); it != serverValues.end(); ++it)
        if (const Field* f = findField(it.key()))
            row.values[f->index()] = it.value();
    if (row.status != UpdateStatus::Unmodified)
        pending_.erase(std::remove(pending_.begin(), pending_.end(), index), pending_.end());
    row.status = UpdateStatus::Unmodified;
    row.old.clear();
    row.seq = 0;
    emitIfEnabled(&DataSet::rowChanged, index);
}

void DataSet::dropRow(int index)
{
    // Settles an open edit before the row list changes. The index is not checked and must be that
    // of an existing row.
    checkBrowseMode();
    emitIfEnabled(&DataSet::aboutToRemoveRow, index);
    forgetRow(index);
    // Nothing is written to the server and no delete event fires, since the row is already gone
    // there.
    rows_.erase(rows_.begin() + index);
    cur_ = std::min(cur_, recordCount() - 1);
    bof_ = rows_.empty() || cur_ == 0;
    eof_ = rows_.empty();
    emitIfEnabled(&DataSet::rowRemoved, index);
    emitIfEnabled(&DataSet::currentRowChanged, cur_);
}

// Makes the current values the new baseline without writing anything. Call it once the server has
// committed what applyUpdates() sent; the originals and the deleted rows cannot be recovered
// afterwards.
void DataSet::commitUpdates()
{
    for (int index : pending_) {
        Row& r = rows_[index];
        r.status = UpdateStatus::Unmodified;
        r.old.clear();
        r.seq = 0;
    }
    pending_.clear();
    deleted_.clear();
}

void DataSet::writeChange(UpdateKind kind, const QVector<QVariant>& values, const QVector<QVariant>& oldValues)
{
    if (!updateObject_)
        throw EDatabaseError(QStringLiteral("%1: no update object to write the changes").arg(objectName()));
    // The lists run in parallel in field order: item i of values and of oldValues belongs to the
    // field name at i.
    updateObject_->apply(requireDatabase(), kind, fieldNames(), values, oldValues);
}

// --- grids -----------------------------------------------------------------------------

void DataSet::disableControls()
{
    // Calls nest. Only the outermost one opens the reset, and while the count is above 0 open(),
    // close() and sortRows() leave out their own reset signals.
    if (disableCount_++ == 0)
        Q_EMIT aboutToReset();
}

void DataSet::enableControls()
{
    if (disableCount_ == 0)
        return;
    // With two disableControls() calls, the first enableControls() only lowers the count to 1 and
    // the second lets the models reload. The current row is sent after the reset, so the grid
    // already has the rows when it places its cursor.
    if (--disableCount_ == 0) {
        Q_EMIT reset();
        Q_EMIT currentRowChanged(cur_);
    }
}

} // namespace platform
