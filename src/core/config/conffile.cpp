#include "core/config/conffile.h"
#include "core/platform/text.h"

#include "core/config/datapacket.h"
#include "core/platform/paths.h"

#include <QFileInfo>

#include <algorithm>

namespace config {
namespace {

const QString kDbName = QStringLiteral("DBNAME");

// The attribute name under which the records hold DBNAME: the attrname of
// its FIELD as the file spells it.
QString dbNameAttribute(const Datapacket& packet, const QString& file) {
    for (const Attributes& field : packet.fields)
        if (const QString* name = findAttribute(field, u"attrname");
            name && name->compare(kDbName, Qt::CaseInsensitive) == 0)
            return *name;
    throw EConfigFile(file, QStringLiteral("the datapacket defines no field DBNAME"));
}

// The packet of a file that does not exist yet: the one field, no record.
Datapacket newPacket() {
    Datapacket packet;
    packet.fields.append({{QStringLiteral("attrname"), kDbName},
                          {QStringLiteral("fieldtype"), QStringLiteral("string")},
                          {QStringLiteral("WIDTH"), QString::number(kDbNameWidth)}});
    return packet;
}

}  // namespace

QString readDbName(const QString& file) {
    const Datapacket packet = readDatapacket(file);
    const QString name = dbNameAttribute(packet, file);
    if (packet.rows.isEmpty()) return {};
    const QString* value = findAttribute(packet.rows.first(), name);
    return value ? *value : QString();
}

void writeDbName(const QString& file, const QString& path) {
    Datapacket packet = QFileInfo::exists(file) ? readDatapacket(file) : newPacket();
    const QString name = dbNameAttribute(packet, file);
    if (packet.rows.isEmpty()) packet.rows.append(Attributes{});
    setAttribute(packet.rows.first(), name, platform::trimBlanks(path).left(kDbNameWidth));
    // The change is merged into the data: what the file said about pending
    // changes no longer applies.
    for (Attributes& row : packet.rows) removeAttribute(row, u"RowState");
    removeAttribute(packet.params, u"CHANGE_LOG");
    writeDatapacket(file, packet);
}

QString productFolder(const QString& programFolder) {
    QString folder = programFolder;
    const qsizetype backslash = folder.indexOf(u"\\BRELLIC");
    const qsizetype slash = folder.indexOf(u"/BRELLIC");
    const qsizetype at = backslash < 0 ? slash : slash < 0 ? backslash : std::min(backslash, slash);
    if (at >= 0) folder.remove(at, 8);
    const qsizetype last = std::max(folder.lastIndexOf(u'\\'), folder.lastIndexOf(u'/'));
    return last < 0 ? QString() : folder.left(last);
}

QString configFilePath(bool productFolderLayout, const QString& programFolder) {
    if (productFolderLayout)
        return platform::nativePath(productFolder(programFolder) + QStringLiteral("/conf/CONF.xml"));
    return platform::nativePath(platform::joinPath(programFolder, QStringLiteral("corvel_ansaPath.xml")));
}

}  // namespace config
