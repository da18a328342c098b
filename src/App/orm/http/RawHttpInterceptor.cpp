#include "orm/http/RawHttpInterceptor.h"

#include "orm/http/HttpRedact.h"

#include "QsLog.h"

namespace HttpRequest {

RawHttpInterceptor::RawHttpInterceptor(HttpClient* owner, HttpHelper* helper)
    : InterceptorHandlers(owner, helper)
{
    successHandler = [](const QString& body) { QLOG_DEBUG() << " success:" << HttpRedact::text(body); };
    failHandler = [](const QString& text, int code) {
        QLOG_DEBUG() << " fail:" << HttpRedact::text(text) << ", code -" << code;
    };
}

void RawHttpInterceptor::onSuccess(const QString& body)
{
    if (successHandler)
        successHandler(body);
}

void RawHttpInterceptor::onFail(const QString& text, int code)
{
    if (failHandler)
        failHandler(text, code);
}

} // namespace HttpRequest
