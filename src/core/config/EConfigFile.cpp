/*
 * Joins file and reason into the UTF-8 message of the exception and keeps both separately.
 */
#include "core/config/EConfigFile.h"

namespace config {

EConfigFile::EConfigFile(const QString& file, const QString& reason)
    : std::runtime_error(
          (QStringLiteral("Configuration file [ ") + file + QStringLiteral(" ]: ") + reason).toStdString()),
      file_(file),
      reason_(reason) {}

}  // namespace config
