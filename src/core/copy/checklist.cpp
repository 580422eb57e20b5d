/*
 * Writes and reads the list of table names and matches its lines to the tables of a database.
 * Names pass through as bytes, blank padding included; only the matching strips the padding and
 * looks at code pages. TickedEntries asks EntryNamedBy about each line in turn and marks the entry
 * it names. Failures to read or write are thrown as ECheckList.
 */
#include "core/copy/checklist.h"

#include "core/copy/sqlnames.h"
#include "core/platform/cp932.h"
#include "core/platform/cp932bytes.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <optional>

namespace copy {

namespace {

// The program's own texts travel as UTF-8.
[[noreturn]] void fail(const QString& message) { throw ECheckList(message.toStdString()); }

}  // namespace

bool WriteCheckList(const QString& path, const std::vector<std::string>& entries) {
    if (entries.empty()) return false;
    QByteArray data;
    for (const std::string& entry : entries) {
        data.append(entry.data(), static_cast<qsizetype>(entry.size()));
        data.append("\r\n", 2);
    }
    // Written beside the file and renamed over it: a failed write leaves
    // the previous file as it was.
    platform::FileReplacement file;
    if (!file.create(path, ".write-", 0666))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(path, platform::lastErrorText().trimmed()));
    // The order matters: the commit that replaces the old file is reached only when the data was
    // written and synced.
    if (!file.write(data.constData(), static_cast<std::size_t>(data.size())) || !file.sync() || !file.commit())
        fail(QStringLiteral("Cannot write file \"%1\". %2").arg(path, platform::lastErrorText().trimmed()));
    return true;
}

std::vector<std::string> ReadCheckList(const QString& path) {
    std::vector<std::string> lines;
    if (!platform::loadLines(path, lines, platform::LineRule::AsWritten))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, platform::lastErrorText().trimmed()));
    // A list saved by an editor that marks UTF-8.
    if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
    return lines;
}

// Only an exact match ends the walk early; weaker matches are remembered, since a later entry may
// still match exactly. With entries ABC and abc, the line "abc" names the second, while "Abc"
// first gives One, then Ambiguous. A text match wins over a case match, even an ambiguous one.
NamedEntry EntryNamedBy(const std::vector<std::string>& entries, const std::string& line) {
    const std::string name = unpadded(line);
    // The line's text: code page 932, as the list is written.
    std::optional<QString> text;
    // A line that isn't valid in code page 932 leaves `text` empty and is matched by its bytes and
    // by case alone.
    try {
        text = platform::fromCp932(name);
    } catch (const platform::ECodePage&) {
    }
    NamedEntry byCase, byText;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string entry = unpadded(entries[i]);
        if (entry == name) return {NamedEntry::Kind::One, i};
        if (text && byText.kind == NamedEntry::Kind::None && nameText(entry) == *text)
            byText = {NamedEntry::Kind::One, i};
        if (!platform::sameIgnoringCase(entry, name)) continue;
        byCase = {byCase.kind == NamedEntry::Kind::None ? NamedEntry::Kind::One : NamedEntry::Kind::Ambiguous, i};
    }
    return byText.kind == NamedEntry::Kind::One ? byText : byCase;
}

// Lines that name no entry or are ambiguous tick nothing, without a report; two lines naming the
// same entry tick it once.
std::vector<bool> TickedEntries(const std::vector<std::string>& entries, const std::vector<std::string>& lines) {
    std::vector<bool> ticked(entries.size(), false);
    for (const std::string& line : lines) {
        const NamedEntry named = EntryNamedBy(entries, line);
        if (named.kind == NamedEntry::Kind::One) ticked[named.index] = true;
    }
    return ticked;
}

}  // namespace copy
