#pragma once

#include "orm/http/RawHttpInterceptor.h"

#include <QString>

// The configuration the backend keeps per product: the proxy and relay server
// list, the engine list, the region's language setting and the desktop project
// setting. Each sends one GET through the configuration requests' client
// record (CloudConfigHelper::configClient) to the current API base and returns
// its raw interceptor, on which the caller chains its handlers at once.
//
// A product is named in the query by vid, pid, uuid and type, then model: a
// BLE product by vid "0", pid "0", its uuid and type "1"; a HID product by
// "0x"-prefixed four-digit lower-case hex ids, an empty uuid and type "0".
class ConfigClient
{
public:
    // "api-product/clientSetting/serveList", no product.
    static HttpRequest::RawHttpInterceptor* requestServeList();
    // "api-product/aiSetting/engines".
    static HttpRequest::RawHttpInterceptor* requestEngines(const QString& uuid, int model);
    static HttpRequest::RawHttpInterceptor* requestEngines(int vid, int pid, int model);
    // "api-product/languageSetting/jsonForDeskTop".
    static HttpRequest::RawHttpInterceptor* requestLanguageSetting(const QString& uuid, int model);
    static HttpRequest::RawHttpInterceptor* requestLanguageSetting(int vid, int pid, int model);
    // "api-product/projectSetting/jsonForDeskTop".
    static HttpRequest::RawHttpInterceptor* requestProjectSetting(const QString& uuid, int model);
    static HttpRequest::RawHttpInterceptor* requestProjectSetting(int vid, int pid, int model);

    // The per-product request: format's "%1" replaced by the API base, the
    // product by uuid (byUuid) or by ids, then model.
    static HttpRequest::RawHttpInterceptor* buildSettingRequest(const QString& format, bool byUuid, int vid,
                                                                int pid, int model, const QString& uuid);
};
