#pragma once

#include "orm/client/BaseClient.h"

// The backend's client settings.
class ConfigClient : public BaseClient
{
public:
    static ConfigClient& instance();

    // GET AppHelper::apiBaseUrl() + "api-product/clientSetting/serveList", without
    // parameters and without the bearer token; the caller chains its handlers
    // on the raw interceptor at once.
    static HttpRequest::RawHttpInterceptor* requestServeList();

private:
    ConfigClient() = default;
};
