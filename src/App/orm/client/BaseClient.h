#pragma once

#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QString>

class DeviceContext;

// Base of the backend API clients: the base URL that request paths follow and
// whether requests carry the user's bearer token. Interceptors made here are
// registered on the request's client and belong to the request.
class BaseClient
{
public:
    // The first API version's base, no token.
    BaseClient();
    BaseClient(const QString& baseUrl, int withToken);
    virtual ~BaseClient() = default;

    HttpRequest::DefaultHttpInterceptor* defaultInterceptor(HttpClient& client);
    HttpRequest::RawHttpInterceptor* rawInterceptor(HttpClient& client);

    // The first API version's root: "http://<host>/api/", the host from the
    // setting "/Setting/MainApiServer" (a build default when absent); a setting
    // with its own scheme ("https://host") keeps it.
    static QString firstApiBaseUrl();

    QString baseUrl;
    // 1: every interceptor made here first adds "Authorization: bearer <token>".
    int withToken = 0;
    // The device a client acts for (the current API client: the device of the
    // last device login); not owned, null when none.
    DeviceContext* deviceContext = nullptr;

private:
    void addToken(HttpClient& client);
};
