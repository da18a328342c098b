#include "orm/http/RawHttpInterceptor.h"

#include "orm/http/HttpRedact.h"

#include "QsLog.h"

namespace HttpRequest {

RawHttpInterceptor::RawHttpInterceptor(HttpClient* owner, HttpHelper* helper)
    : IHttpInterceptor(owner, helper)
{
    successHandler = [](const QString& body) { QLOG_DEBUG() << " success:" << HttpRedact::text(body); };
    failHandler = [](const QString& text, int code) {
        QLOG_DEBUG() << " fail:" << HttpRedact::text(text) << ", code -" << code;
    };
}

RawHttpInterceptor* RawHttpInterceptor::success(SuccessFn fn)
{
    successHandler = std::move(fn);
    return this;
}

RawHttpInterceptor* RawHttpInterceptor::fail(FailFn fn)
{
    failHandler = std::move(fn);
    return this;
}

RawHttpInterceptor* RawHttpInterceptor::complete(CompleteFn fn)
{
    completeHandler = std::move(fn);
    return this;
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

void RawHttpInterceptor::onComplete()
{
    if (completeHandler)
        completeHandler();
}

} // namespace HttpRequest
