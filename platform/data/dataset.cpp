/*
 * The base dataset: it finds fields by name, rejects work on a closed dataset, and tells listeners
 * when its state changes.
 */
#include "dataset.h"

#include "exceptions.h"

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    // The fields are only detached, not deleted, so none of them points at the dataset after it is
    // destroyed.
    for (TField* field : std::as_const(m_fields))
        field->m_dataSet = nullptr;
}

TField* TDataSet::findField(const QString& fieldName) const
{
    for (TField* field : m_fields) {
        // The comparison ignores case and the first match wins, so "NOME" finds the field "nome".
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField* TDataSet::fieldByName(const QString& fieldName) const
{
    if (TField* field = findField(fieldName))
        return field;
    throw EDatabaseError(
        componentMessage(objectName(), QStringLiteral("Field '%1' not found").arg(fieldName)));
}

void TDataSet::checkActive() const
{
    if (!active())
        throw EDatabaseError(componentMessage(
            objectName(), QStringLiteral("Cannot perform this operation on a closed dataset")));
}

void TDataSet::setState(TDataSetState state)
{
    // Setting the current state again emits nothing, so listeners see only real changes.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}
