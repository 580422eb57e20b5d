#pragma once
// The processing log as text: the line an entry shows, and the log file
// "corvel_ansa.Log" that the log is saved to.  The log window and the
// command-line update share them, so both write the same file.

#include <QDateTime>
#include <QString>

#include <string>

namespace corelog {

inline constexpr const char* kLogFileName = "corvel_ansa.Log";

enum class EntryKind { Error, Info, Text };  // red, blue, black

// An entry's line: the time stamp (an error's with "/" and ":", the others'
// with the separators of the current locale) and the text.
QString entryLine(EntryKind kind, const QString& text, const QDateTime& at = QDateTime::currentDateTime());

// The file's bytes for the log's text: each line ended by CR LF (a line
// break inside an entry, CR LF, CR or LF, ends a line too), then one more
// CR LF, in code page 932.  A character the code page cannot hold becomes
// "?": the log is the evidence of what happened, and must not be lost for
// one character.
std::string logFileBytes(const QString& text);

// Writes logFileBytes(text) to kLogFileName in the current folder, replacing
// the last save only once it is written in full, and keeps a copy in
// keptLogFolder() (keepLogFile).  Empty when saved, otherwise the reasons.
QString saveLogFile(const QString& text);

// How many closed logs keptLogFolder() holds.
inline constexpr int kKeptLogs = 100;

// "logs" beside the program: every closed log, by the time it was closed.
QString keptLogFolder();

// Writes the log into `folder` as "corvel_ansa-YYYYMMDD-hhmmss.Log" (with
// "_2", "_3", ... for another in the same second, which sort after it),
// never over an earlier one, and removes the oldest beyond kKeptLogs.
// Empty when kept, otherwise the reason.
QString keepLogFile(const QString& text, const QString& folder, const QDateTime& at = QDateTime::currentDateTime());

// The file saveLogFile writes to, as an absolute path.
QString logFilePath();

}  // namespace corelog
