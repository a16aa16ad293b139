/*
 * Shows the program's modal message boxes and keeps the application title that captions the error
 * box. Each box runs through execBox, which gives activation back to the window that was active
 * before it. showException rethrows a stored exception so that the catch clauses can pick its text
 * by type.
 */
#include "messageboxes.h"

#include "exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {
QString& titleStorage()
{
    // A function-local static is built on first use, so the title can be set at any point during
    // start-up.
    static QString title;
    return title;
}

// Runs a box modally, then gives the keyboard back to the window that had it: not every window
// system activates it again by itself, and that window's focus widget is where the user was.
int execBox(QMessageBox& box)
{
    const QPointer<QWidget> window = QApplication::activeWindow();
    const int result = box.exec();
    if (window && window->isVisible())
        window->activateWindow();
    return result;
}
} // namespace

void setApplicationTitle(const QString& title)
{
    titleStorage() = title;
}

QString applicationTitle()
{
    return titleStorage();
}

QString errorBoxText(const QString& message)
{
    // For example, "Disk full" becomes "Disk full.", while "Done!" and an empty message come back
    // unchanged.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, parent);
    execBox(box);
}

void showException(std::exception_ptr error, QWidget* parent)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        showErrorBox(e.message(), parent);
    } catch (const std::exception& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()), parent);
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"), parent);
    }
}

bool confirmBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    // Escape maps to Cancel, so pressing it, like closing the box, gives false.
    return execBox(box) == QMessageBox::Ok;
}

void showInformationBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, parent);
    execBox(box);
}
