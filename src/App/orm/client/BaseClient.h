#pragma once

#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QString>

// Base of the backend API clients: the base URL that request paths follow and
// whether requests carry the user's bearer token. Interceptors made here are
// registered on the request's client and belong to the request.
class BaseClient
{
public:
    BaseClient();
    virtual ~BaseClient() = default;

    HttpRequest::DefaultHttpInterceptor* defaultInterceptor(HttpClient& client);
    HttpRequest::RawHttpInterceptor* rawInterceptor(HttpClient& client);

    // The first API version's root: "http://<host>/api/", the host from the
    // setting "/Setting/MainApiServer" (a build default when absent).
    static QString firstApiBaseUrl();

    QString baseUrl;
    // 1: every interceptor made here first adds "Authorization: bearer <token>".
    int withToken = 0;

private:
    void addToken(HttpClient& client);
};
