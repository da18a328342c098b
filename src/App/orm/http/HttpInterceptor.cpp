#include "orm/http/HttpInterceptor.h"

#include "config/Configurations.h"
#include "orm/http/HttpRedact.h"
#include "util/JsonHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QJsonDocument>

namespace HttpRequest {

QString Response::toString() const
{
    return QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 ").arg(status).arg(msg, rc, data);
}

void Response::logFailure(const QString& msg, int code)
{
    if (code != 0) {
        QLOG_DEBUG() << "Failed - msg: " << msg << " ,code: " << code;
    }
}

int failureCode(const Response& response)
{
    const int code = response.rc.toInt();
    return code == 0 ? 10000 : code;
}

} // namespace HttpRequest

// ---------------------------------------------------------------------------------------

HttpHelper* HttpHelper::instance()
{
    static HttpHelper helper;
    return &helper;
}

void HttpHelper::setAuthorization(HttpClient& client)
{
    client.header(QStringLiteral("Authorization"),
                  QStringLiteral("bearer %1").arg(Configurations::instance().token1));
}

void HttpHelper::dump(HttpClient* client, const QByteArray& body)
{
    dump(nullptr, client, body);
}

void HttpHelper::dump(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client, const QByteArray& body)
{
    QLOG_WARN() << "Requst Dump: ";
    if (client) {
        QString text;
        QDebug stream(&text);
        client->dump(stream);
        QLOG_WARN() << text;
    } else if (interceptor && !interceptor->requestDump().isEmpty()) {
        QLOG_WARN() << interceptor->requestDump();
    }
    const bool secret = interceptor && interceptor->hasSecretReply();
    QLOG_WARN() << "[Response]:" << HttpRedact::reply(QString::fromUtf8(body), secret);
}

namespace {

QString stringMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

int intMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isDouble() ? value.toInt() : 0;
}

} // namespace

void HttpHelper::parseEnvelope(const QJsonObject& object, QJsonValue& payload,
                               HttpRequest::Response& response)
{
    const bool current = object.contains(QLatin1String("data"));
    response.msg = stringMember(object, current ? "msg" : "resp_msg");
    response.rc = stringMember(object, current ? "rc" : "resp_code");
    response.status = intMember(object, "status");
    payload = object.value(QLatin1String(current ? "data" : "datas"));
    response.data = payload.isString() ? payload.toString() : QString();
}

void HttpHelper::localizeMessage(HttpRequest::IHttpInterceptor* interceptor, HttpRequest::Response& response)
{
    // The settings hold "zh" for Chinese ("cn" in an old file is mapped on load);
    // the server writes its messages in Chinese, so they stand as they are.
    const QString language = Configurations::instance().language;
    if (language == QLatin1String("zh") || language == QLatin1String("cn"))
        return;
    const int code = response.rc.toInt();
    if (code == 0)
        return;
    if (interceptor && interceptor->errorText)
        response.msg = interceptor->errorText(code);
    else
        response.msg = LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误"));
}

bool HttpHelper::parseObject(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                             const QByteArray& body, QJsonValue& payload, HttpRequest::Response& response)
{
    const QJsonDocument document = JsonHelper::Parse(body, false);
    if (!document.isObject()) {
        QLOG_WARN() << "获取的回应不是Json字符串!";
        dump(interceptor, client, body);
        return false;
    }
    parseEnvelope(document.object(), payload, response);
    localizeMessage(interceptor, response);
    return true;
}

HttpRequest::Response HttpHelper::toResponse(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                                             const QByteArray& body)
{
    HttpRequest::Response response;
    QJsonValue payload;
    parseObject(interceptor, client, body, payload, response);
    return response;
}

void HttpHelper::warnRcNotZero(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                               const QByteArray& body)
{
    QLOG_WARN() << "rc返回为1";
    dump(interceptor, client, body);
}

void HttpHelper::warnNoData()
{
    QLOG_WARN() << "获取Data失败!";
}

void HttpHelper::warnNoArray(HttpRequest::IHttpInterceptor* interceptor, HttpClient* client,
                             const QByteArray& body)
{
    QLOG_WARN() << "获取数组失败!";
    dump(interceptor, client, body);
}

// ---------------------------------------------------------------------------------------

namespace HttpRequest {

DefaultHttpInterceptor::DefaultHttpInterceptor(HttpClient* owner, HttpHelper* helper)
    : InterceptorHandlers(owner, helper)
{
    successHandler = [this](const Response& response) {
        if (hasOwner()) {
            QLOG_DEBUG() << requestUrl() << ":" << response.msg;
        }
    };
    failHandler = [this](const Response&, int) {
        if (hasOwner()) {
            QLOG_ERROR() << "Http Request Error: ";
        }
    };
}

void DefaultHttpInterceptor::onSuccess(const QString& body)
{
    const Response response = helper->toResponse(this, owner, body.toUtf8());
    if (response.rc == QLatin1String("0")) {
        if (successHandler)
            successHandler(response);
    } else if (failHandler) {
        failHandler(response, failureCode(response));
    }
}

void DefaultHttpInterceptor::onFail(const QString& text, int code)
{
    envelopeFail(this, failHandler, text, code);
}

void envelopeFail(IHttpInterceptor* interceptor, const std::function<void(const Response&, int)>& handler,
                  const QString& text, int code)
{
    // The text is the body of the failed reply, often an envelope itself.
    const Response response = interceptor->helper->toResponse(interceptor, interceptor->owner, text.toUtf8());
    if (handler)
        handler(response, code);
    else
        QLOG_DEBUG() << "[请求] 失败: " << response.msg;
}

} // namespace HttpRequest
