// The web bridge as a page reaches it: a query text ("route?query") taken
// apart and run against the registered routes (the device routes with a
// connected voice mouse, whose settings the query's values change), and a
// method call whose arguments come as the page's JSON text.
//
// Input: the query text, then after a zero byte the method call's JSON
// arguments (its name is the query's route).
#include "FuzzDevice.h"
#include "FuzzSupport.h"

#include "config/Configurations.h"
#include "form/webview/LocalPages.h"
#include "form/webview/cef/QCefView.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RouteRequest.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

Fuzz::CurrentMouse* g_device = nullptr;

void checkParse(const QString& text, const RouteRequest& parsed)
{
    const QString body = text.startsWith(QLatin1Char('/')) ? text.mid(1) : text;
    FUZZ_CHECK(parsed.text == body);
    FUZZ_CHECK(!parsed.route.contains(QLatin1Char('?')));
    FUZZ_CHECK(body.startsWith(parsed.route));
    QSet<QString> keys;
    for (const auto& item : parsed.items) {
        keys.insert(item.first);
        FUZZ_CHECK(parsed.params.contains(item.first));
    }
    FUZZ_CHECK(keys.size() == parsed.params.size());
    // The last occurrence of a key gives its value.
    for (auto it = parsed.items.crbegin(); it != parsed.items.crend(); ++it) {
        if (keys.remove(it->first))
            FUZZ_CHECK(parsed.params.value(it->first).toString() == it->second);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::init();
    registerDeviceMetaTypes();
    Configurations::instance().load();
    static FakeInputSimulator simulator;
    setInputSimulator(&simulator);
    static Fuzz::CurrentMouse device;
    g_device = &device;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray queryBytes;
    QByteArray argumentBytes;
    Fuzz::split(Fuzz::bytes(data, size), &queryBytes, &argumentBytes);
    const QString request = QString::fromUtf8(queryBytes);
    const RouteRequest parsed = RouteRequest::parse(request);
    checkParse(request, parsed);

    g_device->freshSettings();
    QCefView view(QString(), nullptr);
    QObject::connect(&view, &QCefView::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy);
    QObject::connect(&view, &QCefView::invokeMethod, CefProxy::instance(), &CefProxy::onMethodProxy);
    FakeCefBackend* page = FakeCefBackend::of(&view);
    page->setUrl(LocalPages::hostUrl(QStringLiteral("device/index.html")));

    // Every query gets one answer; a route's answer is its result as JSON.
    FUZZ_CHECK(page->raiseQuery(request) != 0);
    FUZZ_CHECK(page->answers().size() == 1);
    const QCefQuery answer = page->answers().first();
    const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, parsed.route);
    const bool served = !parsed.isEmpty() && entry && entry->handler;
    FUZZ_CHECK(answer.result() == served);
    if (served) {
        QJsonParseError error{};
        const QJsonObject reply = QJsonDocument::fromJson(answer.response().toUtf8(), &error).object();
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
        FUZZ_CHECK(reply.value(QStringLiteral("request")).toString() == request);
        FUZZ_CHECK(reply.value(QStringLiteral("code")).isDouble());
        FUZZ_CHECK(reply.value(QStringLiteral("data")).isString());
    }

    page->raiseMethodJson(parsed.route, QString::fromUtf8(argumentBytes));
    QCoreApplication::processEvents();
    return 0;
}
