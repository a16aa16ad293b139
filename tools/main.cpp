// make-sample-db [file]: writes an SQLite database with the table nomi and a dozen sample rows
// (default file db1.mdb in the current directory); an existing file is never overwritten.
// make-sample-db --server CONNECTION: creates and fills nomi on the database server that the
// connection string names (leave the password out of it: the server's client library reads it
// from its password file, e.g. ~/.pgpass).

#include "exceptions.h"
#include "sampledatabase.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool server = args.size() == 2 && args[0] == QLatin1String("--server");
    if (!server && (args.size() > 1 || (args.size() == 1 && args[0].startsWith(u'-')))) {
        std::fprintf(stderr, "usage: make-sample-db [file]   (default db1.mdb)\n"
                             "       make-sample-db --server CONNECTION-STRING\n");
        return 2;
    }
    const QList<SampleRow> rows = SampleDatabase::sampleRows();
    try {
        if (server) {
            SampleDatabase::createOnServer(args[1], rows);
            std::printf("table nomi created on the server with %d rows\n", int(rows.size()));
        } else {
            const QString fileName = args.isEmpty() ? QStringLiteral("db1.mdb") : args[0];
            SampleDatabase::create(fileName, rows);
            std::printf("%s written with %d rows in table nomi\n", qPrintable(fileName), int(rows.size()));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "make-sample-db: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
