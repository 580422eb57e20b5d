#pragma once
// The one way a database named in the program's own terms (a field, the
// configuration file, a script: Windows drive letters, "\" separators, a
// host prefix) becomes the name the client library opens.  The only part
// of the data-access layer that takes Qt text.

#include <QString>
#include <string>

namespace ibx {

// `name` with its drive letter mapped and "/" separators
// (platform::databasePath), in the file system's encoding, for
// TIBDatabase::SetDatabaseName.
std::string databaseName(const QString& name);

}  // namespace ibx
