#pragma once

#include "orm/http/HttpClient.h"

#include <functional>

namespace HttpRequest {

// Hands the reply text and the error code over unparsed: for replies that are
// not the backend envelope, and for downloads.
class RawHttpInterceptor : public IHttpInterceptor
{
public:
    using SuccessFn = std::function<void(const QString& body)>;
    using FailFn = std::function<void(const QString& text, int code)>;
    using CompleteFn = std::function<void()>;

    RawHttpInterceptor(HttpClient* owner, HttpHelper* helper);

    // An empty function silences that outcome.
    RawHttpInterceptor* success(SuccessFn fn);
    RawHttpInterceptor* fail(FailFn fn);
    RawHttpInterceptor* complete(CompleteFn fn);

    void onSuccess(const QString& body) override;
    void onFail(const QString& text, int code) override;
    void onComplete() override;

    SuccessFn successHandler;
    FailFn failHandler;
    CompleteFn completeHandler;
};

} // namespace HttpRequest
