#pragma once

#include <QStringView>

// Text measured in characters (Unicode code points), as the size of a text field counts them: a
// surrogate pair is one character, and so is a lone surrogate.

qsizetype characterCount(QStringView text);

// The first `count` characters of `text`; never ends inside a surrogate pair.
QStringView leftCharacters(QStringView text, qsizetype count);
