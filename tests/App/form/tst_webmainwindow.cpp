// The web main window over scripted HID devices: page addresses, the tabs a
// device gets (catalogue order, saved tab list, zoom), its dispatcher, one
// device at a time with the displaced one parked, the orderly release of a
// removed device, the catalogue reload, the screenshot shortcut, the AI tab
// and what a loaded page receives.
#include "../monitor/MonitorFixture.h"
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceFactories.h"
#include "device/mouse/MouseDevice.h"
#include "form/WebMainWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/control/Toast.h"
#include "qui/control/ZTabBar.h"
#include "systems/KeyboardHook.h"
#include "util/UpgradeHelper.h"

#include <QAudioDeviceInfo>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUrl>

#include <memory>
#include <thread>

using namespace MonitorTest;
using TestSupport::LoopbackHidBackend;
using TestSupport::ScriptedHidDevice;

namespace {

// A mouse logic whose settings record is a mouse's.
class TabLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;
    // createDevice() relies on this type: only when the record is a MouseSetting does its
    // dynamic_cast succeed and the saved tab list reach the device.
    BaseSetting* createSetting() override { return new MouseSetting(); }
};

// Two lists are at work. addProduct() fills catalogue, the test's own definition, and init()
// copies it into products. init() appends, so calling it again without emptying products first
// would leave each product in there twice.
class TabFactory : public IDeviceFactory
{
public:
    QString name() override { return QStringLiteral("Test Tab Factory"); }
    // Runs for each context made for a device, and reads savedTabs at that moment. A test must
    // therefore set savedTabs before it calls plug(); a later change does not reach the record of
    // a device already shown.
    void createDevice(DeviceContext* context) override
    {
        context->factory = this;
        context->setDeviceType(DeviceContext::Mouse);
        // The partner product's logic is the voice mouse's own.
        if (context->productInfo && context->productInfo->device == QLatin1String("partner"))
            DeviceSetup::attachLogic(context, new MouseDevice(context));
        else
            DeviceSetup::attachLogic(context, new TabLogic(context));
        // The cast gives null for a missing record or one of another type, and the saved list is
        // then left out.
        if (auto* mouse = dynamic_cast<MouseSetting*>(context->settings))
            mouse->mTab_info = savedTabs;
    }
    // The vendor number and the model here must be the ones later given to device(), as both end
    // up in the identification. For example 0x1111 and 7 make a scripted device the "vmouse"
    // product.
    void addProduct(const QString& device, const QString& displayName, int vid, int model,
                    const QVector<TabInfo>& tabs)
    {
        Product product;
        product.info.device = device;
        product.info.displayName = displayName;
        product.info.tabs = tabs;
        product.identifications = {hidEntry(vid, 0x0001, 0xFF00, model)};
        catalogue.append(product);
    }
    // The catalogue "loaded" (also after a reload).
    void init() override
    {
        for (const Product& product : catalogue)
            products.push_back(product);
    }
    QVector<Product> catalogue;
    // The JSON text of a user's saved tabs, with "tabModel" and "tabArr". Empty means that nothing
    // was saved; init() of the test class clears it before each case.
    QString savedTabs;
    ~TabFactory() = default;
};

// Fills the fields most cases need. Others, such as encryptParam, are set on the returned value.
TabInfo tab(const QString& name, const QString& id, const QString& url, bool hidden = false,
            const QString& action = QString())
{
    TabInfo t;
    t.tabName = name;
    t.tabId = id;
    t.url = url;
    t.hidden = hidden;
    t.action = action;
    return t;
}

// The path also serves as the serial number, so two devices on different paths differ in both, and
// the signed AI address has a serial number to carry. The one scripted report is the reply that
// names the model.
ScriptedHidDevice device(const QByteArray& path, int vid, int model)
{
    ScriptedHidDevice d;
    d.entry = hidInterface(path, vid, 0x0001);
    d.entry.serialNumber = QString::fromLatin1(path);
    d.reports = {reply(model)};
    return d;
}

// Takes the place of the browser. QDesktopServices calls its handler by slot name with a QUrl,
// which is why this is a QObject with a public slot.
class ShortcutRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

// The product catalogue is built once in initTestCase(), while each case gets its own application
// folder, HID backend and window from init(). The current device, the contexts, the listeners and
// the parked devices are global, so cleanup() has to empty them or they would leak into the next
// case. Most cases plug in a scripted device and then compare the tabs, the fake browser behind
// each tab and the device's context.
class TestWebMainWindow : public QObject
{
    Q_OBJECT

private:
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->tabBar()->count(); ++i)
            texts << window->tabBar()->tabText(i);
        return texts;
    }
    // The index is the position among the tabs now shown, hidden descriptors not counted. It
    // refers to another page once a device was added or removed.
    FakeCefBackend* fakeAt(int index) const
    {
        return FakeCefBackend::of(qobject_cast<QCefView*>(window->tabWidget()->widget(index)));
    }
    // Plugs the device in, scans, and runs the event loop until the window's current device is
    // this one. The key is compared because another device may still be current, as when one
    // displaces another. A timeout ends the whole run through qFatal(), since the QVERIFY macros
    // return without a value and cannot be used in a function that returns a pointer.
    DeviceContext* plug(const ScriptedHidDevice& d)
    {
        backend->addDevice(d);
        HidMonitor::instance()->scan();
        const QString key = keyOf(d.entry);
        const bool shown = QTest::qWaitFor(
            [&key] {
                return currentDevice.get() && currentDevice.get()->device &&
                       currentDevice.get()->device->key == key;
            },
            5000);
        if (!shown)
            qFatal("the device was not shown: %s", qPrintable(key));
        return currentDevice.get();
    }
    // Values that are read while a device is added, such as the zoom levels, must be written
    // before plug().
    void writeIni(const QString& key, const QVariant& value)
    {
        {
            // The inner scope destroys the QSettings, which writes the value to the file, before
            // load() reads that file again.
            QSettings ini(Configurations::filePath(), QSettings::IniFormat);
            ini.setValue(key, value);
        }
        Configurations::instance().load();
    }

    std::unique_ptr<TestSupport::AppDirScope> appDir;
    std::unique_ptr<LoopbackHidBackend> backend;
    std::unique_ptr<WebMainWindow> window;
    TabFactory factory;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        registerDeviceMetaTypes();
        // The third page is hidden, so the descriptors and the tabs are numbered differently:
        // "Docs" is descriptor 3 but tab 2. The first tab shows the product's display name, "Voice
        // Mouse", and not the name given here.
        factory.addProduct("vmouse", "Voice Mouse", 0x1111, 7,
                           {tab("设备", "device", "index.html"), tab("AI", "ai", "https://ai.example/chat"),
                            tab("Hidden", "", "./common/hidden.html", true),
                            tab("Docs", "docs", "./common/index.html#/service")});
        factory.addProduct("pointer", "Pointer", 0x2222, 9, {tab("Pointer", "device", "index.html")});
        factory.addProduct("notabs", "Bare", 0x3333, 11, {});
        TabInfo partnerAi = tab("AI", "ai", "https://pexo.example/ai");
        partnerAi.encryptParam = "Pexo";
        factory.addProduct("partner", "Partner Mouse", 0x4444, 21, {tab("设备", "device", "index.html"), partnerAi});
        // Done once for all cases. A case that changes an entry of products must put it back, or
        // the later cases see the change.
        factory.init();
    }
    // The new application folder comes first, then the configuration is loaded and the backend
    // installed, and only then is the window made, so that it starts on this case's state.
    void init()
    {
        appDir = std::make_unique<TestSupport::AppDirScope>();
        appDir->makeDir("/assets/html/vmouse");
        appDir->makeDir("/config");
        Configurations::instance().load();
        backend = std::make_unique<LoopbackHidBackend>();
        setHidBackend(backend.get());
        factory.savedTabs.clear();
        window = std::make_unique<WebMainWindow>();
        // The unique_ptr owns the window. If closing also deleted it, cleanup() would delete it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        AppHelper::instance()->setMainWidget(window.get());
        // Drops what the setup logged, so that a case counts only lines of its own.
        TestSupport::takeLog();
    }
    // The shown device is removed while its window and backend still exist. The window goes before
    // the backend, and the application folder goes last.
    void cleanup()
    {
        if (DeviceContext* shown = currentDevice.get())
            window->removeDevice(shown);
        // Parking outlives the window, and the cases reuse the same device paths: a "/dev/hidraw1"
        // left parked by one case would not be shown in the next.
        unparkAbsentDevices({});
        window.reset();
        forgetDevices();
        setHidBackend(nullptr);
        backend.reset();
        currentDevice = nullptr;
        QCoreApplication::sendPostedEvents();
        // The plain call above leaves deleteLater() requests made at this loop level waiting; they
        // are delivered only when asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The devices are gone: their records go too, each test starts with none.
        DeviceConfigHelper::instance()->resetForTesting();
        appDir.reset();
    }

    // The application folder is new for each row, so the expected address holds $ROOT in its place
    // and pageUrl() puts the real one in. "server" chooses between a file address and the local
    // web server, "withDevice" between the vmouse product and no device at all.
    void pageUrl_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no-device page") << false << false << "./common/index.html#/noDevice"
                                        << "file://$ROOT/common/index.html#/noDevice";
        QTest::newRow("product page") << false << true << "index.html"
                                      << "file://$ROOT/vmouse/index.html";
        // The product folder goes in front of the path, and the query and the fragment behind it
        // stay as they are.
        QTest::newRow("product query") << false << true << "index.html?a=1#/device"
                                       << "file://$ROOT/vmouse/index.html?a=1#/device";
        QTest::newRow("no product folder") << false << false << "index.html"
                                           << "file://$ROOT/index.html";
        QTest::newRow("https stays") << false << true << "https://ai.example/chat"
                                     << "https://ai.example/chat";
        // The scheme is recognised in capitals too, and a complete address is left alone even with
        // the web server on.
        QTest::newRow("HTTP stays") << true << false << "HTTP://ai.example/x"
                                    << "HTTP://ai.example/x";
        // Here "http" only begins a folder name, so the path is still joined to the root, without
        // its "./".
        QTest::newRow("http inside a path") << false << false << "./httpdocs/index.html"
                                            << "file://$ROOT/httpdocs/index.html";
        QTest::newRow("served menu page") << true << false << "./common/index.html#/settings"
                                          << "http://localhost:6001/common/index.html#/settings";
        QTest::newRow("served product") << true << true << "index.html"
                                        << "http://localhost:6001/vmouse/index.html";
        // Without a device the served page comes from common/, whereas the file row "no product
        // folder" stays directly under the root.
        QTest::newRow("served fallback") << true << false << "index.html"
                                         << "http://localhost:6001/common/index.html";
    }
    void pageUrl()
    {
        QFETCH(bool, server);
        QFETCH(bool, withDevice);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Both the file folder and the served folder of the product exist in every row, so the
        // setting alone decides which address is expected.
        appDir->makeDir("/InnerWebServer/html/vmouse");
        writeIni("/Setting/UseWebServer", server);
        DeviceContext context;
        ProductInfo info;
        info.device = "vmouse";
        context.productInfo = &info;
        // Encoded in full, as the address under test is, so that a temporary folder with unusual
        // characters still compares equal.
        const QString root =
            QUrl::fromLocalFile(appDir->path() + "/assets/html").toString(QUrl::FullyEncoded);
        expected.replace("file://$ROOT", root);
        QCOMPARE(WebMainWindow::pageUrl(withDevice ? &context : nullptr, path), expected);
    }

    // An application folder with a space and a "#" gives a file address that
    // reads back as that folder.
    void pageUrlOfAnOddFolder()
    {
        // Left unencoded, the "#" would end the path at "/my app" and turn the rest of the folder
        // name into the fragment.
        const QString odd = appDir->makeDir("/my app#1");
        AppHelper::setAppDirForTesting(odd);
        const QUrl url(WebMainWindow::pageUrl(nullptr, "./common/index.html#/noDevice"));
        QCOMPARE(url.toLocalFile(), odd + "/assets/html/common/index.html");
        QCOMPARE(url.fragment(), QString("/noDevice"));
        AppHelper::setAppDirForTesting(appDir->path());
    }

    void startsWithTheNoDevicePage()
    {
        QCOMPARE(tabTexts(), QStringList{"无设备"});
        QVERIFY(fakeAt(0)->navigations().last().endsWith("/assets/html/common/index.html#/noDevice"));
        // isHidden() asks about the bar itself. isVisible() would be false in any case here,
        // because the window was not shown.
        QVERIFY(window->packageBar()->isHidden());
        QCOMPARE(window->batteryTimer()->interval(), 300000);
    }

    // Catalogue order with the device tab first, hidden ones left out, the
    // saved list after them; the zoom levels restored; the dispatcher made
    // and wired to the logic.
    void addDeviceMakesItsTabs()
    {
        // The list is for model 7, as the device is. "Mine" is not in the catalogue but is marked
        // as edited, so it is kept; "Gone" is neither in the catalogue nor edited and is dropped.
        // "AI" is missing from the list and still gets its tab, ahead of the saved ones.
        factory.savedTabs = "{\"tabModel\": 7, \"tabArr\": ["
                            "{\"tabName\": \"Mine\", \"url\": \"https://mine.example\", \"edited\": true},"
                            "{\"tabName\": \"Docs\", \"url\": \"./common/index.html#/service\"},"
                            "{\"tabName\": \"Gone\", \"url\": \"./gone.html\"}]}";
        writeIni("BrowserSetting/ZoomLevel", "1,0.5,x,-1.5");
        DeviceContext* context = plug(device("/dev/hidraw1", 0x1111, 7));

        QCOMPARE(tabTexts(), (QStringList{"Voice Mouse", "AI", "Mine", "Docs"}));
        QCOMPARE(window->tabBar()->tabType(0), 1);
        QCOMPARE(window->tabBar()->tabContext(3), context);
        QCOMPARE(window->tabWidget()->currentIndex(), 0);
        // The catalogue says only "index.html"; the device tab's address gains the product folder
        // and the "#/device" route.
        QVERIFY(fakeAt(0)->navigations().first().endsWith("/assets/html/vmouse/index.html#/device"));
        QCOMPARE(fakeAt(1)->navigations().first(), QString("https://ai.example/chat"));
        QCOMPARE(mainWebView.get(), qobject_cast<WebviewWidget*>(window->tabWidget()->widget(0)));
        // Four parts for the four product pages and the no-device page: no zoom.
        QCOMPARE(qobject_cast<CefViewWidget*>(window->tabWidget()->widget(1))->zoomLevel(), 0.0);

        QVERIFY(context->functionImpl);
        // Emitted on the window's own thread, so the dispatcher has run when the call returns and
        // the checks need no waiting.
        emit context->logic->invokeFunction(ActionType_VoiceTyping, FunctionFlag_On, "from the device");
        QCOMPARE(context->actionType, int(ActionType_VoiceTyping));
        QCOMPARE(context->actionMsg, QString("from the device"));
        // The dispatcher ran it: this device has no speech language configured.
        QCOMPARE(Toast::instance()->dialog()->text(), QString("识别模块创建失败，请检查语言是否设置正确!"));
    }

    void zoomLevelsRestoredWhenTheyFit()
    {
        // Four pages of the product and the no-device page still present.
        // Three pages of the product and the no-device page still present; a
        // part that is no number leaves its page alone.
        writeIni("BrowserSetting/ZoomLevel", "1,x,0.5,2");
        plug(device("/dev/hidraw1", 0x1111, 7));
        auto zoom = [this](int i) {
            return qobject_cast<CefViewWidget*>(window->tabWidget()->widget(i))->zoomLevel();
        };
        // The no-device page is gone by now, and with it the fourth part, 2.
        QCOMPARE(window->tabWidget()->count(), 3);
        QCOMPARE(zoom(0), 1.0);
        QCOMPARE(zoom(1), 0.0);
        QCOMPARE(zoom(2), 0.5);
        // Written back a little later, hence the wait. The new list has one part for each
        // remaining page, and the page whose part was no number is saved with its actual level, 0.
        QTRY_COMPARE(Configurations::instance().value("BrowserSetting/ZoomLevel").toString(),
                     QString("1,0,0.5"));
    }

    void savedListOfAnotherModelIsIgnored()
    {
        // Model 8 against the device's 7: the whole list is ignored, even an edited tab, and the
        // catalogue's visible tabs remain in their order.
        factory.savedTabs =
            "{\"tabModel\": 8, \"tabArr\": [{\"tabName\": \"Mine\", \"url\": \"x\", \"edited\": true}]}";
        plug(device("/dev/hidraw1", 0x1111, 7));
        QCOMPARE(tabTexts(), (QStringList{"Voice Mouse", "AI", "Docs"}));
    }

    // The removed device is released in order: pages inactive and gone, its
    // dispatcher stopped and deleted, a request queued before the removal
    // reaching nothing, the context deleted after the queued events.
    void removeDeviceReleasesEverything()
    {
        DeviceContext* context = plug(device("/dev/hidraw1", 0x1111, 7));
        // QPointers turn null once their objects are deleted, which lets the end of this test
        // watch the release without touching freed memory.
        QPointer<FunctionImpl> functions = context->functionImpl;
        QPointer<IDeviceLogic> logic = context->logic;
        QPointer<CefViewWidget> page = qobject_cast<CefViewWidget*>(window->tabWidget()->widget(0));
        // From the listener's side: queued, still waiting when the device goes.
        std::thread([context] {
            emit context->logic->invokeFunction(ActionType_VoiceTyping, FunctionFlag_On, "late");
        }).join();

        window->removeDevice(context);
        window->removeDevice(context); // its listener's own report, later
        QVERIFY(!currentDevice.get());
        QCOMPARE(tabTexts(), QStringList{"无设备"});
        // The page is already inactive but not yet deleted, so it can still be asked. The
        // deletions come when the QTRY checks below run the event loop.
        QVERIFY(!page->isActive());
        QVERIFY(deviceContexts.isEmpty());
        QVERIFY(!listenerRegistry.contains(keyOf(hidInterface("/dev/hidraw1", 0x1111, 0x0001))));
        QCOMPARE(Toast::instance()->dialog()->text(), QString("设备拔出或无法连接! "));
        QTRY_VERIFY(functions.isNull());
        QTRY_VERIFY(logic.isNull());
        QTRY_VERIFY(page.isNull());
    }

    // The newest device wins; the one it displaced stays out while it is
    // plugged in, and comes back once it was unplugged and plugged again.
    void displacedDeviceIsParked()
    {
        DeviceContext* first = plug(device("/dev/hidraw1", 0x1111, 7));
        // Copied now, because the displaced device's context must not be used once the second
        // device is shown.
        const QString firstKey = first->device->key;
        TestSupport::takeLog();
        DeviceContext* second = plug(device("/dev/hidraw2", 0x2222, 9));
        const QStringList log = TestSupport::takeLog();
        QVERIFY(TestSupport::countLines(log, "start timer: 2000") >= 1);
        // The new device's dispatcher opens the microphone: without one its
        // warning follows the announcement.
        QCOMPARE(Toast::instance()->dialog()->text(),
                 QAudioDeviceInfo::defaultInputDevice().isNull() ? QString("获取麦克风失败, 请检查麦克风是否连入!")
                                                                 : QString("Pointer设备接入! "));
        QCOMPARE(tabTexts(), QStringList{"Pointer"});
        QVERIFY(isDeviceParked(firstKey));

        HidMonitor::instance()->scan();
        // That something does not happen cannot be waited for, so the first device gets 300 ms in
        // which it could wrongly come back.
        QTest::qWait(300);
        QCOMPARE(currentDevice.get(), second);
        QVERIFY(!listenerRegistry.contains(firstKey));

        // Removing it from the backend is noticed only at the next scan, and that scan ends the
        // parking.
        backend->removeDevice("/dev/hidraw1");
        HidMonitor::instance()->scan();
        QVERIFY(!isDeviceParked(firstKey));
        plug(device("/dev/hidraw1", 0x1111, 7));
        QCOMPARE(tabTexts().first(), QString("Voice Mouse"));
    }

    // plug() succeeds, so the device does become the current one, yet it gets no dispatcher and
    // the no-device page stays.
    void productWithoutTabsShowsNothing()
    {
        DeviceContext* context = plug(device("/dev/hidraw3", 0x3333, 11));
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "设备没有设置Tab Url") >= 1);
        QVERIFY(!context->functionImpl);
        QCOMPARE(tabTexts(), QStringList{"无设备"});
        QCOMPARE(window->showFirmwareUpgrade(1), -1);
    }

    void catalogueReloadRemovesEveryContext()
    {
        plug(device("/dev/hidraw1", 0x1111, 7));
        // A second identified device that the window does not show.
        auto* other = new DeviceContext;
        other->device = new DeviceHardwareInfo(hidInterface("/dev/other", 0x2222, 1));
        // Entered by hand, this context has no factory, logic or dispatcher; the reload must cope
        // with one that was never shown.
        deviceContexts.insert(other->device->key, other);
        window->reloadDeviceConfig();
        QVERIFY(deviceContexts.isEmpty());
        QCOMPARE(tabTexts().first(), QString("无设备"));
        QCoreApplication::sendPostedEvents();
    }

    // Key-down only: neither the repeats of a held chord nor its key-up.
    void screenshotShortcutOnKeyDown()
    {
        DeviceContext* context = plug(device("/dev/hidraw1", 0x1111, 7));
        context->settings->snapshot_shortcut = "Ctrl+Q";
        int shots = 0;
        // Clears the action before each message, so an action left by an earlier press is not
        // counted again.
        auto press = [&](int message) {
            context->actionType = 0;
            window->handleSystemShortcut(message, 'Q', Qt::ControlModifier);
            shots += context->actionType == ActionType_ScreenshotTranslation;
        };
        press(KeyboardHook::WmKeyDown);
        QCOMPARE(context->actionMsg, QString("Start Snapshot Translation"));
        press(KeyboardHook::WmKeyDown); // auto-repeat
        press(KeyboardHook::WmKeyUp);
        QCOMPARE(shots, 1);
        // The key-up before it ended the held chord, so this press counts anew. Over the five
        // messages down, down, up, down the count goes 1, 1, 1, 2.
        press(KeyboardHook::WmKeyDown);
        QCOMPARE(shots, 2);
        context->actionType = 0;
        QVERIFY(!window->handleSystemShortcut(KeyboardHook::WmKeyDown, 'W', Qt::ControlModifier));
    }

    void aiViewAndAiPages()
    {
        plug(device("/dev/hidraw1", 0x1111, 7));
        window->changeToAiView("https://ai.example/other");
        QCOMPARE(window->tabWidget()->currentIndex(), 1);
        QCOMPARE(fakeAt(1)->navigations().last(), QString("https://ai.example/other"));
        // The tab of the address, whatever hidden descriptors come before it.
        window->switchAIPage("./common/index.html#/service");
        QCOMPARE(window->tabWidget()->currentIndex(), 2);
        // A hidden page has no tab to switch to, so the current one stays.
        window->switchAIPage("./common/hidden.html");
        QCOMPARE(window->tabWidget()->currentIndex(), 2);
        // With a page other than the device tab current it stays there.
        window->changeToAiView();
        QCOMPARE(window->tabWidget()->currentIndex(), 2);
    }

    // A partner mouse's AI tab opens its portal with the signed device query.
    void partnerAiTabIsSigned()
    {
        {
            // The scope ends before plug(), so the key is in the file by the time the AI address
            // is made.
            QSettings ini(Configurations::filePath(), QSettings::IniFormat);
            ini.setValue("/Partner/PexoKey", "dummy-pexo-key-22chars");
        }
        DeviceContext* context = plug(device("/dev/hidraw4", 0x4444, 21));
        const QString address = fakeAt(1)->navigations().first();
        QVERIFY2(address.startsWith("https://pexo.example/ai?data="), qPrintable(address));
        // The address has the form "?data=" with the Base64 text of the query, then "&cc=" with
        // the checksum; data is what lies between the two.
        const int cc = address.indexOf("&cc=");
        const QString data = address.mid(int(strlen("https://pexo.example/ai?data=")),
                                         cc - int(strlen("https://pexo.example/ai?data=")));
        const QString query = QString::fromUtf8(QByteArray::fromBase64(data.toLatin1()));
        QVERIFY(!context->device->serialNumber().isEmpty());
        // The value of pcid is not fixed here, so the query is checked only up to it and again at
        // its end.
        QVERIFY2(query.startsWith("channel_id=01&device_id=" + context->device->serialNumber() + "&model=21&pcid="),
                 qPrintable(query));
        QVERIFY(query.endsWith("&action=click"));
        // The checksum is the MD5 in hex of the Base64 text, not of the decoded query, followed
        // directly by the key. The 4 skips "&cc=".
        QCOMPARE(address.mid(cc + 4),
                 QString::fromLatin1(QCryptographicHash::hash((data + "dummy-pexo-key-22chars").toLatin1(),
                                                              QCryptographicHash::Md5)
                                         .toHex()));
    }

    void loadedPagesGetLanguageAndVendorScripts()
    {
        writeIni("/Setting/SpeechVendorDomain", "vendor.example");
        plug(device("/dev/hidraw1", 0x1111, 7));
        FakeCefBackend* ai = fakeAt(1);
        // Scripts from earlier loads would spoil the count of exactly two below.
        ai->clearScripts();
        ai->setUrl("https://www.vendor.example/chat");
        ai->raiseLoadEnd();
        const QStringList scripts = ai->scripts();
        QVERIFY(scripts.join("\n").contains("setLang"));
        QVERIFY(scripts.join("\n").contains("layout_sign_in__aYcwQ"));
        QCOMPARE(scripts.filter("setInterval").size(), 2);

        // A page whose tab was removed gets nothing.
        auto* view = qobject_cast<CefViewWidget*>(window->tabWidget()->widget(0));
        // Stands for a removed tab: removeDevice() makes a page inactive before it is deleted, and
        // a load may still end in between.
        view->setActive(false);
        fakeAt(0)->clearScripts();
        fakeAt(0)->raiseLoadEnd();
        QVERIFY(fakeAt(0)->scripts().filter("setLang").isEmpty());
    }

    // 35 is the first level that counts as recovered. An unknown level of -1 lies below it and
    // warns, and so does a value that holds no status at all.
    void batteryLevels_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<bool>("warns");
        QTest::newRow("34 warns") << QVariant::fromValue(DeiveStatus{34, -1, 1}) << true;
        QTest::newRow("35 recovers") << QVariant::fromValue(DeiveStatus{35, -1, 1}) << false;
        QTest::newRow("unknown warns") << QVariant::fromValue(DeiveStatus{-1, -1, 1}) << true;
        QTest::newRow("not a status") << QVariant(QStringLiteral("x")) << true;
    }
    void batteryLevels()
    {
        QFETCH(QVariant, status);
        QFETCH(bool, warns);
        QSignalSpy warning(window.get(), &IMainWindow::lowBatteryWarning);
        QSignalSpy recovery(window.get(), &IMainWindow::lowBatteryRecovery);
        // The same value under another notification type must raise neither signal.
        window->deviceStatusChange(NotifyType_Model, QVariant(), status);
        QCOMPARE(warning.count() + recovery.count(), 0);
        window->deviceStatusChange(NotifyType_Status, QVariant(), status);
        QCOMPARE(warning.count(), warns ? 1 : 0);
        QCOMPARE(recovery.count(), warns ? 0 : 1);
    }

    void packageBarOnNewPackage()
    {
        // Shown first, since a child of a hidden window is never visible and the last check could
        // not succeed.
        window->show();
        QVERIFY(!window->packageBar()->isVisible());
        emit UpgradeHelper::instance()->newPackage();
        QVERIFY(window->packageBar()->isVisible());
    }

    void tabWithBrowserActionDoesNotSwitch()
    {
        ShortcutRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        // Changes products, not catalogue, and does so before plug(), so that the tabs are built
        // with the action. Entry 0 is the vmouse, its tab 1 the AI page.
        factory.products[0].info.tabs[1].action = "1";
        plug(device("/dev/hidraw1", 0x1111, 7));
        window->show();
        const QRect rect = window->tabBar()->tabRect(1);
        QMouseEvent press(QEvent::MouseButtonPress, rect.center(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window->tabBar(), &press);
        QCOMPARE(window->tabBar()->currentIndex(), 0);
        QCOMPARE(recorder.opened, QStringList{"https://ai.example/chat"});
        // The handler holds for the whole process, and the recorder ends with this case.
        QDesktopServices::unsetUrlHandler("https");
        factory.products[0].info.tabs[1].action.clear();
    }
};

CORVANE_TEST_GUI_MAIN(TestWebMainWindow)
#include "tst_webmainwindow.moc"
