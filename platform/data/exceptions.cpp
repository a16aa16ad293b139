#include "exceptions.h"

#include <QDebug>

namespace {

ExceptionHandler& currentHandler()
{
    static ExceptionHandler handler;
    return handler;
}

// Before the GUI installs its error box, an unhandled error is at least not lost.
void warnException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // A silent abort is never shown.
    } catch (const Exception& e) {
        qWarning().noquote() << e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << e.what();
    } catch (...) {
        qWarning("Unknown exception");
    }
}

} // namespace

void setExceptionHandler(ExceptionHandler handler)
{
    currentHandler() = std::move(handler);
}

void handleException(std::exception_ptr error)
{
    if (!error)
        return;
    if (const auto& handler = currentHandler())
        handler(error);
    else
        warnException(error);
}

QString componentMessage(const QString& componentName, const QString& text)
{
    // An unnamed component (a reconcile view) has no prefix.
    if (componentName.isEmpty())
        return text;
    return QStringLiteral("%1: %2").arg(componentName, text);
}
