#pragma once
// Configuration files written byte for byte in a temporary folder.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Code page 932 bytes of the Japanese names used below.  "表" ends in 0x5C,
// the byte of the backslash, which is what breaks byte-wise escaping.
#define SJIS_KYUYO "\x8B\x8B\x97\x5E" /* 給与 */
#define SJIS_HYO "\x95\x5C"           /* 表 */

#define XML_DECL "<?xml version=\"1.0\" standalone=\"yes\"?>"
#define DBNAME_FIELD "<FIELD attrname=\"DBNAME\" fieldtype=\"string\" WIDTH=\"255\"/>"
#define DBNAME_METADATA "<METADATA><FIELDS>" DBNAME_FIELD "</FIELDS><PARAMS/></METADATA>"

// The file as the product writes it: two blanks after the declaration, one
// record "D:\給与\表\ORVANE.GDB".
inline const QByteArray kProductFile =
    XML_DECL "  <DATAPACKET Version=\"2.0\">" DBNAME_METADATA "<ROWDATA><ROW DBNAME=\"D:&#092;" SJIS_KYUYO
             "&#092;" SJIS_HYO "&#092;ORVANE.GDB\"/></ROWDATA></DATAPACKET>";

class ConfigFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& name = QStringLiteral("corvel_ansaPath.xml")) const { return dir.filePath(name); }

    QString put(const QByteArray& bytes, const QString& name = QStringLiteral("corvel_ansaPath.xml")) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write(bytes);
        return f.fileName();
    }

    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.errorString().toStdString();
        return f.readAll();
    }
};
