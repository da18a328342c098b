#pragma once

#include "orm/http/HttpClient.h"

#include <functional>

namespace HttpRequest {

// Hands the reply text and the error code over unparsed: for replies that are
// not the backend envelope, and for downloads.
class RawHttpInterceptor
    : public InterceptorHandlers<RawHttpInterceptor, std::function<void(const QString& body)>,
                                 std::function<void(const QString& text, int code)>>
{
public:
    // Starts with two debug lines as success and fail handlers.
    RawHttpInterceptor(HttpClient* owner, HttpHelper* helper);

    void onSuccess(const QString& body) override;
    void onFail(const QString& text, int code) override;
};

} // namespace HttpRequest
