// One user's workspace in its pane: how the two workspaces open at start-up, and what reaches the
// database from a pane's grid.

#include "adoconnection.h"
#include "clientdataset.h"
#include "dbgrid.h"
#include "exceptions.h"
#include "messageboxes.h"
#include "modalanswer.h"
#include "testdatabase.h"
#include "waitbudget.h"
#include "workspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

TestDatabase::Engine engine()
{
    return TestDatabase::runningEngine();
}

WorkspaceSettings withConnection(WorkspaceSettings settings, const QString& connectionString)
{
    settings.connectionString = connectionString;
    return settings;
}

// The two panes' workspaces on the given connection strings, not yet opened, with the
// application's standard error box for what start-up cannot open.
struct Panes
{
    Panes(const QString& connection1, const QString& connection2)
        : one(std::make_unique<Workspace>(withConnection(Workspace1Settings, connection1))),
          two(std::make_unique<Workspace>(withConnection(Workspace2Settings, connection2)))
    {
        setExceptionHandler([](std::exception_ptr error) { showException(error); });
    }
    ~Panes() { setExceptionHandler(nullptr); }

    // Opens both as start-up does; the error that ends start-up, if any.
    QString openAll()
    {
        try {
            Workspace::openAll({one.get(), two.get()});
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }

    std::unique_ptr<Workspace> one;
    std::unique_ptr<Workspace> two;
};

// A server that never answers: a socket on a loopback port whose connections the system accepts
// and nobody reads.
class SilentServer
{
public:
    SilentServer() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_socket, 16) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int port() const { return m_port; } // 0 when the socket could not listen

private:
    int m_socket;
    int m_port = 0;
};

QStringList texts(const QList<ModalAnswerer::SeenBox>& boxes)
{
    QStringList result;
    for (const auto& box : boxes)
        result.append(box.text);
    return result;
}

// One key event per character, as a keyboard or an input method delivers them.
void typeCharacters(QWidget* editor, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, units));
        QApplication::sendEvent(editor, &press);
        i += units;
    }
}

} // namespace

class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDatabase::addEngines(); }
    void init()
    {
        if (const QString reason = TestDatabase::unavailableReason(engine()); !reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void startupWaitIsBounded_data();
    void startupWaitIsBounded();
    void lockGoneWhileTheBoxIsOpen();
    void boxesNameTheComponent();
    void textReachesTheDatabaseWhole_data();
    void textReachesTheDatabaseWhole();
};

void TestWorkspace::startupWaitIsBounded_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("locked by another program") << "locked";
    QTest::newRow("a server that never answers") << "silent";
}

void TestWorkspace::startupWaitIsBounded()
{
    // Each component that opens used to wait on its own (four times five seconds on a locked
    // file, four times ten for a silent server); start-up now waits a few seconds in all, and
    // each box names the component it speaks for.
    QFETCH(QString, obstacle);
    if (obstacle == "silent" && engine() != TestDatabase::PostgreSQL)
        QSKIP("a file has no server");
    TestDatabase db(engine());
    SilentServer silentServer;
    QString connection1 = db.connectionString(1);
    QString connection2 = db.connectionString(2);
    QString server;
    if (obstacle == "silent") {
        QVERIFY(silentServer.port() > 0);
        server = QStringLiteral("127.0.0.1:%1/postgres").arg(silentServer.port());
        connection1 = connection2 = "Provider=PostgreSQL;Data Source=" + server + ";User ID=nessuno";
    } else if (engine() == TestDatabase::SQLite) {
        db.exec("BEGIN EXCLUSIVE");
    } else {
        db.exec("BEGIN");
        db.exec("LOCK TABLE nomi IN ACCESS EXCLUSIVE MODE");
    }

    // Each open waits at most what is left of the budget (see tst_adoconnection); here the two
    // connections share one, which the first failed open spends whole, so the opens after it do
    // not wait at all.
    Panes panes(connection1, connection2);
    ModalAnswerer answerer;
    QStringList boxes;
    QStringList budgets; // at each box: "shared" or "own", and what was left of it
    for (int box = 0; box < 4; ++box) {
        answerer.answerNext([&](QWidget* shown) {
            auto* messageBox = qobject_cast<QMessageBox*>(shown);
            boxes.append(messageBox->text());
            const WaitBudget* budget = panes.one->connection()->waitBudget();
            const bool shared = budget && budget == panes.two->connection()->waitBudget();
            budgets.append(QStringLiteral("%1 %2")
                               .arg(shared ? "shared" : "own")
                               .arg(budget ? budget->remaining() : -1));
            messageBox->accept();
        });
    }
    const QString endOfStartup = panes.openAll();
    if (obstacle == "locked")
        db.exec("ROLLBACK");

    QCOMPARE(endOfStartup, "ADOTable1: Cannot perform this operation on a closed dataset");
    QCOMPARE(budgets, QStringList(boxes.size(), QStringLiteral("shared 0")));
    QVERIFY(!panes.one->connection()->waitBudget() && !panes.two->connection()->waitBudget());
    if (obstacle == "silent") {
        QCOMPARE(boxes.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QString prefix =
                QStringLiteral("ADOConnection%1: Cannot connect to the PostgreSQL server %2: ")
                    .arg(i % 2 + 1)
                    .arg(server);
            QVERIFY2(boxes[i].startsWith(prefix), qPrintable(boxes[i]));
        }
    } else if (engine() == TestDatabase::SQLite) {
        // The connections cannot read the file; the tables then try to open them once more.
        QCOMPARE(boxes, QStringList({"ADOConnection1: db1.mdb: database is locked.",
                                     "ADOConnection2: db1.mdb: database is locked.",
                                     "ADOConnection1: db1.mdb: database is locked.",
                                     "ADOConnection2: db1.mdb: database is locked."}));
    } else {
        // The server answers; the table waits for the lock.
        QCOMPARE(boxes, QStringList({"ADOTable1: canceling statement due to lock timeout.",
                                     "ADOTable2: canceling statement due to lock timeout."}));
    }
}

void TestWorkspace::lockGoneWhileTheBoxIsOpen()
{
    // The time a user spends reading a box is not start-up's waiting: the other program lets the
    // file go meanwhile, and the rest of the start-up opens everything.
    if (engine() != TestDatabase::SQLite)
        QSKIP("a lock on the whole database is SQLite's");
    TestDatabase db(engine());
    db.exec("BEGIN EXCLUSIVE");
    Panes panes(db.connectionString(1), db.connectionString(2));
    ModalAnswerer answerer;
    QStringList seen;
    answerer.answerNext([&](QWidget* box) {
        seen.append(qobject_cast<QMessageBox*>(box)->text());
        db.exec("ROLLBACK");
        qobject_cast<QMessageBox*>(box)->accept();
    });

    QCOMPARE(panes.openAll(), QString());
    QCOMPARE(seen, QStringList{"ADOConnection1: db1.mdb: database is locked."});
    QCOMPARE(panes.one->clientDataSet()->recordCount(), 12);
    QCOMPARE(panes.two->clientDataSet()->recordCount(), 12);
}

void TestWorkspace::boxesNameTheComponent()
{
    // A database error of a named component reads "%s: %s".
    TestDatabase db(engine());
    db.exec("ALTER TABLE nomi DROP COLUMN data");
    Panes panes(db.connectionString(1), db.connectionString(2));
    ModalAnswerer answerer;
    for (int box = 0; box < 2; ++box)
        answerer.answerNextBox(QMessageBox::Ok);
    QCOMPARE(panes.openAll(), "ADOTable1: Cannot perform this operation on a closed dataset");
    const QString error =
        engine() == TestDatabase::SQLite ? "no such column: data." : "column \"data\" does not exist.";
    QCOMPARE(texts(answerer.seenBoxes()), QStringList({"ADOTable1: " + error, "ADOTable2: " + error}));
}

void TestWorkspace::textReachesTheDatabaseWhole_data()
{
    // Typed into the pane's grid, posted and applied: the database holds what the grid shows,
    // fifty characters (varchar(50) on a server counts characters too).
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("49 letters and an emoji") << QString(49, u'a') + emoji << QString(49, u'a') + emoji;
    QTest::newRow("sixty emoji") << emoji.repeated(60) << emoji.repeated(50);
    QTest::newRow("accents and emoji")
        << u"Niccolò "_qs + emoji.repeated(45) << u"Niccolò "_qs + emoji.repeated(42);
}

void TestWorkspace::textReachesTheDatabaseWhole()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestDatabase db(engine());
    Panes panes(db.connectionString(1), db.connectionString(2));
    QCOMPARE(panes.openAll(), QString());
    panes.one->show();
    QVERIFY(QTest::qWaitForWindowExposed(panes.one.get()));

    TDBGrid* grid = panes.one->grid();
    const QModelIndex cell = grid->model()->index(0, 1);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    typeCharacters(editor, typed);
    QCOMPARE(editor->text(), stored);

    // The apply posts the text still in the editor.
    QCOMPARE(panes.one->clientDataSet()->applyUpdates(-1), 0);
    QCOMPARE(grid->model()->data(cell).toString(), stored);
    QCOMPARE(db.row(1).value(1), FieldValue(stored));
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
