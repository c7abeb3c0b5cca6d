#pragma once
// Starts a transaction unless one is already open, and rolls it back when the guard
// goes out of scope without commit() (an exception on the way). A transaction that
// was already open is left to its owner.

#include "Database.h"
#include "../core/Exceptions.h"

namespace platform {

class TransactionGuard
{
public:
    explicit TransactionGuard(Database& db) : db_(db), started_(!db.inTransaction())
    {
        if (started_)
            db_.startTransaction();
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    ~TransactionGuard()
    {
        if (started_ && !done_) {
            try {
                db_.rollback();
            } catch (const Exception&) {
                // a lost connection rolls back on the server by itself
            }
        }
    }

    bool started() const { return started_; }

    void commit()
    {
        if (started_ && !done_)
            db_.commit();
        done_ = true;
    }

private:
    Database& db_;
    bool started_;
    bool done_ = false;
};

} // namespace platform
