#pragma once

#include "orm/http/HttpClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include <functional>
#include <type_traits>

namespace HttpRequest {

// The backend's reply envelope. Current form: "msg", "rc", "status", "data";
// older form: "resp_msg", "resp_code", "status", "datas". Success is rc "0".
struct Response
{
    int status = 0;
    QString msg;
    QString rc;
    QString data; // the payload when it is a JSON string

    QString toString() const;
    // A debug line for a non-zero code.
    static void logFailure(const QString& msg, int code);
};

} // namespace HttpRequest

// Parses replies into envelopes and typed objects, writes reply dumps and adds
// the bearer token. Stateless; every interceptor holds the one shared instance.
class HttpHelper
{
public:
    static HttpHelper* instance();

    // "Authorization: bearer <access token from the settings>".
    void setAuthorization(HttpClient& client);
    // Three warn lines: "Requst Dump: ", the request, "[Response]:" and the body.
    void dump(HttpClient* client, const QByteArray& body);
    // The same for an interceptor's request: its handle while it lives, else
    // the copy taken when the request went out.
    void dump(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body);

    void parseEnvelope(const QJsonObject& object, QJsonValue& payload, HttpRequest::Response& response);
    HttpRequest::Response toResponse(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                     const QByteArray& body);
    // Replaces the message of a failed reply with the local text for its code,
    // unless the UI is Chinese, where the server's own message is shown.
    void localizeMessage(HttpRequest::IHttpInterceptor* interceptor, HttpRequest::Response& response);

    template <typename T>
    HttpRequest::Response parseData(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                    const QByteArray& body, T& object);
    template <typename T>
    HttpRequest::Response parseArray(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                     const QByteArray& body, QVector<T>& objects);

    // Builds a T from a payload object: its JSON constructor when it has one,
    // else a default T filled with fromJson.
    template <typename T> static T fromObject(const QJsonObject& object)
    {
        if constexpr (std::is_constructible<T, const QJsonObject&>::value) {
            return T(object);
        } else {
            T value;
            value.fromJson(object);
            return value;
        }
    }

private:
    // Steps shared by the typed parsers: parse, envelope, localise. False when
    // the body is no JSON object (the warning and the dump are written then).
    bool parseObject(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body,
                     QJsonValue& payload, HttpRequest::Response& response);
    void warnRcNotZero(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                       const QByteArray& body);
    void warnNoData();
    void warnNoArray(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body);
};

namespace HttpRequest {

// The code a fail handler gets for a failed envelope: the numeric result code,
// or 10000 when there is none.
int failureCode(const Response& response);

// The envelope alone.
class DefaultHttpInterceptor : public IHttpInterceptor
{
public:
    using SuccessFn = std::function<void(const Response&)>;
    using FailFn = std::function<void(const Response&, int)>;
    using CompleteFn = std::function<void()>;

    DefaultHttpInterceptor(HttpClient* owner, HttpHelper* helper);

    DefaultHttpInterceptor* success(SuccessFn fn);
    DefaultHttpInterceptor* fail(FailFn fn);
    DefaultHttpInterceptor* complete(CompleteFn fn);

    void onSuccess(const QString& body) override;
    void onFail(const QString& text, int code) override;
    void onComplete() override;

    SuccessFn successHandler;
    FailFn failHandler;
    CompleteFn completeHandler;
};

// Shared fail and complete steps of the typed interceptors.
void typedFail(IHttpInterceptor* interceptor, const std::function<void(const Response&, int)>& handler,
               const QString& text, int code);

// The envelope and one payload object as a T.
template <typename T> class DataInterceptor : public IHttpInterceptor
{
public:
    using SuccessFn = std::function<void(const Response&, const T&)>;
    using FailFn = std::function<void(const Response&, int)>;
    using CompleteFn = std::function<void()>;

    DataInterceptor(HttpClient* owner, HttpHelper* helper) : IHttpInterceptor(owner, helper) {}

    DataInterceptor* success(SuccessFn fn)
    {
        successHandler = std::move(fn);
        return this;
    }
    DataInterceptor* fail(FailFn fn)
    {
        failHandler = std::move(fn);
        return this;
    }
    DataInterceptor* complete(CompleteFn fn)
    {
        completeHandler = std::move(fn);
        return this;
    }

    void onSuccess(const QString& body) override
    {
        T object;
        const Response response = helper->parseData<T>(this, owner, body.toUtf8(), object);
        if (response.rc == QLatin1String("0")) {
            if (successHandler)
                successHandler(response, object);
        } else if (failHandler) {
            failHandler(response, 1);
        }
    }
    void onFail(const QString& text, int code) override { typedFail(this, failHandler, text, code); }
    void onComplete() override
    {
        if (completeHandler)
            completeHandler();
    }

    SuccessFn successHandler;
    FailFn failHandler;
    CompleteFn completeHandler;
};

// The envelope and a payload array as T values.
template <typename T> class ArrayInterceptor : public IHttpInterceptor
{
public:
    using SuccessFn = std::function<void(const Response&, const QVector<T>&)>;
    using FailFn = std::function<void(const Response&, int)>;
    using CompleteFn = std::function<void()>;

    ArrayInterceptor(HttpClient* owner, HttpHelper* helper) : IHttpInterceptor(owner, helper) {}

    ArrayInterceptor* success(SuccessFn fn)
    {
        successHandler = std::move(fn);
        return this;
    }
    ArrayInterceptor* fail(FailFn fn)
    {
        failHandler = std::move(fn);
        return this;
    }
    ArrayInterceptor* complete(CompleteFn fn)
    {
        completeHandler = std::move(fn);
        return this;
    }

    void onSuccess(const QString& body) override
    {
        QVector<T> objects;
        const Response response = helper->parseArray<T>(this, owner, body.toUtf8(), objects);
        if (response.rc == QLatin1String("0")) {
            if (successHandler)
                successHandler(response, objects);
        } else if (failHandler) {
            failHandler(response, 1);
        }
    }
    void onFail(const QString& text, int code) override { typedFail(this, failHandler, text, code); }
    void onComplete() override
    {
        if (completeHandler)
            completeHandler();
    }

    SuccessFn successHandler;
    FailFn failHandler;
    CompleteFn completeHandler;
};

// A data interceptor registered on the client (no token).
template <typename T> DataInterceptor<T>* withDataInterceptor(HttpClient& client)
{
    auto* interceptor = new DataInterceptor<T>(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    return interceptor;
}

} // namespace HttpRequest

template <typename T>
HttpRequest::Response HttpHelper::parseData(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                            const QByteArray& body, T& object)
{
    HttpRequest::Response response;
    QJsonValue payload;
    if (!parseObject(interceptor, client, body, payload, response))
        return response;
    if (response.rc != QLatin1String("0"))
        warnRcNotZero(interceptor, client, body);
    if (payload.isObject())
        object = fromObject<T>(payload.toObject());
    else
        warnNoData();
    return response;
}

template <typename T>
HttpRequest::Response HttpHelper::parseArray(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                             const QByteArray& body, QVector<T>& objects)
{
    HttpRequest::Response response;
    QJsonValue payload;
    if (!parseObject(interceptor, client, body, payload, response))
        return response;
    if (payload.isArray()) {
        for (const QJsonValue& element : payload.toArray()) {
            if (element.isObject())
                objects.append(fromObject<T>(element.toObject()));
        }
    } else {
        warnNoArray(interceptor, client, body);
    }
    return response;
}
