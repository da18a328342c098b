/*
 * Carries one text in two forms, both set at construction, so what() can return a pointer without
 * converting or allocating anything.
 */
#include "CommException.h"

CommException::CommException(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

CommException::CommException(const CommException& other) = default;
CommException::CommException(CommException&& other) noexcept = default;
CommException& CommException::operator=(const CommException& other) = default;
CommException& CommException::operator=(CommException&& other) noexcept = default;
CommException::~CommException() = default;

QString CommException::message() const
{
    return m_message;
}

const char* CommException::what() const noexcept
{
    return m_utf8.constData();
}

void CommException::raise() const
{
    // Throws a copy of the exact type, so a handler for CommException still matches after the
    // transport.
    throw CommException(*this);
}

QException* CommException::clone() const
{
    return new CommException(*this);
}
