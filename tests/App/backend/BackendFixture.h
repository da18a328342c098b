/*
 * Gives each test its own INI settings file, ready-made device records and ways to wait for and
 * record asynchronous answers. Settings pass through short-lived QSettings objects, so code under
 * test finds them in the file. Device builders return heap objects whose context points back into
 * the same object. Waiting runs the event loop, which lets a reply arrive while the test function
 * is still on the stack.
 */
#pragma once

// What the backend client tests share: a private application folder with a
// settings file, the loopback server playing the backend, and devices as
// discovery leaves them.

#include "AppDirScope.h"
#include "LoopbackHttpServer.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/Product.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "orm/http/HttpClient.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QVariantMap>

#include <memory>

namespace BackendTest {

class AppFolder : public TestSupport::AppDirScope
{
public:
    AppFolder() { makeDir("/config"); }

    QString settingsFile() const { return filePath("/config/quillet.ini"); }
    void writeSettings(const QVariantMap& values) const
    {
        // The destructor of this local object writes the values out, so they are in the file when
        // the function returns. Keys absent from the map keep their old values.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    void removeSetting(const QString& key) const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.remove(key);
    }
};

// A device after identification: its hardware record and the matched entry.
struct TestDevice
{
    // The context holds a pointer to this member, so a TestDevice must not be copied or moved, and
    // has to outlive every request that uses its context.
    Identification identification;
    DeviceContext context;

    static std::unique_ptr<TestDevice> hid(const QString& serial, int vid, int pid, int model,
                                           const QString& product)
    {
        auto device = std::make_unique<TestDevice>();
        auto* hardware = new DeviceHardwareInfo;
        hardware->vendorId = vid;
        hardware->productId = pid;
        hardware->product = product;
        hardware->setSerialNumber(serial);
        hardware->setModel(model);
        device->identification.vid = vid;
        device->identification.pid = pid;
        device->context.device = hardware;
        device->context.identification = &device->identification;
        return device;
    }
    static std::unique_ptr<TestDevice> ble(const QString& serial, const QString& uuid, const QString& address,
                                           int model, const QString& name)
    {
        auto device = std::make_unique<TestDevice>();
        auto* hardware = new DeviceHardwareInfo;
        hardware->product = name;
        hardware->address = address;
        hardware->setSerialNumber(serial);
        hardware->setModel(model);
        device->identification.uuid = uuid;
        device->context.device = hardware;
        device->context.identification = &device->identification;
        return device;
    }
};

// What a login callback heard, call by call.
struct Heard
{
    QList<QPair<QString, int>> calls;
    ILoginBL::ResultCallback callback()
    {
        // The lambda keeps this pointer, so the Heard object must live until the last callback has
        // come.
        return [this](const QString& message, int code) { calls.append({message, code}); };
    }
};

// Waits until the request's interceptor is gone: its reply was handled.
inline bool finished(HttpRequest::IHttpInterceptor* interceptor, int timeoutMs = 10000)
{
    // QPointer turns null when the object is destroyed. A null argument therefore counts as
    // finished at once, and callers have to check for it themselves.
    QPointer<HttpRequest::IHttpInterceptor> guard(interceptor);
    for (int waited = 0; !guard.isNull() && waited < timeoutMs; waited += 10)
        QTest::qWait(10);
    return guard.isNull();
}

} // namespace BackendTest
