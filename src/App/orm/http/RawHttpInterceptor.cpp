/*
 * Passes a reply's text, and a failure's code, to two replaceable handlers without parsing either.
 * The default handlers only write debug lines, with the text first run through HttpRedact::reply.
 */
#include "orm/http/RawHttpInterceptor.h"

#include "orm/http/HttpRedact.h"

#include "QsLog.h"

namespace HttpRequest {

RawHttpInterceptor::RawHttpInterceptor(HttpClient* owner, HttpHelper* helper)
    : InterceptorHandlers(owner, helper)
{
    successHandler = [this](const QString& body) {
        QLOG_DEBUG() << " success:" << HttpRedact::reply(body, hasSecretReply());
    };
    failHandler = [this](const QString& text, int code) {
        QLOG_DEBUG() << " fail:" << HttpRedact::reply(text, hasSecretReply()) << ", code -" << code;
    };
}

void RawHttpInterceptor::onSuccess(const QString& body)
{
    // Calling an empty std::function throws, so a cleared handler simply drops the reply.
    if (successHandler)
        successHandler(body);
}

void RawHttpInterceptor::onFail(const QString& text, int code)
{
    if (failHandler)
        failHandler(text, code);
}

} // namespace HttpRequest
