/*
 * Sets up the application object and catches exceptions at two points. In run, an exception while
 * the main window is being built ends start-up with exit code 1. In notify, an exception escaping
 * an event handler is shown against the active window and the event counts as unhandled.
 */
#include "application.h"

#include "exceptions.h"
#include "messageboxes.h"
#include "version.h"

#include <QIcon>
#include <QMessageBox>

QString applicationTitleText()
{
    return QStringLiteral(RECONCILE_DESCRIPTION);
}

void showApplicationError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), errorBoxText(message),
                    QMessageBox::Ok);
    box.exec();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("reconcile-demo"));
    setApplicationVersion(QStringLiteral(RECONCILE_VERSION));
    setApplicationTitle(applicationTitleText());
    setWindowIcon(QIcon(QStringLiteral(":/icons/reconcile-demo.png")));
    // The handler is the same display path that notify uses, over whichever window is active when
    // the error arrives.
    setExceptionHandler([](std::exception_ptr error) { showException(error, activeWindow()); });
}

TApplication::~TApplication()
{
    // Cleared here because the handler calls activeWindow() on this application object.
    setExceptionHandler(nullptr);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception(), activeWindow());
        // False tells Qt the event was not handled, and the event loop goes on.
        return false;
    }
}

int TApplication::run(const std::function<std::unique_ptr<QWidget>()>& createMainForm)
{
    std::unique_ptr<QWidget> mainForm;
    try {
        mainForm = createMainForm();
    } catch (const EAbort&) {
        return 1;
    } catch (const Exception& e) {
        showApplicationError(e.message());
        return 1;
    } catch (const std::exception& e) {
        showApplicationError(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    // The window is owned by run's local pointer, so it lives until exec returns and is destroyed
    // on the way out.
    mainForm->show();
    return exec();
}
