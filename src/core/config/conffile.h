#pragma once
// The configuration file of the automatic update: a datapacket holding one
// record with the field DBNAME, the full path of the product's database.

#include "core/config/EConfigFile.h"

#include <QString>

namespace config {

// DBNAME is a string field of this width; a longer path keeps its first
// kDbNameWidth characters.
inline constexpr qsizetype kDbNameWidth = 255;

// DBNAME of the first record; empty when the file holds no record or the
// record has no value.  A RowState on the record (a file saved with pending
// changes) is ignored: the values of the first ROW are the record.  The
// field is found by its attrname regardless of letter case.
// Throws EConfigFile when the file is missing, unreadable or malformed, or
// defines no field DBNAME.
QString readDbName(const QString& file);

// Stores `path` as DBNAME of the first record: leading and trailing blanks
// (space and control characters) removed, at most kDbNameWidth characters.
// An existing file keeps its fields, its other records and its PARAMS; a
// record is added when it has none.  The change is merged: no ROW keeps a
// RowState, and the change log entry of PARAMS (CHANGE_LOG) is dropped.
// A missing file is created with the one field DBNAME.  The file is always
// rewritten, even when the value is unchanged.
// Throws EConfigFile when an existing file cannot be read (it is then left
// as it was), when the path holds a character that cannot be written, or
// when the file cannot be written (the old file stays).
void writeDbName(const QString& file, const QString& path);

// The product folder for a program in `programFolder`: the first "\BRELLIC"
// or "/BRELLIC" (whichever comes first; exact letter case) is deleted, and
// the result is the text before its last "\" or "/" (":" is no delimiter
// here); empty when there is none.  "/opt/x/BRELLIC/UPDATE" gives "/opt/x",
// "/BRELLIC" gives "".
QString productFolder(const QString& programFolder);

// The configuration file of a layout, with "/" separators: the product's
// productFolder(programFolder) + "/conf/CONF.xml" in the product-folder
// layout (so "/conf/CONF.xml" when the product folder is empty), otherwise
// "corvel_ansaPath.xml" in the program folder.
QString configFilePath(bool productFolderLayout, const QString& programFolder);

}  // namespace config
