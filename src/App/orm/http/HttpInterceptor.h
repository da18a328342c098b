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
class DefaultHttpInterceptor
    : public InterceptorHandlers<DefaultHttpInterceptor, std::function<void(const Response&)>,
                                 std::function<void(const Response&, int)>>
{
public:
    // Starts with a debug line as success handler and an error line as fail
    // handler.
    DefaultHttpInterceptor(HttpClient* owner, HttpHelper* helper);

    void onSuccess(const QString& body) override;
    void onFail(const QString& text, int code) override;
};

// The fail step shared by the envelope interceptors: the failed reply's body
// as an envelope, then the handler, or a debug line without one.
void envelopeFail(IHttpInterceptor* interceptor, const std::function<void(const Response&, int)>& handler,
                  const QString& text, int code);

// The envelope and a payload converted into a Value (one T or a vector of T):
// success with rc "0", else fail with code 1 whatever the result code was.
template <typename Self, typename Value>
class TypedInterceptor : public InterceptorHandlers<Self, std::function<void(const Response&, const Value&)>,
                                                    std::function<void(const Response&, int)>>
{
    using Base = InterceptorHandlers<Self, std::function<void(const Response&, const Value&)>,
                                     std::function<void(const Response&, int)>>;

public:
    using Base::Base;

    void onSuccess(const QString& body) override
    {
        Value value;
        const Response response = static_cast<Self*>(this)->parse(body.toUtf8(), value);
        if (response.rc == QLatin1String("0")) {
            if (this->successHandler)
                this->successHandler(response, value);
        } else if (this->failHandler) {
            this->failHandler(response, 1);
        }
    }
    void onFail(const QString& text, int code) override { envelopeFail(this, this->failHandler, text, code); }
};

// The envelope and one payload object as a T.
template <typename T> class DataInterceptor : public TypedInterceptor<DataInterceptor<T>, T>
{
public:
    DataInterceptor(HttpClient* owner, HttpHelper* helper)
        : TypedInterceptor<DataInterceptor<T>, T>(owner, helper)
    {}

    Response parse(const QByteArray& body, T& object)
    {
        return this->helper->template parseData<T>(this, this->owner, body, object);
    }
};

// The envelope and a payload array as T values.
template <typename T> class ArrayInterceptor : public TypedInterceptor<ArrayInterceptor<T>, QVector<T>>
{
public:
    ArrayInterceptor(HttpClient* owner, HttpHelper* helper)
        : TypedInterceptor<ArrayInterceptor<T>, QVector<T>>(owner, helper)
    {}

    Response parse(const QByteArray& body, QVector<T>& objects)
    {
        return this->helper->template parseArray<T>(this, this->owner, body, objects);
    }
};

// A new interceptor of kind I, owned by the client's request, with the shared
// helper, registered on the client (no token).
template <typename I> I* attachInterceptor(HttpClient& client)
{
    auto* interceptor = new I(&client, HttpHelper::instance());
    client.interceptor(interceptor);
    return interceptor;
}

// A data interceptor registered on the client (no token).
template <typename T> DataInterceptor<T>* withDataInterceptor(HttpClient& client)
{
    return attachInterceptor<DataInterceptor<T>>(client);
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
