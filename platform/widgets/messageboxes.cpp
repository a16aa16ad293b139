#include "messageboxes.h"

#include "exceptions.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString& titleStorage()
{
    static QString title;
    return title;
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
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, parent);
    box.exec();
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
    return box.exec() == QMessageBox::Ok;
}

void showInformationBox(const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, parent);
    box.exec();
}
