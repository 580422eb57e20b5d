/*
 * Builds the bracketed time stamps through one shared routine, stamp, which differs between
 * callers only in the two separators. For regional stamps, separatorsOf takes these from the
 * locale's short formats by scanning the format text.
 */
#include "core/log/timestamp.h"

namespace corelog {

namespace {

// Fixed width, no locale: these stamps are built for every log entry, and
// 100,000 entries must stay cheap.
void appendTwo(QString& out, int value) {
    // Holds for 0 to 99 only, which covers months, days, hours, minutes and seconds.
    out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}

QString stamp(const QDateTime& time, QChar dateSep, QChar timeSep) {
    const QDate d = time.date();
    const QTime t = time.time();
    QString out;
    // The stamp has 24 characters with a four-digit year, so the text grows without a new
    // allocation.
    out.reserve(25);
    out += u'[';
    const int year = d.year();
    out += QString::number(year).rightJustified(4, u'0');
    out += dateSep;
    appendTwo(out, d.month());
    out += dateSep;
    appendTwo(out, d.day());
    out += u' ';
    appendTwo(out, t.hour());
    out += timeSep;
    appendTwo(out, t.minute());
    out += timeSep;
    appendTwo(out, t.second());
    out += u"] - ";
    return out;
}

}  // namespace

QString errorTimeStamp(const QDateTime& time) { return stamp(time, u'/', u':'); }

QString regionalTimeStamp(const QDateTime& time, Separators separators) {
    return stamp(time, separators.date, separators.time);
}

// "d. M. yyyy" gives ".", and "h:mm AP" gives ":". Characters before the first field letter do not
// count, nor do spaces, so a format with only spaces between its fields yields the fallback.
QChar separatorOfFormat(const QString& format, QChar fallback) {
    bool quoted = false;
    bool seenField = false;
    for (QChar c : format) {
        if (c == u'\'') {
            // A doubled quote flips the state twice and so leaves it as it was.
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c.isLetter()) {
            seenField = true;
            continue;
        }
        if (seenField && !c.isSpace()) return c;
    }
    return fallback;
}

Separators separatorsOf(const QLocale& locale) {
    const Separators defaults;
    return {separatorOfFormat(locale.dateFormat(QLocale::ShortFormat), defaults.date),
            separatorOfFormat(locale.timeFormat(QLocale::ShortFormat), defaults.time)};
}

}  // namespace corelog
