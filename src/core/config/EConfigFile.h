#pragma once
// The one error type of the configuration file: the file could not be read,
// was not a datapacket this program understands, or could not be written.

#include <QString>

#include <stdexcept>

namespace config {

class EConfigFile : public std::runtime_error {
public:
    // what(): "Configuration file [ <file> ]: <reason>" (UTF-8).
    EConfigFile(const QString& file, const QString& reason);

    const QString& file() const noexcept { return file_; }
    const QString& reason() const noexcept { return reason_; }

private:
    QString file_;
    QString reason_;
};

}  // namespace config
