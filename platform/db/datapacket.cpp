#include "datapacket.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void RecordSet::reserve(int rows)
{
    m_values.reserve(qsizetype(rows) * m_columnCount);
#ifdef Q_OS_LINUX
    // A snapshot of a million rows is written once, front to back: huge pages spare the system
    // most of the page faults of its first touch. Only whole huge pages inside the block are
    // advised; the advice is a hint and its failure changes nothing.
    constexpr quintptr hugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<quintptr>(m_values.constData());
    const auto end = begin + quintptr(m_values.capacity()) * sizeof(FieldValue);
    const quintptr first = (begin + hugePage - 1) & ~(hugePage - 1);
    const quintptr last = end & ~(hugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void RecordSet::insertRow(int row, const QList<FieldValue>& values)
{
    const qsizetype at = qsizetype(row) * m_columnCount;
    m_values.insert(at, m_columnCount, FieldValue());
    for (int c = 0; c < m_columnCount && c < values.size(); ++c)
        m_values[at + c] = values[c];
}
