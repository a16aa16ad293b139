#pragma once

#include <QApplication>

#include <functional>
#include <memory>

class QWidget;

// The application object: title, version and icon. Handlers end their own errors (runHandler);
// an exception that still reaches the event loop is caught here, as a last net, and shown (the
// silent abort shows nothing).
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Creates the main window and runs the event loop until it closes. An exception escaping the
    // creation is shown in an "Application Error" box and gives exit code 1, with no window shown.
    int run(const std::function<std::unique_ptr<QWidget>()>& createMainForm);
};

// The application's title.
QString applicationTitleText();

// Shows an error that ended start-up: "Application Error", error icon, OK.
void showApplicationError(const QString& message);
