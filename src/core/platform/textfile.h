#pragma once
// Text files as lines: the update list, the script lists, the screen text,
// scripts and the files they INPUT.  One reader for all of them.

#include "core/platform/lines.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of a text file as bytes.  False (with lastError()) when the
// file cannot be read; a folder is refused with EISDIR, anything else that
// is no regular file (a device, a pipe, a socket) with kErrorNotRegularFile
// before a byte is read.  `lineNumbers`,
// when given, receives the 1-based line of the file that each entry of
// `lines` is (InputFile drops lines, so the two can differ).
bool loadLines(const QString& path, std::vector<std::string>& lines, LineRule rule = LineRule::AsWritten,
               std::vector<std::uint32_t>* lineNumbers = nullptr);

// The lines of loadLines, decoded from code page 932.  Throws ECodePage on bytes that are
// not code page 932.
bool loadTextLines(const QString& path, QStringList& lines);

// The whole file as bytes, for readers that walk it themselves (nextLine).
// False (with lastError()) as loadLines does.
bool loadText(const QString& path, std::string& bytes);

// A descriptor of the regular file at `path`, opened for reading (the
// caller closes it), or -1 with lastError(): a folder gives EISDIR, anything
// else that is not a regular file kErrorNotRegularFile, before a byte is read.
int openRegularFile(const QString& path);

// The file's bytes handed to `chunk` piece by piece, in order.  False (with
// lastError()) as loadLines does.
bool readFile(const QString& path, const std::function<void(std::string_view)>& chunk);

// Whether `path` names a regular file (links followed): what the readers
// above read.
bool isRegularFile(const QString& path);

}  // namespace platform
