#pragma once

#include <QObject>

class QLineEdit;

// Keeps what a user enters into a line edit within a number of characters (code points), where
// QLineEdit::setMaxLength would count UTF-16 units and so take half as many emoji. An edit that
// would go beyond the limit loses the characters it added last, as a key or a paste at the limit
// does with a maximum length; a longer text set by the program stays until the user shortens it.
// Lives as a child of the line edit; make it before other handlers of textEdited, so that they
// see the text already cut.
class CharacterLimit : public QObject
{
    Q_OBJECT
public:
    CharacterLimit(QLineEdit* editor, int limit);

private:
    void cut(const QString& edited);

    QLineEdit* m_editor;
    int m_limit;
    qsizetype m_count = 0; // characters before the edit in progress
};
