/*
 * Maps the path first, then encodes the result as file name bytes.
 */
#include "core/ibx/databasename.h"

#include "core/platform/paths.h"

#include <QFile>

namespace ibx {

std::string databaseName(const QString& name) { return QFile::encodeName(platform::databasePath(name)).toStdString(); }

}  // namespace ibx
