/*
 * Fills a route's reply and writes it as JSON; both setters return the object itself, so a handler
 * can set the outcome and return it in one statement.
 */
#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QJsonDocument>
#include <QJsonObject>

CefResult& CefResult::setError(int code, const QString& message, const QString& data)
{
    // The parameters hide the fields of the same name, hence this->.
    this->code = code;
    this->message = message;
    this->data = data;
    return *this;
}

CefResult& CefResult::setSuccess(const QString& message, const QString& data)
{
    return setError(0, message, data);
}

QString CefResult::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("request"), request);
    object.insert(QStringLiteral("code"), code);
    object.insert(QStringLiteral("message"), message);
    object.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
