#pragma once
// Time stamps of the processing log's entries.  Error entries always carry
// "/" and ":"; notices and plain entries carry the date and time separators
// of the user's regional settings.  Pure functions, so that the formats can
// be checked without a window.

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace corelog {

struct Separators {
    QChar date = u'/';
    QChar time = u':';
    friend bool operator==(const Separators&, const Separators&) = default;
};

// "[YYYY/MM/DD hh:mm:ss] - " with literal "/" and ":", 24-hour clock.
QString errorTimeStamp(const QDateTime& time);

// "[YYYY?MM?DD hh!mm!ss] - " where "?" is separators.date and "!" is
// separators.time.
QString regionalTimeStamp(const QDateTime& time, Separators separators);

// The separators of a locale: the first character between the fields of its
// short date format and of its short time format (quoted text skipped).  A
// format without such a character keeps the default ("/" or ":").
Separators separatorsOf(const QLocale& locale);

// separatorsOf() of one format text; `fallback` when it has no separator.
QChar separatorOfFormat(const QString& format, QChar fallback);

}  // namespace corelog
