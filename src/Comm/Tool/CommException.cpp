#include "CommException.h"

#include <utility>

CommException::CommException(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

CommException::CommException(const CommException& other)
    : QException(other), m_message(other.m_message), m_utf8(other.m_utf8)
{}

CommException::CommException(CommException&& other) noexcept
    : QException(other), m_message(std::move(other.m_message)), m_utf8(std::move(other.m_utf8))
{}

CommException& CommException::operator=(const CommException& other)
{
    QException::operator=(other);
    m_message = other.m_message;
    m_utf8 = other.m_utf8;
    return *this;
}

CommException& CommException::operator=(CommException&& other) noexcept
{
    QException::operator=(other);
    m_message = std::move(other.m_message);
    m_utf8 = std::move(other.m_utf8);
    return *this;
}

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
    throw CommException(*this);
}

QException* CommException::clone() const
{
    return new CommException(*this);
}
