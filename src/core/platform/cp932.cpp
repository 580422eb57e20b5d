/*
 * Converts between code page 932 bytes and Qt's UTF-16 text through iconv, and reports the place
 * of the first failure. Pure ASCII input skips iconv in both directions; other text gets a
 * converter opened for that one call, so calls share no state. The strict functions turn a failed
 * conversion into ECodePage, and the lossy encoder and the display function catch it: one uses its
 * offset to step past the bad character, the other reads the bytes in another encoding.
 */
#include "core/platform/cp932.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// RAII wrapper of one iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // Throwing here means the destructor does not run, so iconv_close never gets the invalid
        // descriptor.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("code page conversion not available: ") + from + " -> " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts all of `in`; on an invalid or incomplete sequence returns false
    // and sets `badOffset` to the offset in `in` where conversion stopped.
    bool convert(std::string_view in, std::string& out, std::size_t& badOffset) {
        out.clear();
        // A first guess at the room needed: 3 input bytes get 28. The loop doubles it when iconv
        // reports E2BIG.
        out.resize(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        while (srcLeft > 0) {
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    // Taken before the resize, which may move the buffer; dst must then be set
                    // again from this count, as the old pointer would dangle.
                    std::size_t used = out.size() - dstLeft;
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    dstLeft = out.size() - used;
                    continue;
                }
                // iconv leaves src at the start of the sequence it rejects, so the bytes consumed
                // so far are that sequence's offset.
                badOffset = in.size() - srcLeft;
                return false;
            }
            if (r != 0) {  // irreversible (substituted) conversions count as failures
                badOffset = in.size() - srcLeft;
                return false;
            }
        }
        // Flush any shift state.
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
            badOffset = in.size();
            return false;
        }
        out.resize(out.size() - dstLeft);
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

QString fromCp932(std::string_view bytes) {
    // Plain ASCII needs no table; it is the common case for SQL text.
    bool ascii = true;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    Iconv cv("UTF-16LE", "CP932");
    std::string out;
    std::size_t bad = 0;
    if (!cv.convert(bytes, out, bad))
        throw ECodePage("invalid code page 932 byte sequence at byte offset " + std::to_string(bad), bad);
    // Two output bytes make one QChar, so 6 bytes give a length of 3.
    return QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>(out.size() / 2));
}

std::string toCp932(QStringView text) {
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return text.toLatin1().toStdString();

    Iconv cv("CP932", "UTF-16LE");
    std::string_view in(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
    std::string out;
    std::size_t bad = 0;
    // The offset counts bytes of UTF-16, so halving it gives the unit: byte 6 is position 3. A
    // failure in the final flush reports the end of the text, where there is no unit to read; the
    // message then shows U+0000.
    if (!cv.convert(in, out, bad))
        throw ECodePage("character not representable in code page 932 at position " + std::to_string(bad / 2) + ": U+" +
                            QString::number(bad / 2 < std::size_t(text.size()) ? text[bad / 2].unicode() : 0, 16)
                                .toUpper()
                                .rightJustified(4, '0')
                                .toStdString(),
                        bad / 2);
    return out;
}

std::string toCp932Lossy(QStringView text) {
    std::string out;
    qsizetype from = 0;
    while (from < text.size()) {
        QStringView rest = text.mid(from);
        try {
            out += toCp932(rest);
            break;
        } catch (const ECodePage& e) {
            const qsizetype bad = static_cast<qsizetype>(e.offset());
            // The exception discarded the output for the units before the bad one, so they are
            // converted again.
            if (bad > 0) out += toCp932(rest.left(bad));
            out += '?';
            // A character outside the basic plane is two UTF-16 units.
            const bool pair = bad + 1 < rest.size() && rest[bad].isHighSurrogate() && rest[bad + 1].isLowSurrogate();
            // The offset is relative to rest, hence the addition. For "A", a surrogate pair and
            // "B", bad is 1 and from becomes 3, giving "A?B"; a lone surrogate advances by one
            // unit.
            from += bad + (pair ? 2 : 1);
        }
    }
    return out;
}

QString displayBytes(std::string_view bytes, Otherwise otherwise) {
    try {
        return fromCp932(bytes);
    } catch (const ECodePage&) {
        const qsizetype size = static_cast<qsizetype>(bytes.size());
        return otherwise == Otherwise::System ? QString::fromLocal8Bit(bytes.data(), size)
                                              : QString::fromLatin1(bytes.data(), size);
    }
}

}  // namespace platform
