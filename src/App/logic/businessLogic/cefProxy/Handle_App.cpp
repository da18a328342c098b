/*
 * Connects route names to the functions in AppRoutes and registers them all as queries. The work
 * is done by a constructor, so building one object is enough to make the routes known. Small
 * lambdas give the two kinds of route body, with and without parameters, the one shape the
 * registry stores. The JSON helpers at the end produce the text that route bodies put into
 * CefResult's data.
 */
#include "logic/businessLogic/cefProxy/Handle_App.h"

#include "logic/businessLogic/cefProxy/AppRoutes.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Nothing refers to this object; it exists for what its constructor does, and without it none of
// these routes would be registered.
const Handle_App handleApp;

} // namespace

Handle_App::Handle_App() : QObject(nullptr)
{
    using namespace AppRoutes;
    using Plain = CefResult (*)();
    using WithParams = CefResult (*)(Params*);
    IDistributor* routes = IDistributor::instance();
    // The descriptions are Chinese text in narrow literals, so they must be read as UTF-8.
    const auto add = [routes](const char* name, const char* description, const RouteHandler& handler) {
        routes->registerRoute(QString::fromUtf8(name), QString::fromUtf8(description), handler,
                              RouteKind::Query);
    };
    // The function pointer is captured by value because the handlers are called long after this
    // constructor has returned. The argument list belongs to method calls and is ignored.
    const auto plain = [](Plain body) { return [body](QList<QVariant>*, Params*) { return body(); }; };
    const auto withParams = [](WithParams body) {
        return [body](QList<QVariant>*, Params* params) { return body(params); };
    };

    add("apiList", "获取所有的Method和Query的清单", plain(&apiList));
    add("app/langList", "获取语言列表", withParams(&langList));
    add("app/baiduOcrList", "获取百度ORC列表", plain(&baiduOcrList));
    add("app/baiduOcrChanged", "获取百度ORC列表", withParams(&baiduOcrChanged));
    add("app/searchEngineList", "搜索引擎列表", plain(&searchEngineList));
    add("app/mkeySearchEngineList", "m键搜索引擎列表", plain(&mkeySearchEngineList));
    add("app/proxyList", "代理服务器列表", plain(&proxyList));
    add("app/outputMode", "输出模式", plain(&outputMode));
    add("app/appSetting", "软件设置", plain(&appSetting));
    add("app/setAppSetting", "设置软件设置", withParams(&setAppSetting));
    add("app/qrCode", "获取二维码", plain(&qrCode));
    add("app/sendEmail", "发送邮件", withParams(&sendEmail));
    add("app/lightSetting", "灯光设置", plain(&lightSetting));
    add("app/setLightSetting", "设置灯光", withParams(&setLightSetting));
    add("app/fingerSwingSetting", "获取单指滑动", plain(&fingerSwingSetting));
    add("app/setFingerSwingSetting", "设置单指滑动", withParams(&setFingerSwingSetting));
    add("app/subtitleSetting", "字幕设置", plain(&subtitleSetting));
    add("app/lightPenSetting", "灯光设置", plain(&lightPenSetting));
}

namespace AppRoutes {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace AppRoutes
