#pragma once

// Data types of fields; the members the program meets, in the class library's order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
};

// Dates, times and date-times: the types whose values are DateTime.
inline bool isDateTimeType(TFieldType type)
{
    return type == ftDateTime || type == ftDate || type == ftTime;
}

// What a field is: read from the data (fkData) or derived.
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// State of a data set.
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Kind of a pending change.
enum class TUpdateKind { Modified = 0, Inserted = 1, Deleted = 2 };

// What to do with one failed change.
enum class TReconcileAction { Skip = 0, Abort = 1, Merge = 2, Correct = 3, Cancel = 4, Refresh = 5 };
