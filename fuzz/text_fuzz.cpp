// libFuzzer target for the other readers of outside input: the error-text
// tidying and shortening, the configuration file (datapacket) reader and
// writer, and the update-list and script-list rules.
//
// Input: the first byte chooses the reader; the rest is its input.

#include "core/config/datapacket.h"
#include "core/platform/cp932.h"
#include "core/script/messagetext.h"
#include "core/console/scriptrun_text.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

QString text(const std::string& bytes) {
    try {
        return platform::fromCp932(bytes);
    } catch (const platform::ECodePage&) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
}

void tidy(const std::string& bytes) {
    const QString in = text(bytes);
    const QString out = script::TidyMessage(in);
    check(out.size() <= in.size());
    check(out.isEmpty() || (out.front().unicode() > 32 && out.back().unicode() > 32));
    const std::string shown = script::shortenedStatement(bytes);
    check(shown.size() <= script::kStatementShown + 120);
    if (bytes.size() <= script::kStatementShown) check(shown == bytes);
}

// What is read can be written, and what is written reads back the same.
void datapacket(const std::string& bytes) {
    config::Datapacket packet;
    try {
        packet = config::parseDatapacket(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "fuzz.xml");
    } catch (const config::EConfigFile&) {
        return;
    }
    QByteArray written;
    try {
        written = config::serializeDatapacket(packet, "fuzz.xml");
    } catch (const config::EConfigFile&) {
        return;  // a value the file format cannot hold
    }
    const config::Datapacket again = config::parseDatapacket(written, "fuzz.xml");
    check(again.fields == packet.fields);
    check(again.params == packet.params);
    check(again.rows == packet.rows);
}

void lists(const std::string& bytes) {
    const QString line = text(bytes);
    const QStringList fields = steps::commaText(line);
    for (const QString& field : fields) check(field.size() <= line.size());
    if (const auto version = steps::normaliseVersion(line)) {
        check(version->startsWith(QStringLiteral("ML")) && version->size() >= 7);
        check(steps::normaliseVersion(*version) == version);
    }
    const QString v = steps::scriptVersion(line);
    check(line.size() < 4 ? v.isEmpty() : v.size() == line.size() - 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        tidy(input);
        break;
    case 1:
        datapacket(input);
        break;
    case 2:
        lists(input);
        break;
    }
    return 0;
}
