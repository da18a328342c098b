#pragma once

// A connected device for the route tests: a hand-built context with the real
// logic of its kind, a settings record from the store (saved to its file at
// every change) and a listener that records what is sent to the device.

#include "config/setting/BaseSetting.h"
#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "device/pointer/PointerDevice.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace BridgeTest {

class RecordingListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override {}
    void stopListening() override {}
    void write(const QByteArray& command) override { sent << QString::fromLatin1(command.toHex()); }
    void refresh() override { sent << QStringLiteral("refresh"); }
    void scale(int value) override { sent << QStringLiteral("scale %1").arg(value); }
    void edge(int value) override { sent << QStringLiteral("edge %1").arg(value); }
    void smooth(int value) override { sent << QStringLiteral("smooth %1").arg(value); }

    QStringList sent;
};

// Owns the context (and with it the logic, listener and hardware record);
// the current device while it lives.
class TestDevice
{
public:
    TestDevice(int kind, const QString& key, ProductInfo* product = nullptr)
    {
        context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        context->productInfo = product;
        if (kind == DeviceContext::Mouse)
            context->logic = new MouseDevice(context);
        else
            context->logic = new PointerDevice(context);
        context->setDeviceType(kind);
        listener = new RecordingListener(context);
        context->listener = listener;
        context->settings = DeviceConfigHelper::instance()->initDeviceSetting(key, context->logic);
        currentDevice = context;
    }
    ~TestDevice() { delete context; }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    MouseDevice* mouse() const { return qobject_cast<MouseDevice*>(context->logic); }
    BaseSetting* settings() const { return context->settings; }
    // The settings file as it is on disk now.
    QJsonObject savedSettings() const
    {
        QFile file(DeviceConfigHelper::settingFilePath(context->device->key));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    DeviceContext* context = nullptr;
    RecordingListener* listener = nullptr;
};

// The route's handler with these parameters, as a page query calls it.
inline CefResult callRoute(const QString& route, QMap<QString, QVariant> params = {})
{
    const RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, route);
    if (!entry)
        return CefResult(QStringLiteral("(not registered)"));
    return entry->handler(nullptr, &params);
}

inline QMap<QString, QVariant> paramsOf(const QStringList& pairs)
{
    QMap<QString, QVariant> params;
    for (const QString& pair : pairs)
        params.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return params;
}

inline QJsonObject objectOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace BridgeTest
