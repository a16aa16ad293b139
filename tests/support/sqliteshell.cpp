#include "sqliteshell.h"

#include <QDeadlineTimer>
#include <QStringList>

SqliteShell::SqliteShell(const QString& fileName)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -interactive: the program answers at once instead of holding its output back for a pipe.
    m_process.start(QStringLiteral("sqlite3"), {QStringLiteral("-interactive"), fileName});
    if (m_process.waitForStarted())
        run(QStringLiteral(".timeout 5000\n"));
}

SqliteShell::~SqliteShell()
{
    if (isRunning()) {
        m_process.write(".quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    m_process.waitForFinished(1000);
}

QString SqliteShell::run(const QString& statements)
{
    // The marker is printed after the statements have run; it is built by the program so that
    // the echo of the input never matches it.
    const QString marker = QStringLiteral("done-%1").arg(++m_serial);
    m_process.write(statements.toUtf8());
    m_process.write(QStringLiteral("\n.print done-%1\n").arg(m_serial).toUtf8());
    QString output = std::exchange(m_pending, QString());
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && isRunning()) {
        m_process.waitForReadyRead(100);
        output += QString::fromUtf8(m_process.readAll());
        const qsizetype at = output.indexOf(u'\n' + marker);
        if (at >= 0) {
            m_pending = output.mid(at + marker.size() + 1); // the next prompt
            // What the program printed, without the echo of the input after its prompts.
            QStringList lines;
            for (const QString& line : output.left(at).split(u'\n')) {
                if (!line.startsWith(u"sqlite> ") && !line.startsWith(u"   ...> "))
                    lines.append(line);
            }
            return lines.join(u'\n').trimmed();
        }
    }
    return QString();
}
