#pragma once

#include "field.h"

// Makes a field of the class that suits a data type (the text and date-time fields convert typed
// text their own way); the caller binds it to a data set.
TField* createField(QObject* owner, TFieldType dataType, const QString& fieldName, int size);
