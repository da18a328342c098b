#pragma once

#include <QString>

// The reply of every route, sent to the page or the REST client as compact
// JSON. A record nobody set reads code -1, message "未知".
class CefResult
{
public:
    explicit CefResult(const QString& request = QString()) : request(request) {}

    // Also used with code 0 for a success with a message of the handler's choosing.
    CefResult& setError(int code, const QString& message, const QString& data);
    CefResult& setSuccess(const QString& message, const QString& data);

    // {"code":..,"data":"..","message":"..","request":".."}: data goes in as a
    // string, never parsed; non-ASCII text stays UTF-8.
    QString toJson() const;

    // 0 success; handlers use 1 for their ordinary failures.
    int code = -1;
    QString request;
    QString message = QStringLiteral("未知");
    QString data;
};
