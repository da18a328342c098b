/*
 * Gives API clients their base URL, read from the settings at each default construction, and
 * attaches interceptors to a request's client, adding the authorization first when the client asks
 * for it.
 */
#include "orm/client/BaseClient.h"

#include "config/Configurations.h"
#include "util/AppHelper.h"

namespace {

// Deployment default of the first API version's host.
const char kDefaultMainApiServer[] = "api.pravik.com";

} // namespace

BaseClient::BaseClient() : baseUrl(firstApiBaseUrl()) {}

BaseClient::BaseClient(const QString& baseUrl, int withToken) : baseUrl(baseUrl), withToken(withToken) {}

QString BaseClient::firstApiBaseUrl()
{
    QString host = Configurations::instance().value(QStringLiteral("/Setting/MainApiServer")).toString();
    // An invalid value also becomes an empty string, so a missing setting and an empty one both
    // take the default.
    if (host.isEmpty())
        host = QString::fromLatin1(kDefaultMainApiServer);
    return AppHelper::apiBaseUrlOf(host);
}

void BaseClient::addToken(HttpClient& client)
{
    // Only the exact value 1 adds the header; any other number leaves the client as it is.
    if (withToken == 1)
        HttpHelper::instance()->setAuthorization(client);
}

HttpRequest::DefaultHttpInterceptor* BaseClient::defaultInterceptor(HttpClient& client)
{
    addToken(client);
    return HttpRequest::attachInterceptor<HttpRequest::DefaultHttpInterceptor>(client);
}

HttpRequest::RawHttpInterceptor* BaseClient::rawInterceptor(HttpClient& client)
{
    addToken(client);
    return HttpRequest::attachInterceptor<HttpRequest::RawHttpInterceptor>(client);
}
