#pragma once

#include "orm/http/RawHttpInterceptor.h"

#include <QString>

// The backend requests of the UI language packs: the application's own packs
// and the web pages' packs of a device model. Each sends one request through
// the language requests' client record (QUIHelper::languageClient) and returns
// its raw interceptor, on which the caller chains its handlers at once. URLs
// follow the current API base. A BLE product is named by its service uuid, a
// HID product by "0x"-prefixed lower-case hex vendor and product ids.
class LanguageClient
{
public:
    // The application identifier the requests carry as "appId".
    static const QString appId;

    // GET "api-product/applicationLanguage/mainAppIdLanguages".
    static HttpRequest::RawHttpInterceptor* requestAppLanguageList();
    // GET "api-product/internationalization/mainAppIdJson".
    static HttpRequest::RawHttpInterceptor* requestAppLanguage(const QString& languageCode);
    // POST "api-product/applicationLanguage/getLanguages".
    static HttpRequest::RawHttpInterceptor* requestLanguageList(const QString& uuid, int model);
    static HttpRequest::RawHttpInterceptor* requestLanguageList(int vid, int pid, int model);
    // POST "api-product/internationalization/internationalizationJson".
    static HttpRequest::RawHttpInterceptor* requestLanguage(const QString& uuid, int model,
                                                            const QString& languageCode);
    static HttpRequest::RawHttpInterceptor* requestLanguage(int vid, int pid, int model,
                                                            const QString& languageCode);
};
