#pragma once
// Generator control: sets five key generators of the product database to
// the highest key their tables hold.

#include "core/ibx/ibx.h"
#include "core/console/stephost.h"

namespace steps {

struct GeneratorRow {
    const char* generator;
    const char* table;
    const char* keyField;
};

// The generators, in the order they are set.
extern const GeneratorRow kGenerators[5];

// The step's field and the components it works with, the maintenance
// window's: the connection (login and dialect already set), its
// transaction, a query and a statement on them.
struct GenControlInput {
    QString databaseText;  // the database ("DB"), as typed
    ibx::TIBDatabase& database;
    ibx::TIBTransaction& transaction;
    ibx::TIBQuery& select;
    ibx::TIBSQL& exe;
};

// False only when the database file does not exist.  A database error while
// a generator is set is logged and ends the run with the earlier generators
// kept; a connection failure is not caught.
bool GenControl(const GenControlInput& input, StepHost& host);

}  // namespace steps
