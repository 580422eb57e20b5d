#pragma once
// How every part of the program connects: the login from the settings
// (there is never a login prompt), a client dialect; transactions that read committed rows and
// do not wait on a lock; and the catalogue query of the user tables.

#include <string>
#include <vector>

namespace ibx {

class TIBDatabase;

// The login (loginParams) as the connection's parameters, and the client
// dialect.
void useProgramLogin(TIBDatabase& database, int dialect = 3);

// Read committed, reading the newest committed version of a row, failing
// at once on a lock conflict: "read_committed", "rec_version", "nowait".
std::vector<std::string> readCommittedNoWait();

// The same, read only ("read" first): for a transaction that only prepares
// or reads.
std::vector<std::string> readOnlyReadCommittedNoWait();

// The user tables of a database without the views, by name, in the column
// TABLE_NAME: the five lines of the select.
const std::vector<std::string>& userTablesSql();

}  // namespace ibx
