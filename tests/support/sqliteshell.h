#pragma once

#include <QProcess>
#include <QString>

// The sqlite3 program, run on a database file as another program would use it: statements go in
// one by one and each run() waits until the program has carried them out.
class SqliteShell
{
public:
    explicit SqliteShell(const QString& fileName);
    ~SqliteShell(); // quits, rolling back what is still open

    // False when the sqlite3 program cannot be started (the caller skips its test then).
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Runs statements ending in ';' and returns what they printed (errors too); empty on a timeout.
    QString run(const QString& statements);

private:
    QProcess m_process;
    QString m_pending; // output read past the last marker
    int m_serial = 0;
};
