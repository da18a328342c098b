#pragma once

// What the dispatcher tests share: a private application folder, a device as
// discovery leaves it (hardware, product, identification, settings record),
// a main window whose typing slots reach the recording input fake, a speech
// engine that answers from a script in the test's thread, and the recording
// web view the statistics go to.

#include "../asrengine/AsrTestUtil.h"
#include "LogCollector.h"

#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceLogic.h"
#include "device/Product.h"
#include "form/IMainWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace DispatcherTest {

using TestSupport::installLogCollector;
using TestSupport::takeLog;

// A private application folder whose settings Configurations has read, with
// the folder of the settings records.
class AppFolder : public AsrTest::AppFolder
{
public:
    explicit AppFolder(const QVariantMap& values = QVariantMap()) : AsrTest::AppFolder(values)
    {
        makeDir("/config/setting");
    }
};

// Catches the addresses and paths the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList urls;

public slots:
    void open(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }
};

// A main window without pages: the base's typing slots, nothing else.
class TypingWindow : public IMainWindow
{
    Q_OBJECT

public slots:
    void addDevice(DeviceContext*) override {}
    void removeDevice(DeviceContext*) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}

protected:
    void showNoDevicePage() override {}
    void removeNoDevicePage() override {}
};

// An engine that reports what the test pushes, and on stop the results
// scripted for the end of speech, at once and in the caller's thread.
class ScriptedEngine : public IAsrEngine
{
    Q_OBJECT

public:
    explicit ScriptedEngine(Engines::EngineType type = Engines::AIUI)
        : IAsrEngine(type, QString(), QString(), QString(), QString())
    {}

    void init() override {}
    void start() override { ++starts; }
    void stop() override
    {
        ++stops;
        const QList<AsrResult> results = std::exchange(atStop, {});
        for (AsrResult r : results)
            deliver(r);
    }
    void clean() override {}
    void sendData(const QByteArray& audio) override { received += audio.size(); }
    QString getContent() override { return QString(); }
    void OnTextMessageReceived(const QString&) override {}
    QString engineName() override { return QStringLiteral("scripted"); }

    void push(AsrResult result) { deliver(result); }

    int starts = 0;
    int stops = 0;
    qint64 received = 0;
    QList<AsrResult> atStop;
};

inline AsrResult partial(const QString& text)
{
    AsrResult r;
    r.text = text;
    return r;
}

inline AsrResult final(const QString& text, int isFinish = 0)
{
    AsrResult r;
    r.text = text;
    r.finishText = text;
    r.isCorrectFinish = true;
    r.isFinish = isFinish;
    return r;
}

// A device after identification and set-up; registered in deviceContexts
// under its key while it lives.
struct Device
{
    explicit Device(const QString& serial = QStringLiteral("SN-1"), int model = 12,
                    std::unique_ptr<BaseSetting> record = std::make_unique<MouseSetting>())
        : settings(std::move(record))
    {
        context.device = new DeviceHardwareInfo;
        context.device->setSerialNumber(serial);
        context.device->setModel(model);
        context.device->key = QStringLiteral("key-") + serial;
        context.product = &product;
        context.productInfo = &product.info;
        context.identification = &identification;
        context.settings = settings.get();
        settings->key = serial;
        settings->asr_languageAndAccent = QStringLiteral("main,mandarin");
        context.setDeviceType(DeviceContext::Mouse);
        deviceContexts.insert(context.device->key, &context);
    }
    ~Device()
    {
        deviceContexts.remove(context.device->key);
        if (currentDevice.get() == &context)
            currentDevice = nullptr;
    }

    Product product;
    Identification identification;
    std::unique_ptr<BaseSetting> settings;
    DeviceContext context;
};

// Registers the AIUI engine at url and the Mandarin language it serves:
// "main,mandarin" then finds it.
inline void registerAiui(const QString& url)
{
    Engines::instance()->addEngine("AIUI", "aiui-app", url, "aiui-key", QString(), Engines::AIUI, Engines::ASR);
    Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "aiui-app,AIUI");
}

// The engines the dispatcher makes from now on, kept for the test.
struct ScriptedEngines
{
    ScriptedEngines()
    {
        FunctionImpl::setEngineFactoryForTesting([this](Languages::LanguageSetting*, DeviceContext*) {
            auto* engine = new ScriptedEngine;
            if (prepare)
                prepare(engine);
            made << engine;
            return engine;
        });
    }
    ~ScriptedEngines() { FunctionImpl::setEngineFactoryForTesting({}); }
    ScriptedEngine* last() const { return made.isEmpty() ? nullptr : made.last().data(); }

    std::function<void(ScriptedEngine*)> prepare;
    QList<QPointer<ScriptedEngine>> made;
};

// A web view on the recording browser backend, set as the main one.
class RecordingView : public WebviewWidget
{
public:
    RecordingView() { mainWebView = this; }
    ~RecordingView() override { mainWebView = nullptr; }
    QStringList scripts() const { return FakeCefBackend::of(this)->scripts(); }
    int events(const QString& name) const
    {
        int n = 0;
        for (const QString& s : scripts())
            n += s.contains(QStringLiteral("sendStatEvent('%1'").arg(name)) ? 1 : 0;
        return n;
    }
};

// The input fake as the process's simulator while it lives.
struct InputScope
{
    InputScope() { setInputSimulator(&fake); }
    ~InputScope() { setInputSimulator(nullptr); }
    FakeInputSimulator fake;

    QString typed() const
    {
        QString text;
        for (const auto& input : fake.inputs()) {
            if (input.kind == FakeInputSimulator::Input::Text)
                text += input.text;
            else if (input.kind == FakeInputSimulator::Input::Down && input.key == Qt::Key_Backspace)
                text.chop(1);
        }
        return text;
    }
};

} // namespace DispatcherTest
