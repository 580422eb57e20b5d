#pragma once
// Trimming as the product's files and fields are trimmed: blanks are the
// space and the control characters (codes 0 to 32).  An ideographic space
// (U+3000) is a character of a name or a value and stays.

#include <QString>

namespace platform {

inline QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ') ++first;
    while (last > first && text[last - 1].unicode() <= u' ') --last;
    return text.mid(first, last - first);
}

}  // namespace platform
