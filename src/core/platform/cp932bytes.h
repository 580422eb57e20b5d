#pragma once
// The byte rules of code page 932 text held as bytes (SQL text, catalogue
// names, file lines), for every reader of such text: where a character
// begins, ASCII case, the bytes of a name, and blanks.
//
// A lead byte and the byte after it form one character when that byte can
// be a second byte (0x40-0x7E, 0x80-0xFC): the second byte may lie in the
// range of ASCII letters ("\x83\x61" and "\x83\x41" are different
// characters), so it never changes case and always compares as it is.  A
// lead byte before any other byte (a quote, a line end, a blank: text that is
// no valid code page 932, such as UTF-8) ends no pair: it stands alone, and
// the byte after it is read on its own.
//
// No Qt in here: the fuzz targets build the script readers with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Lead byte of a code page 932 double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char c) noexcept { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A byte that can be the second byte of a double-byte character.
constexpr bool isTrailByte(unsigned char c) noexcept { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The bytes of the character that begins at text[i] (i < text.size()): 2
// for a lead byte with a second byte after it, 1 otherwise.
constexpr std::size_t charLength(std::string_view text, std::size_t i) noexcept {
    return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                   isTrailByte(static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// An ASCII lower-case letter upper-cased; every other byte as it is.
constexpr char upperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letters upper-cased, character by character (the second byte of a
// double-byte character stays).  Other bytes are kept.
inline std::string upperCase(std::string_view text) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); i += charLength(result, i))
        if (charLength(result, i) == 1) result[i] = upperAscii(result[i]);
    return result;
}

// Whether `a` and `b` are the same text when ASCII letters are compared
// without case; a double-byte character compares exactly.
constexpr bool sameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (charLength(a, i) == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (upperAscii(a[i]) != upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A byte of an unquoted SQL name as the client library reads one (a
// parameter name, a key field): an ASCII letter or digit, "_" or "$".
constexpr bool isIdentifierByte(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A byte of a word as the server's parser reads the words of a statement:
// an identifier byte or any byte outside ASCII (a double-byte character is
// part of the word).
constexpr bool isWordByte(unsigned char c) noexcept { return isIdentifierByte(c) || c >= 0x80; }

// The byte that closes a Q'x...x' literal opened with `open`: the matching
// bracket for (, [, { and <, else the byte itself.
constexpr char qLiteralClosing(char open) noexcept {
    switch (open) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return open;
    }
}

// A blank of the product's files and fields: the space and the control
// characters (bytes 0 to 32).
constexpr bool isBlankByte(unsigned char c) noexcept { return c <= 32; }

// Without the leading and trailing blanks (bytes 0 to 32).
constexpr std::string_view trimBytes(std::string_view text) noexcept {
    while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace platform
