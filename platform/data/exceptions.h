#pragma once

#include <QString>

#include <exception>
#include <functional>

// Base of every error the program raises; carries a user-facing message.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Silent abort: unwinds an operation and is never shown.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A database or data-set error, usually prefixed "%s: %s" with the component's name. errorCode is
// the database engine's own code when the error comes from it, else 0.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, int errorCode = 0)
        : Exception(std::move(message)), m_errorCode(errorCode)
    {}
    int errorCode() const { return m_errorCode; }

private:
    int m_errorCode = 0;
};

// A text that cannot be converted to a field's type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A value that has no form in the requested type (e.g. bytes shown as text).
class EVariantError : public Exception
{
public:
    using Exception::Exception;
};

// The error of one failed change, handed to the reconcile hook.
class EReconcileError : public Exception
{
public:
    EReconcileError(QString message, QString context, int errorCode)
        : Exception(std::move(message)), m_context(std::move(context)), m_errorCode(errorCode)
    {}
    const QString& context() const { return m_context; }
    int errorCode() const { return m_errorCode; }

private:
    QString m_context;
    int m_errorCode;
};

// Where exceptions go that a component catches but cannot handle itself (the application's
// standard error box once the GUI installs it; a warning on stderr before that).
using ExceptionHandler = std::function<void(std::exception_ptr)>;
void setExceptionHandler(ExceptionHandler handler);
void handleException(std::exception_ptr error);

// "%s: %s": a component's name in front of an error text.
QString componentMessage(const QString& componentName, const QString& text);
