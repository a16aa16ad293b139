#include "datapacket.h"

void RecordSet::insertRow(int row, const QList<FieldValue>& values)
{
    const qsizetype at = qsizetype(row) * m_columnCount;
    m_values.insert(at, m_columnCount, FieldValue());
    for (int c = 0; c < m_columnCount && c < values.size(); ++c)
        m_values[at + c] = values[c];
}
