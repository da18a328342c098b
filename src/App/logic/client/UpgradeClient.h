#pragma once

#include "orm/http/RawHttpInterceptor.h"

#include <QString>

// The backend's questions whether a newer package exists: of the desktop
// application and of a device product's web pages. Each sends one request
// through the upgrade queries' client record (UpgradeHelper::upgradeClient) to
// the current API base and returns its raw interceptor, on which the caller
// chains its handlers at once.
class UpgradeClient
{
public:
    // GET "api-product/versionManagement/mainAppId" with appId, appVersion,
    // platform "Windows" and packageType ("DesktopFull" or "DesktopUpgrade").
    static HttpRequest::RawHttpInterceptor* checkUpdate(const QString& appVersion,
                                                        const QString& packageType);
    // POST "api-product/versionManagement/getAppletPackages", JSON: vid and pid
    // as "0x"-prefixed lower-case hex without leading zeros, model a number,
    // appId, type "0".
    static HttpRequest::RawHttpInterceptor* checkH5Update(int vid, int pid, int model);
};
