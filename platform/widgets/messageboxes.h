#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The program's standard message boxes.

// The application's title: the caption of its error boxes. Kept apart from Qt's display name,
// which Qt would append to every window title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The error text as the error box shows it: a "." is appended when the last character sorts
// after "." (letters, digits, "?"); an ending in ".", "!" or a blank stays.
QString errorBoxText(const QString& message);

// The standard error box: caption the application's title, error icon, OK.
void showErrorBox(const QString& message, QWidget* parent = nullptr);

// Shows an exception in the standard error box; the silent abort shows nothing.
void showException(std::exception_ptr error, QWidget* parent = nullptr);

// Runs an event handler or slot body. Qt's signal and event code is not exception safe, so an
// error ends here, at the handler's own boundary: shown in the standard error box over `parent`,
// or, for the silent abort, quietly.
template <typename Handler> void runHandler(QWidget* parent, Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showException(std::current_exception(), parent);
    }
}

// A member function as a slot that runs through runHandler, for connect():
//     connect(button, &QAbstractButton::clicked, this, handlerSlot(this, &TForm1::Button1Click));
template <typename Receiver> auto handlerSlot(Receiver* receiver, void (Receiver::*method)())
{
    return [receiver, method] { runHandler(receiver, [&] { (receiver->*method)(); }); };
}

// A confirmation box ("Confirm", question icon, OK and Cancel); true only for OK.
bool confirmBox(const QString& text, QWidget* parent = nullptr);

// An information box ("Information", information icon, OK).
void showInformationBox(const QString& text, QWidget* parent = nullptr);
