#pragma once
// Shared pieces of the data-access tests.

#include "core/ibx/ibx.h"
#include "support/fbtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ibxtest {

// Opens `database` on `name` with the login settings and `extra` lines.
inline void connect(ibx::TIBDatabase& database, const std::string& name, const std::vector<std::string>& extra = {}) {
    database.SetDatabaseName(name);
    database.Params() = ibx::loginParams();
    database.Params().insert(database.Params().end(), extra.begin(), extra.end());
    database.Open();
}

// First column of the first row of `sql`, read through its own transaction.
inline std::string scalar(ibx::TIBDatabase& database, const std::string& sql) {
    ibx::TIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.StartTransaction();
    ibx::TIBSQL statement;
    statement.SetDatabase(&database);
    statement.SetTransaction(&transaction);
    statement.SetSQLText(sql);
    statement.ExecQuery();
    std::string value = statement.Fields(0).AsString();
    statement.Close();
    transaction.Commit();
    return value;
}

// The same, on a connection of its own: what other users see.
inline std::string scalarOn(const std::string& name, const std::string& sql) {
    ibx::TIBDatabase database;
    connect(database, name);
    return scalar(database, sql);
}

// A database with one connection and one transaction for the test.
class Connected : public ::testing::Test {
protected:
    explicit Connected(std::vector<std::string> schema = {}) : schema_(std::move(schema)) {}
    void SetUp() override {
        if (!schema_.empty()) fbtest::execute(scratch.path(), schema_);
        connect(database, scratch.path());
        transaction.SetDefaultDatabase(&database);
    }
    // Runs a statement in the test's transaction, starting it when needed.
    void run(const std::string& sql) {
        if (!transaction.InTransaction()) transaction.StartTransaction();
        ibx::TIBSQL statement;
        statement.SetDatabase(&database);
        statement.SetTransaction(&transaction);
        statement.SetParamCheck(false);
        statement.SetSQLText(sql);
        statement.ExecQuery();
    }

    fbtest::ScratchDatabase scratch;  // first: dropped after the connection is gone
    ibx::TIBDatabase database;
    ibx::TIBTransaction transaction;

private:
    std::vector<std::string> schema_;
};

}  // namespace ibxtest
