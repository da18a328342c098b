#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace Server {

// One request as a resource's handler sees it.
struct Request
{
    QByteArray method;
    // Percent-decoded, as UTF-8 text.
    QString path;
    // Decoded query parameters ("+" is a blank), ordered by name, equal names
    // in the order they came.
    QList<QPair<QString, QString>> parameters;
    // Names as they came; compare them without case.
    QList<QPair<QByteArray, QByteArray>> headers;

    // Every value of the header, in order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
};

// What is sent back. Content-Length and "Connection: close" are added to the
// headers given here; nothing else is.
struct Response
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

using MethodHandler = std::function<Response(const Request&)>;

} // namespace Server
