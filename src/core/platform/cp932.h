#pragma once
// Code page 932 (windows-31j) conversion.  Every text file the program reads
// or writes is in this code page; the conversion never substitutes: a byte
// sequence or a character that has no counterpart is an error.

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class ECodePage : public std::runtime_error {
public:
    ECodePage(const std::string& what, std::size_t offset) : std::runtime_error(what), offset_(offset) {}
    // Byte offset (decoding) or character offset (encoding) of the first
    // unconvertible unit.
    std::size_t offset() const noexcept { return offset_; }

private:
    std::size_t offset_;
};

// Bytes in code page 932 -> Unicode.  Throws ECodePage on an invalid or
// incomplete sequence.
QString fromCp932(std::string_view bytes);

// Unicode -> bytes in code page 932.  Throws ECodePage on a character that
// code page 932 cannot represent.
std::string toCp932(QStringView text);

// Unicode -> bytes in code page 932, with "?" for each character that code
// page 932 cannot represent (as Windows writes it).  Only for texts where a
// lost character is better than a lost file: the processing log.
std::string toCp932Lossy(QStringView text);

// How bytes that are not valid code page 932 are read instead: as Latin-1,
// so that nothing is lost (bytes of the server or of a file), or in the
// system's encoding (texts the system wrote, such as its error messages).
enum class Otherwise { Latin1, System };

// Bytes shown as text: code page 932, or, where they are not valid code
// page 932, as `otherwise` says.
QString displayBytes(std::string_view bytes, Otherwise otherwise = Otherwise::Latin1);

// The message of an error of the data-access or platform layer, for a log
// entry or a box.  Server texts may carry code page 932 bytes; a message
// that is not code page 932 is read in the system's encoding.
inline QString messageOf(const std::exception& e) { return displayBytes(e.what(), Otherwise::System); }

}  // namespace platform
