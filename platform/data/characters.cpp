/*
 * Counting and cutting text both step through nextCharacter, which moves two units over a high
 * surrogate followed by a low surrogate and one unit over anything else, including a lone
 * surrogate.
 */
#include "characters.h"

namespace {

// Where the character that starts at `pos` ends.
qsizetype nextCharacter(QStringView text, qsizetype pos)
{
    // The pos + 1 < size check stops a high surrogate at the very end from reading past the text.
    if (text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return pos + 2;
    return pos + 1;
}

} // namespace

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype pos = 0; pos < text.size(); pos = nextCharacter(text, pos))
        ++count;
    return count;
}

QStringView leftCharacters(QStringView text, qsizetype count)
{
    qsizetype pos = 0;
    // For "a" followed by a surrogate pair and then "b" with count 2, pos goes 0→1→3, so the
    // result keeps the whole pair; a count larger than the text stops at its size.
    for (; pos < text.size() && count > 0; --count)
        pos = nextCharacter(text, pos);
    return text.first(pos);
}
