#pragma once
// The XML datapacket of a client dataset, as the product keeps its
// configuration in it:
//
//   <?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0">
//     <METADATA><FIELDS><FIELD attrname=".." fieldtype=".." WIDTH=".."/>...</FIELDS><PARAMS .../></METADATA>
//     <ROWDATA><ROW <attrname>="value" .../>...</ROWDATA></DATAPACKET>
//
// This layer keeps what the file says and applies no policy: attributes stay
// in file order, a ROW keeps its RowState attribute when it has one.

#include "core/config/EConfigFile.h"

#include <QList>
#include <QString>

namespace config {

struct Attribute {
    QString name;
    QString value;
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

using Attributes = QList<Attribute>;  // in file order

struct Datapacket {
    QList<Attributes> fields;  // one per FIELD: attrname, fieldtype, WIDTH, ...
    Attributes params;         // the attributes of PARAMS
    QList<Attributes> rows;    // one per ROW, named by the fields' attrname
};

// The value of attribute `name`, or nullptr when there is none.
const QString* findAttribute(const Attributes& attributes, QStringView name);
// Replaces the value in place, or appends the attribute.
void setAttribute(Attributes& attributes, const QString& name, const QString& value);
void removeAttribute(Attributes& attributes, QStringView name);

// Reads a datapacket file.  The bytes are code page 932 unless the XML
// declaration names encoding="UTF-8" or the file begins with a UTF-8 byte
// order mark; a declaration naming code page 932 ("Shift_JIS",
// "windows-31j", ...) is accepted as well, any other encoding is refused.
// The root must be DATAPACKET; any whitespace may stand between elements.
// Elements the format does not have (and the content of FIELD, PARAMS and
// ROW, which have none) are skipped and are not kept.
// Throws EConfigFile when the file cannot be read, cannot be decoded or is
// not a well-formed datapacket.
Datapacket readDatapacket(const QString& file);

// The same for bytes already read; `file` names them in errors.
Datapacket parseDatapacket(const QByteArray& bytes, const QString& file);

// The bytes writeDatapacket writes; throws EConfigFile as it does for a
// value that cannot be written.
QByteArray serializeDatapacket(const Datapacket& packet, const QString& file);

// Writes `packet` in the form the product writes: the declaration above
// followed by two blanks, the element tree without line breaks, attribute
// values in code page 932 with "<", ">", "&", quotation mark, apostrophe,
// CR, LF, tab and backslash written as references ("&#092;" etc.).  The
// file is replaced only once it is completely written, so a failed write
// leaves the old file as it was.  Throws EConfigFile when a value holds a
// character that code page 932 or XML cannot hold (control characters
// other than tab, CR and LF), or when the file cannot be written.
void writeDatapacket(const QString& file, const Datapacket& packet);

}  // namespace config
