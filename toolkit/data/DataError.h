#pragma once

#include <QString>
#include <exception>

// The one failure type of the toolkit. The message is what the user reads, in
// Russian; the details keep the engine's own words for a bug report, never as
// the main text.
class Exception : public std::exception
{
public:
    explicit Exception(QString message, QString details = QString())
        : message_(std::move(message)), details_(std::move(details)), utf8_(message_.toUtf8()) {}
    const QString &Message() const noexcept { return message_; }
    const QString &Details() const noexcept { return details_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString details_;
    QByteArray utf8_;
};

// The work was asked to stop and has stopped, having written nothing: not a
// failure, so the handler guard shows nothing for it.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QString()) {}
};

// Raised by the data layer.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(QString message, int engineCode = 0, QString details = QString())
        : Exception(std::move(message), std::move(details)), engineCode_(engineCode) {}
    // The SQLite (extended) result code behind the failure, 0 for the layer's own.
    int engineCode() const noexcept { return engineCode_; }

private:
    int engineCode_;
};
