#pragma once

// The route bodies of Handle_App, one file per page area.

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QMap>
#include <QString>
#include <QVariant>

class QJsonArray;
class QJsonObject;

namespace AppRoutes {

using Params = QMap<QString, QVariant>;

QString compact(const QJsonObject& object);
QString compact(const QJsonArray& array);
// No map or an empty one.
inline bool isEmpty(const Params* params)
{
    return !params || params->isEmpty();
}

// Settings (Handle_App_settings.cpp).
CefResult appSetting();
CefResult setAppSetting(Params* params);
CefResult outputMode();

// Lists (Handle_App_lists.cpp).
CefResult apiList();
CefResult langList(Params* params);
CefResult baiduOcrList();
CefResult baiduOcrChanged(Params* params);
CefResult searchEngineList();
CefResult mkeySearchEngineList();
CefResult proxyList();
CefResult qrCode();

// Presenter choices and the device's settings (Handle_App_presenter.cpp).
CefResult lightSetting();
CefResult setLightSetting(Params* params);
CefResult fingerSwingSetting();
CefResult setFingerSwingSetting(Params* params);
CefResult subtitleSetting();
CefResult lightPenSetting();

// Feedback mail (Handle_App_mail.cpp).
CefResult sendEmail(Params* params);

} // namespace AppRoutes
