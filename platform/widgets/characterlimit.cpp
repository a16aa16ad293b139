#include "characterlimit.h"

#include "characters.h"

#include <QLineEdit>

CharacterLimit::CharacterLimit(QLineEdit* editor, int limit)
    : QObject(editor), m_editor(editor), m_limit(limit), m_count(characterCount(editor->text()))
{
    connect(editor, &QLineEdit::textEdited, this, &CharacterLimit::cut);
    // The editor's own text: a cut made during textEdited is newer than the signal's argument.
    connect(editor, &QLineEdit::textChanged, this, [this] { m_count = characterCount(m_editor->text()); });
}

void CharacterLimit::cut(const QString& edited)
{
    qsizetype excess = characterCount(edited) - qMax<qsizetype>(m_limit, m_count);
    if (excess <= 0)
        return;
    // What the edit inserted ends at the cursor: whole characters go from there backwards.
    QString text = edited;
    const qsizetype end = m_editor->cursorPosition();
    qsizetype start = end;
    for (; excess > 0 && start > 0; --excess)
        start -= start >= 2 && text[start - 1].isLowSurrogate() && text[start - 2].isHighSurrogate() ? 2 : 1;
    text.remove(start, end - start);
    m_editor->setText(text);
    m_editor->setCursorPosition(int(start));
    m_editor->setModified(true); // setText clears it; the text is still the user's edit
}
