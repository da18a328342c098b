#include "logic/client/ConfigClient.h"

#include "util/AppHelper.h"

ConfigClient& ConfigClient::instance()
{
    static ConfigClient client;
    return client;
}

HttpRequest::RawHttpInterceptor* ConfigClient::requestServeList()
{
    HttpClient client(AppHelper::apiBaseUrl() + QStringLiteral("api-product/clientSetting/serveList"));
    HttpRequest::RawHttpInterceptor* interceptor = instance().rawInterceptor(client);
    client.get();
    return interceptor;
}
