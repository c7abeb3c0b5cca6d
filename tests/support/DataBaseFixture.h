#pragma once
// A fresh test database, and the module's database "Data_Base" on a connection to it.

#include "TestDatabase.h"
#include "db/Database.h"

#include <memory>

namespace testsupport {

struct DataBaseFixture
{
    std::unique_ptr<TestDatabase> server;
    std::unique_ptr<platform::Database> db;

    void open(const QString& user = QStringLiteral("demo"))
    {
        server = std::make_unique<TestDatabase>();
        db = std::make_unique<platform::Database>(QStringLiteral("Data_Base"));
        db->adoptHandle(server->connect(user));
    }
    void close()
    {
        db.reset();
        server.reset();
    }
};

} // namespace testsupport
