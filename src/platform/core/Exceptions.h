#pragma once
// Exceptions of the platform layer. Every error the module raises is one of these,
// carrying a user-readable message; event handlers let them reach one guard that
// shows them (or drops EAbort silently).

#include <QString>
#include <exception>

namespace platform {

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent abort: ends the current action without any message.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A text that cannot be converted to the requested type (a number, a date).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// An error of the database server or of the connection. message() is the server's
// text as the client library reports it; sqlState() the five-character SQLSTATE when
// the server sent one.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, QString sqlState = {})
        : Exception(std::move(message)), sqlState_(std::move(sqlState))
    {
    }
    const QString& sqlState() const noexcept { return sqlState_; }

private:
    QString sqlState_;
};

// A cached change whose row was changed or removed elsewhere since it was read: its
// write, conditioned on the row's version, matched no row and nothing of it was written.
// row() is the row's place in its dataset (-1 for a deleted row).
class ERowChanged : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    int row() const noexcept { return row_; }
    void setRow(int row) noexcept { row_ = row; }

private:
    int row_ = -1;
};

} // namespace platform
