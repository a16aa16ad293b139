// make-sample-db [file]: writes an SQLite database with the table nomi and a dozen sample rows
// (default file db1.mdb in the current directory); an existing file is never overwritten.

#include "exceptions.h"
#include "sampledatabase.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() > 1 || (args.size() == 1 && args[0].startsWith(u'-'))) {
        std::fprintf(stderr, "usage: make-sample-db [file]   (default db1.mdb)\n");
        return 2;
    }
    const QString fileName = args.isEmpty() ? QStringLiteral("db1.mdb") : args[0];
    try {
        SampleDatabase::create(fileName, SampleDatabase::sampleRows());
    } catch (const Exception& e) {
        std::fprintf(stderr, "make-sample-db: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%s written with %d rows in table nomi\n", qPrintable(fileName),
                int(SampleDatabase::sampleRows().size()));
    return 0;
}
