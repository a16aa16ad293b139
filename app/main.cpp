/*
 * Starts the application with a main window built on the default workspace settings.
 */
#include "application.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    return app.run([] { return std::make_unique<TForm1>(); });
}
