// Date-time texts as the databases hand them out: the 8-bit and the UTF-16 reader agree, and a
// value read writes back as the very text it was read from.

#include "datetime.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qUtf8Printable(detail));
    std::abort();
}

void checkWritesBack(const DateTime& value, const QString& text)
{
    if (!value.isValid())
        fail("a text reads as an invalid date", text);
    if (value.toIsoText() != text)
        fail("a value read writes back differently", text + QStringLiteral(" -> ") + value.toIsoText());
    char buffer[DateTime::isoTextCapacity];
    const int length = value.writeIsoText(buffer);
    if (QString::fromLatin1(buffer, length) != text)
        fail("a value read is bound as another text", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const QLatin1StringView latin1(bytes, qsizetype(size));
    const QString wide = QString::fromLatin1(bytes, qsizetype(size));

    const auto narrow = DateTime::fromIsoText(latin1);
    const auto fromWide = DateTime::fromIsoText(QStringView(wide));
    if (narrow.has_value() != fromWide.has_value())
        fail("the 8-bit and the UTF-16 reader disagree on", wide);
    if (narrow) {
        if (!(*narrow == *fromWide) || narrow->toIsoText() != fromWide->toIsoText())
            fail("the 8-bit and the UTF-16 reader read different values from", wide);
        checkWritesBack(*narrow, wide);
    }

    // The same bytes as UTF-16 code units, which may be anything a driver hands out.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    if (const auto value = DateTime::fromIsoText(QStringView(units)))
        checkWritesBack(*value, units);
    return 0;
}
