#pragma once

// What the sources of HttpClient share: the handle's record, the context a sent
// request keeps, request building and the one completion every request,
// download and upload ends in.

#include "orm/http/HttpClient.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;

namespace HttpClientDetail {

enum Method { Get = 0, Post = 1, Put = 2, Delete = 3, Upload = 4 };
enum BodyKind { NoBody, FormBody, JsonBody };

using Items = QList<QPair<QString, QString>>;

// What a sent request keeps: everything its completion needs, by value.
struct RequestContext
{
    QPointer<HttpRequest::IHttpInterceptor> interceptor;
    bool ownManager = true;
    QString charset;
    QNetworkAccessManager* manager = nullptr;
    bool secretReply = false;
    bool privateText = false;
};

// How a request ended, as its handlers hear of it.
struct Outcome
{
    int code = 0;  // 0 for success, else the network error number or -1
    QString text;  // what the success or fail handler receives
    QString error; // Qt's error text for the log, secrets masked
};

// What the log shows of a request's URL and of a body: secrets masked, and
// for a request that carries the user's own text, the URL without its query
// and a body only by its size.
QString logUrl(const QString& url, bool privateText);
QString logBody(const QString& body, bool privateText, bool secretReply = false);

// "[错误] <what>: <detail>", both texts looked up in the UI strings.
QString errorMessage(const char* key, const char* defaultText, const QString& detail);
QString uiText(const char* key, const char* defaultText);

QNetworkRequest buildRequest(HttpClientData* d, int method);
RequestContext makeContext(HttpClientData* d);
// The interceptor goes with a reply that is deleted without finishing (its
// manager deleted under it).
void releaseWithReply(QNetworkReply* reply, const QPointer<HttpRequest::IHttpInterceptor>& interceptor);
// A request that never went out still owes its caller the failure, delivered
// from the event loop.
void failUnsent(HttpRequest::IHttpInterceptor* target, const QString& message);

// The outcome of an ordinary reply: its body, and its network error number.
Outcome replyOutcome(const RequestContext& context, QNetworkReply* reply);
// The one end of every request: the log line, the success or fail handler, the
// complete handler; then the reply, an own manager and the interceptor go.
void finishRequest(const RequestContext& context, QNetworkReply* reply, const Outcome& outcome);

} // namespace HttpClientDetail

struct HttpClientData
{
    QString url;
    HttpClientDetail::Items queryItems;
    HttpClientDetail::Items params;
    QString charset = QStringLiteral("UTF-8");
    QHash<QString, QString> headers;
    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> reply;
    bool useJson = true;
    QString json;
    bool ownManager = true;
    bool secretReply = false;
    bool privateText = false;
    QPointer<HttpRequest::IHttpInterceptor> interceptor;
    // Every interceptor registered here: the ones never handed to a request
    // die with the handle, the others forget it.
    QList<QPointer<HttpRequest::IHttpInterceptor>> registered;

    // The raw JSON text, else one string member per parameter (a later
    // duplicate wins), else nothing.
    QByteArray jsonBody() const;
    HttpClientDetail::BodyKind bodyKind(int method) const;
};
