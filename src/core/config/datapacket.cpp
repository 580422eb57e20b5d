#include "core/config/datapacket.h"

#include "core/platform/cp932.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>

namespace config {

const QString* findAttribute(const Attributes& attributes, QStringView name) {
    for (const Attribute& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

void setAttribute(Attributes& attributes, const QString& name, const QString& value) {
    for (Attribute& a : attributes)
        if (a.name == name) {
            a.value = value;
            return;
        }
    attributes.append({name, value});
}

void removeAttribute(Attributes& attributes, QStringView name) {
    attributes.removeIf([name](const Attribute& a) { return a.name == name; });
}

namespace {

// ---- reading ---------------------------------------------------------------

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The encoding that the XML declaration names, or empty.  The declaration is
// ASCII, so the bytes can be looked at as Latin-1 whatever their code page.
QString declaredEncoding(const QByteArray& bytes) {
    QXmlStreamReader xml(QString::fromLatin1(bytes));
    if (xml.readNext() != QXmlStreamReader::StartDocument) return {};
    return xml.documentEncoding().toString();
}

bool namesCodePage932(const QString& encoding) {
    static const std::array<QStringView, 6> names = {u"Shift_JIS",   u"Shift-JIS", u"SJIS",
                                                     u"windows-31j", u"cp932",     u"MS932"};
    for (QStringView n : names)
        if (encoding.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString decodeUtf8(const QByteArray& bytes, const QString& file) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EConfigFile(file, QStringLiteral("the file is declared UTF-8 but its bytes are not valid UTF-8"));
    return text;
}

QString decodeText(const QByteArray& bytes, const QString& file) {
    if (bytes.startsWith(kUtf8Bom)) return decodeUtf8(bytes.mid(kUtf8Bom.size()), file);
    const QString encoding = declaredEncoding(bytes);
    if (encoding.isEmpty() || namesCodePage932(encoding)) {
        try {
            return platform::fromCp932(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const platform::ECodePage& e) {
            throw EConfigFile(
                file, QStringLiteral("the bytes are not valid code page 932 text (byte offset %1)").arg(e.offset()));
        }
    }
    if (encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0) return decodeUtf8(bytes, file);
    throw EConfigFile(file, QStringLiteral("the encoding \"%1\" is not supported").arg(encoding));
}

Attributes attributesOf(const QXmlStreamReader& xml) {
    Attributes result;
    for (const QXmlStreamAttribute& a : xml.attributes())
        result.append({a.qualifiedName().toString(), a.value().toString()});
    return result;
}

// Walks the element tree of decoded text.  QXmlStreamReader checks that the
// text is well-formed and resolves the character references.
class Parser {
public:
    Parser(const QString& text, const QString& file) : xml_(text), file_(file) {}

    Datapacket parse() {
        Datapacket packet;
        while (!xml_.atEnd() && xml_.readNext() != QXmlStreamReader::StartElement) {
        }
        if (xml_.isStartElement()) {
            if (xml_.name() != u"DATAPACKET")
                throw EConfigFile(file_, QStringLiteral("the root element is <%1>, not <DATAPACKET>").arg(xml_.name()));
            while (xml_.readNextStartElement()) {
                if (xml_.name() == u"METADATA")
                    readMetadata(packet);
                else if (xml_.name() == u"ROWDATA")
                    readRowdata(packet);
                else
                    xml_.skipCurrentElement();
            }
        }
        // Whatever follows the root must still be well-formed.
        while (!xml_.atEnd()) xml_.readNext();
        if (xml_.hasError())
            throw EConfigFile(file_, QStringLiteral("not a well-formed XML datapacket: %1 (line %2, column %3)")
                                         .arg(xml_.errorString())
                                         .arg(xml_.lineNumber())
                                         .arg(xml_.columnNumber()));
        return packet;
    }

private:
    void readMetadata(Datapacket& packet) {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"FIELDS") {
                while (xml_.readNextStartElement()) {
                    if (xml_.name() == u"FIELD") packet.fields.append(attributesOf(xml_));
                    xml_.skipCurrentElement();
                }
            } else {
                if (xml_.name() == u"PARAMS") packet.params = attributesOf(xml_);
                xml_.skipCurrentElement();
            }
        }
    }

    void readRowdata(Datapacket& packet) {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"ROW") packet.rows.append(attributesOf(xml_));
            xml_.skipCurrentElement();
        }
    }

    QXmlStreamReader xml_;
    const QString& file_;
};

// ---- writing ---------------------------------------------------------------

QString codePoint(QStringView text, qsizetype at) {
    char32_t c = text[at].unicode();
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[at], text[at + 1]);
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
}

// Where `text` stops reading back the same through code page 932: a few
// characters (U+00AC, for one) are written as another one's bytes and
// read back as that other character.
qsizetype firstNotReadBack(const QString& text) {
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype width = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(at, width);
        try {
            if (platform::fromCp932(platform::toCp932(one)) != one) return at;
        } catch (const platform::ECodePage&) {
            return at;
        }
        at += width;
    }
    return 0;
}

// Code page 932 bytes of `text`, which is part of the attribute `name`.  A
// character that would be read back as another one is refused like one the
// code page cannot hold: the file would name another path or value.
QByteArray encode(const QString& text, const QString& name, const QString& file) {
    const auto refuse = [&](qsizetype at) {
        return EConfigFile(
            file,
            QStringLiteral("%1 holds a character that code page 932 cannot hold (%2)").arg(name, codePoint(text, at)));
    };
    std::string bytes;
    try {
        bytes = platform::toCp932(text);
    } catch (const platform::ECodePage& e) {
        throw refuse(static_cast<qsizetype>(e.offset()));
    }
    if (platform::fromCp932(bytes) != text) throw refuse(firstNotReadBack(text));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The replacements of the product's writer.  The references of CR, LF and
// tab matter: a reader turns those characters into blanks when they stand
// in an attribute as they are.
QString escaped(const QString& value, const QString& name, const QString& file) {
    QString out;
    out.reserve(value.size() + 16);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        case u'\r':
            out += u"&#013;";
            break;
        case u'\n':
            out += u"&#010;";
            break;
        case u'\t':
            out += u"&#009;";
            break;
        case u'\\':
            out += u"&#092;";
            break;
        default:
            // XML 1.0 has no way to write the other control characters.
            if (c.unicode() < 0x20)
                throw EConfigFile(file, QStringLiteral("%1 holds the control character %2, which the file cannot hold")
                                            .arg(name, codePoint(value, i)));
            out += c;
        }
    }
    return out;
}

void appendElement(QByteArray& out, const char* element, const Attributes& attributes, const QString& file) {
    out += '<';
    out += element;
    for (const Attribute& a : attributes) {
        const QString what = QStringLiteral("the attribute %1 of %2").arg(a.name, QLatin1StringView(element));
        out += ' ';
        out += encode(a.name, what, file);
        out += "=\"";
        out += encode(escaped(a.value, what, file), what, file);
        out += '"';
    }
    out += "/>";
}

QByteArray serialize(const Datapacket& packet, const QString& file) {
    QByteArray out("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (const Attributes& field : packet.fields) appendElement(out, "FIELD", field, file);
    out += "</FIELDS>";
    appendElement(out, "PARAMS", packet.params, file);
    out += "</METADATA><ROWDATA>";
    for (const Attributes& row : packet.rows) appendElement(out, "ROW", row, file);
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

}  // namespace

Datapacket readDatapacket(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw EConfigFile(file, QStringLiteral("cannot be opened: ") + f.errorString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EConfigFile(file, QStringLiteral("cannot be read: ") + f.errorString());
    return parseDatapacket(bytes, file);
}

Datapacket parseDatapacket(const QByteArray& bytes, const QString& file) {
    return Parser(decodeText(bytes, file), file).parse();
}

QByteArray serializeDatapacket(const Datapacket& packet, const QString& file) { return serialize(packet, file); }

void writeDatapacket(const QString& file, const Datapacket& packet) {
    const QByteArray bytes = serialize(packet, file);  // every error of the content before the file is touched
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EConfigFile(file, QStringLiteral("cannot be written: ") + f.errorString());
    // A short write (a full disk, a file size limit) is no error to QSaveFile
    // and would be committed as a cut file.
    const qint64 written = f.write(bytes);
    if (written != bytes.size()) {
        f.cancelWriting();
        throw EConfigFile(file, QStringLiteral("cannot be written: %1 of %2 bytes written")
                                    .arg(std::max<qint64>(written, 0))
                                    .arg(bytes.size()));
    }
    if (!f.commit()) throw EConfigFile(file, QStringLiteral("cannot be written: ") + f.errorString());
}

}  // namespace config
