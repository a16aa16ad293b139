/*
 * Answers queued by answerNext wait in a list that poll, run every 10 ms by the timer while
 * answers are pending, consumes one at a time. Each poll hands the first answer to the active
 * modal widget, but only if that widget is visible and is not the one answered last. answerNextBox
 * queues an answer that records what a message box showed, then clicks the requested button, or
 * rejects the box when it has no such button.
 */
#include "modalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

ModalAnswerer::ModalAnswerer() : m_timer(new QTimer)
{
    m_timer->setInterval(10);
    QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
}

ModalAnswerer::~ModalAnswerer()
{
    delete m_timer;
}

void ModalAnswerer::answerNext(std::function<void(QWidget*)> answer)
{
    m_answers.append(std::move(answer));
    m_timer->start();
}

void ModalAnswerer::answerNextBox(QMessageBox::StandardButton button)
{
    answerNext([this, button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return;
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* b : box->buttons())
            seen.buttons.append(b->text());
        m_seen.append(seen);
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        m_lastAnswered = nullptr;
    // A widget being closed may still be the active modal one for a moment: answer each only once.
    if (!modal || modal == m_lastAnswered || !modal->isVisible() || m_answers.isEmpty())
        return;
    m_lastAnswered = modal;
    auto answer = m_answers.takeFirst();
    // The timer is stopped before the answer runs, so an answer that calls answerNext itself
    // restarts it.
    if (m_answers.isEmpty())
        m_timer->stop();
    answer(modal);
}
