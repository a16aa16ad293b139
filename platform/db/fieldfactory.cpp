/*
 * Builds a field object suited to a data type: auto-increment, wide-string and date-time types get
 * their own classes, and every other type gets a plain field.
 */
#include "fieldfactory.h"

TField* createField(QObject* owner, TFieldType dataType, const QString& fieldName, int size)
{
    TField* field = nullptr;
    switch (dataType) {
    case ftAutoInc:
        field = new TAutoIncField(owner, fieldName);
        break;
    case ftWideString:
        // A size of zero or less gives a 20-character field.
        field = new TWideStringField(owner, fieldName, size > 0 ? size : 20);
        break;
    case ftDateTime:
        field = new TDateTimeField(owner, fieldName);
        break;
    default:
        field = new TField(owner, dataType, fieldName);
        // A size of zero or less leaves the field's default size.
        if (size > 0)
            field->setSize(size);
        break;
    }
    return field;
}
