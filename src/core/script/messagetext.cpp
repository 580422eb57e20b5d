/*
 * Turns message numbers, message texts and EISQLException failures into the wording shown to the
 * user. The dialog functions work from a number: dialogCaption builds on dialogImage, while
 * dialogSummary picks its own sentence. For an exception, failureText joins the message with the
 * detail that suits its kind, and failurePosition gives the script positions as lines that
 * withPosition can append to a text. Nothing is kept between calls; SplitOff alone changes its
 * argument.
 */
#include "core/script/messagetext.h"

#include "core/platform/cp932.h"
#include "core/platform/text.h"
#include "core/script/secrets.h"
#include "core/script/zluSQL.h"
#include "core/script/zluSQL_reader.h"

#include <QFile>

namespace script {

QString TidyMessage(const QString& text) {
    // One pass: a blank followed by a blank becomes one blank and the pair
    // is consumed, so a run of k blanks becomes ceil(k/2) blanks.  Removing
    // the blanks one by one in place took quadratic time on long texts.
    const QString s = platform::trimBlanks(text);
    const qsizetype n = s.size();
    QString out;
    out.reserve(n);
    for (qsizetype r = 0; r < n;) {
        if (s[r] == u' ' && r + 1 < n && s[r + 1] == u' ') {
            out += u' ';
            r += 2;
        } else {
            out += s[r++];
        }
    }
    // Only a to z is raised, so any other first letter stays as written. The trim above has
    // already made out[0] a character that is not a blank.
    if (!out.isEmpty() && out[0] >= u'a' && out[0] <= u'z') out[0] = out[0].toUpper();
    return out;
}

// Each call takes one piece off the front of `text`. With "a, b" and "," the first call returns
// "a" and leaves " b"; the second finds no separator, returns "b" and empties `text`. An empty
// separator takes everything at once.
QString SplitOff(QString& text, const QString& separator) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString head = platform::trimBlanks(text);
        text.clear();
        return head;
    }
    QString head = platform::trimBlanks(text.left(at));
    text.remove(0, at + separator.size());
    return head;
}

// Both ends of each range belong to it. Zero, negative numbers and the gap from 10000 to 335544320
// give None.
DialogImage dialogImage(int number) {
    if (number >= 1 && number <= 2999) return DialogImage::Error;
    if (number >= 3000 && number <= 5999) return DialogImage::Warning;
    if (number >= 6000 && number <= 9999) return DialogImage::Information;
    if (number >= 335544321 && number <= 336920607) return DialogImage::Error;
    return DialogImage::None;
}

QString dialogCaption(int number) {
    switch (dialogImage(number)) {
    case DialogImage::Error:
        return QStringLiteral("Error");
    case DialogImage::Warning:
        return QStringLiteral("Warning");
    case DialogImage::Information:
        return QStringLiteral("Information");
    case DialogImage::None:
        break;
    }
    return QStringLiteral("Message");
}

// For 48 and 61 the fixed sentence wins and `detail` is ignored.
QString dialogSummary(int number, const QString& detail) {
    switch (number) {
    case 48:
        return QStringLiteral("SQL Error");
    case 61:
        return QStringLiteral("Error occured opening file.");
    default:
        break;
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
    case FailureKind::Dialect:
        return message + "\r\nInvalid client dialect " + e.Detail();
    case FailureKind::FileOpen:
        return message + "\r\nUnable to open file " + e.Detail();
    case FailureKind::CreateDatabase:
    case FailureKind::Connect:
        return message + "\r\nDatabase: " + e.Detail();
    default:
        // Masking comes before shortening, so maskStatement sees the whole statement and not one
        // cut off in the middle.
        return message + "\r\nStatement: " + shortenedStatement(maskStatement(e.Detail()));
    }
}

std::string shortenedStatement(const std::string& statement) {
    if (statement.size() <= kStatementShown) return statement;
    // Cut on a character boundary: a lead byte takes its second byte along.
    std::size_t cut = 0;
    while (cut < kStatementShown) {
        const std::size_t next = cut + platform::charLength(statement, cut);
        // A two-byte character that starts one byte below the limit would end one past it, so the
        // cut stays before it and the text is one byte shorter.
        if (next > kStatementShown) break;
        cut = next;
    }
    return statement.substr(0, cut) + "\r\n[... " + std::to_string(statement.size() - cut) +
           " more bytes of the statement are not shown; DEBUG.SQL holds the whole script]";
}

QString positionText(const ScriptPosition& p) {
    QString line = QStringLiteral("At line %1").arg(p.line);
    if (!p.file.empty()) line += QStringLiteral(" in file ") + QFile::decodeName(p.file.c_str());
    return line;
}

QStringList failurePosition(const EISQLException& e) {
    QStringList lines;
    for (const ScriptPosition& p : e.Positions()) lines << positionText(p);
    return lines;
}

QString withPosition(const QString& text, const QStringList& at) {
    // With no positions the text comes back without a trailing line end.
    return at.isEmpty() ? text : text + QStringLiteral("\r\n") + at.join(QStringLiteral("\r\n"));
}

}  // namespace script
