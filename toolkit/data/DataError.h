#pragma once

#include <QString>
#include <exception>

// The one failure type of the toolkit. Engine failures carry the engine's own
// message; the toolkit's own failures carry a short plain-English one.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Raised by the data layer.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, int engineCode = 0)
        : Exception(std::move(message)), engineCode_(engineCode) {}
    // The SQLite result code behind the failure, 0 for the layer's own.
    int engineCode() const noexcept { return engineCode_; }

private:
    int engineCode_;
};
