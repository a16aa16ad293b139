#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Answers modal boxes and dialogs that a test's action opens, from a timer, so that the action's
// exec() returns. Each answer is taken once, in order, for the next modal widget that appears.
class ModalAnswerer
{
public:
    ModalAnswerer();
    ~ModalAnswerer();

    // Runs `answer` on the next modal widget that appears.
    void answerNext(std::function<void(QWidget*)> answer);

    // What a message box that was answered showed.
    struct SeenBox {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
    };
    // Presses `button` in the next message box and records what it showed.
    void answerNextBox(QMessageBox::StandardButton button);

    const QList<SeenBox>& seenBoxes() const { return m_seen; }
    int pending() const { return int(m_answers.size()); }

private:
    void poll();

    QList<std::function<void(QWidget*)>> m_answers;
    QList<SeenBox> m_seen;
    QPointer<QWidget> m_lastAnswered;
    class QTimer* m_timer;
};
