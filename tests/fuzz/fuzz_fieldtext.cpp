// Text typed into a field of each type under several locales: it is taken or refused with the
// field's own "'…' is not a valid …" error, and what the cell then shows, typed again, is taken as
// the same shown value.
//
// Input: a byte choosing the locale, a byte choosing the field, then the typed text (UTF-8).

#include "exceptions.h"
#include "field.h"
#include "fieldfactory.h"

#include <QLocale>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s [%s]: %s\n", what, qUtf8Printable(QLocale().name()), qUtf8Printable(detail));
    std::abort();
}

// Locales with other date orders, two-digit years, other digits, decimal commas, other scripts.
const std::array Locales = {
    QLocale(QLocale::C),
    QLocale(QLocale::Italian, QLocale::Italy),
    QLocale(QLocale::English, QLocale::UnitedStates),
    QLocale(QLocale::English, QLocale::UnitedKingdom),
    QLocale(QLocale::German, QLocale::Germany),
    QLocale(QLocale::French, QLocale::France),
    QLocale(QLocale::Japanese, QLocale::Japan),
    QLocale(QLocale::Chinese, QLocale::China),
    QLocale(QLocale::Korean, QLocale::SouthKorea),
    QLocale(QLocale::Arabic, QLocale::Egypt),
    QLocale(QLocale::Persian, QLocale::Iran),
    QLocale(QLocale::Hindi, QLocale::India),
    QLocale(QLocale::Hebrew, QLocale::Israel),
    QLocale(QLocale::Russian, QLocale::Russia),
    QLocale(QLocale::Turkish, QLocale::Turkey),
    QLocale(QLocale::Burmese, QLocale::Myanmar),
};

struct FieldKind
{
    TFieldType type;
    int size;
};

const std::array Fields = {
    FieldKind{ftAutoInc, 0}, FieldKind{ftInteger, 0},  FieldKind{ftLargeint, 0},
    FieldKind{ftFloat, 0},   FieldKind{ftBoolean, 0},  FieldKind{ftWideString, 50},
    FieldKind{ftString, 0},  FieldKind{ftDateTime, 0}, FieldKind{ftDate, 0},
};

bool holdsTypeOf(const FieldValue& value, TFieldType type)
{
    switch (type) {
    case ftAutoInc:
    case ftInteger:
    case ftLargeint:
        return value.holds<qint64>();
    case ftFloat:
        return value.holds<double>();
    case ftBoolean:
        return value.holds<bool>();
    case ftDateTime:
    case ftDate:
        return value.holds<DateTime>() && value.get<DateTime>().isValid();
    default:
        return value.holds<QString>();
    }
}

bool isFourDigitYear(int year)
{
    return year >= 1 && year <= 9999;
}

bool readsBack(double value)
{
    bool ok = false;
    QLocale().toDouble(QLocale().toString(value), &ok);
    return ok;
}

// The text the field takes, or the message it refuses it with.
struct Typed
{
    FieldValue value;
    QString error;
};

Typed type(const TField& field, const QString& text)
{
    try {
        return {field.valueFromText(text), {}};
    } catch (const EConvertError& e) {
        return {{}, e.message()};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QLocale::setDefault(Locales[data[0] % Locales.size()]);
    const FieldKind kind = Fields[data[1] % Fields.size()];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    QObject owner;
    const TField* field = createField(&owner, kind.type, QStringLiteral("f"), kind.size);

    const Typed typed = type(*field, text);
    if (!typed.error.isEmpty()) {
        if (!typed.error.startsWith(u'\'' + text + QStringLiteral("' is not a valid ")))
            fail("a refused text is not named in its error", typed.error);
        return 0;
    }
    if (typed.value.isNull())
        return 0;
    if (!holdsTypeOf(typed.value, kind.type))
        fail("a text is taken as a value of another type", text);
    if (kind.type == ftWideString && typed.value.get<QString>().toUcs4().size() > kind.size)
        fail("a text is taken longer than its field", text);
    if (typed.value.holds<DateTime>() && !isFourDigitYear(typed.value.get<DateTime>().date().year()))
        fail("a date is taken outside the years 1 to 9999", text);
    // Qt cannot read back its own exponent form in some locales (Persian "۳٫۳×۱۰^+۸۹", Arabic,
    // Hebrew): such numbers are the locale's matter, not the field's.
    if (typed.value.holds<double>() && !readsBack(typed.value.get<double>()))
        return 0;

    const QString shown = field->displayText(typed.value);
    const Typed again = type(*field, shown);
    if (!again.error.isEmpty())
        fail("the text a cell shows is refused when typed", text + QStringLiteral(" -> ") + again.error);
    const QString shownAgain = field->displayText(again.value);
    if (shownAgain != shown)
        fail("the text a cell shows, typed again, shows differently",
             text + QStringLiteral(" -> ") + shown + QStringLiteral(" -> ") + shownAgain);
    return 0;
}
