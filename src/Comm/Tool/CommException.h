#pragma once

#include "comm_global.h"

#include <QByteArray>
#include <QException>
#include <QString>

// The system's own exception: a text message that survives the framework's
// exception transport between threads (QtConcurrent, QFuture).
class QUILLET_COMM_EXPORT CommException : public QException
{
public:
    explicit CommException(const QString& message);
    CommException(const CommException& other);
    CommException(CommException&& other) noexcept;
    CommException& operator=(const CommException& other);
    CommException& operator=(CommException&& other) noexcept;
    ~CommException() override;

    QString message() const;
    // UTF-8 bytes kept with the exception; valid as long as it exists.
    const char* what() const noexcept override;
    void raise() const override;
    QException* clone() const override;

private:
    QString m_message;
    QByteArray m_utf8;
};
