#include "core/script/messagetext.h"

#include "core/platform/cp932.h"
#include "core/script/zluSQL.h"

namespace script {

namespace {
QString trimmed0to32(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32) ++begin;
    while (end > begin && text[end - 1].unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}
}  // namespace

QString TidyMessage(const QString& text) {
    QString s = trimmed0to32(text);
    const qsizetype count = s.size();
    qsizetype i = 0;
    for (qsizetype step = 0; step < count && i < s.size(); ++step) {
        if (s[i] == u' ' && i + 1 < s.size() && s[i + 1] == u' ')
            s.remove(i, 1);  // the walk moves on by one position all the same
        ++i;
    }
    if (!s.isEmpty() && s[0] >= u'a' && s[0] <= u'z') s[0] = s[0].toUpper();
    return s;
}

QString SplitOff(QString& text, const QString& separator) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString head = trimmed0to32(text);
        text.clear();
        return head;
    }
    QString head = trimmed0to32(text.left(at));
    text.remove(0, at + separator.size());
    return head;
}

DialogImage dialogImage(int number) {
    if (number >= 1 && number <= 2999) return DialogImage::Error;
    if (number >= 3000 && number <= 5999) return DialogImage::Warning;
    if (number >= 6000 && number <= 9999) return DialogImage::Information;
    if (number >= 335544321 && number <= 336920607) return DialogImage::Error;
    return DialogImage::None;
}

QString dialogCaption(int number) {
    switch (dialogImage(number)) {
    case DialogImage::Error: return QStringLiteral("Error");
    case DialogImage::Warning: return QStringLiteral("Warning");
    case DialogImage::Information: return QStringLiteral("Information");
    case DialogImage::None: break;
    }
    return QStringLiteral("Message");
}

QString dialogSummary(int number, const QString& detail) {
    switch (number) {
    case 48: return QStringLiteral("SQL Error");
    case 61: return QStringLiteral("Error occured opening file.");
    default: break;
    }
    return detail.isEmpty() ? QStringLiteral("An Unknown Error Occured") : detail;
}


std::string failureText(const EISQLException& e) {
    const std::string message = e.what();
    switch (e.FailureKind()) {
    case FailureKind::Initialization:
    case FailureKind::Parse:
    case FailureKind::Statistics:
        return message;
    case FailureKind::Dialect: return message + "\r\nInvalid client dialect " + e.Detail();
    case FailureKind::FileOpen: return message + "\r\nUnable to open file " + e.Detail();
    case FailureKind::CreateDatabase:
    case FailureKind::Connect:
        return message + "\r\nDatabase: " + e.Detail();
    default: return message + "\r\nStatement: " + e.Detail();
    }
}

QString displayText(const std::string& bytes) {
    try {
        return platform::fromCp932(bytes);
    } catch (const platform::ECodePage&) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
}

}  // namespace script
