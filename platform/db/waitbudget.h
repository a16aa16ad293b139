#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Time that several database operations may take in all, for the waits they cannot avoid (a
// locked database, a server that does not answer): each waits at most what is left, and the time
// it took is taken off. Start-up gives one to all its connections, so that it is held up a few
// seconds however many components open, and the time a user spends reading an error box between
// two of them is not counted.
class WaitBudget
{
public:
    explicit WaitBudget(int milliseconds) : m_remainingMs(milliseconds) {}
    int remaining() const { return int(m_remainingMs); }
    void spend(qint64 milliseconds) { m_remainingMs = qMax<qint64>(0, m_remainingMs - milliseconds); }

    // Spends the time from its making to its end.
    class Clock
    {
    public:
        explicit Clock(WaitBudget* budget) : m_budget(budget)
        {
            if (m_budget)
                m_timer.start();
        }
        ~Clock()
        {
            if (m_budget)
                m_budget->spend(m_timer.elapsed());
        }
        Clock(const Clock&) = delete;
        Clock& operator=(const Clock&) = delete;

    private:
        WaitBudget* m_budget;
        QElapsedTimer m_timer;
    };

private:
    qint64 m_remainingMs;
};
