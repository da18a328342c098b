// The operation routes through the route registry: the dialog routes with
// the desktop answered by the test, the record folder in the INI file, the
// status list without and with a mouse, the new device search over two
// loopback HID devices, the AI page list merge and store, and the firmware
// and update routes against a backend on 127.0.0.1.
#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LoopbackHttpServer.h"
#include "LogCollector.h"
#include "MonitorFixture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/setting/MouseSetting.h"
#include "form/dialog/ShortcutkeyDialog.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/ui/QUIHelper.h"
#include "systems/fake/FakeOsHelper.h"
#include "util/AppHelper.h"
#include "util/AppRestart.h"
#include "util/DesktopQuestions.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QDir>
#include <QJsonArray>
#include <QKeySequenceEdit>
#include <QSettings>
#include <QSignalSpy>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;
using TestSupport::takeLog;

namespace {

// The answer that the message box handler set in initTestCase gives to a prompt, so a route that
// asks something goes on without a user.
constexpr int kNo = 0x10000;

// Text that is not JSON, or is JSON of another kind such as an object, gives an empty array, so a
// bad reply shows up as a wrong size or wrong names rather than as a parse error.
QJsonArray arrayOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

// Leaves the remaining TabInfo fields at their defaults; name, address and the edited flag are
// what the merge cases vary.
TabInfo tab(const QString& name, const QString& url, bool edited = false)
{
    TabInfo t;
    t.tabName = name;
    t.url = url;
    t.edited = edited;
    return t;
}

// Writes a page with the ten keys that aiPageMerge also counts in the route's reply. Name, address
// and the edited flag come from the argument, the rest are fixed empty values.
QJsonObject tabJson(const TabInfo& t)
{
    QJsonObject o{{"tabName", t.tabName}, {"url", t.url}, {"appid", ""}, {"version", ""}, {"remark", ""},
                  {"tabId", ""}, {"encryptParam", ""}, {"hidden", false}, {"edited", t.edited}, {"action", ""}};
    return o;
}

// Keeps the array's order, so comparing the result checks the sequence of pages as well as their
// presence. An entry without a name would add an empty string.
QStringList namesOf(const QJsonArray& tabs)
{
    QStringList names;
    for (const QJsonValue& v : tabs)
        names << v.toObject().value("tabName").toString();
    return names;
}

// Linux keeps one directory per live thread of the process here, so the count also covers threads
// that were not started through Qt.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Takes a device away as the main window does: out of the registries, then
// deleted (which stops its listener).
class RemovingWindow : public QWidget
{
    Q_OBJECT

public:
    // The window is registered as the main widget for its own lifetime. The destructor takes the
    // pointer back, so AppHelper is not left with the address of a dead window.
    RemovingWindow() { AppHelper::instance()->setMainWidget(this); }
    ~RemovingWindow() override { AppHelper::instance()->setMainWidget(nullptr); }

    // Contexts reported and not yet taken away, in order of arrival. A removed context leaves this
    // list before it is deleted, so the list holds no dangling pointers.
    QList<DeviceContext*> added;
    // Counts removals for the lifetime of the window, so it stays at 2 when two new devices have
    // replaced the old ones.
    int removed = 0;

public slots:
    void addDevice(DeviceContext* context) { added << context; }
    void removeDevice(DeviceContext* context)
    {
        ++removed;
        added.removeAll(context);
        // The key is read from the device, so this has to happen before the delete below. A
        // context may have no device, in which case there is no key to withdraw.
        if (context->device)
            removeDeviceKey(context->device->key);
        delete context;
    }
};

} // namespace

// The fake desktop lives in the members: a test fills functions in m_answers, hands them over with
// setAnswersForTesting, calls a route and then reads m_asked, m_opened or m_boxes. After a change
// to m_answers the tests hand it over again.
class tst_HandleOperation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // Installed once for the whole run, so a state that a test sets here stays for the following
    // tests unless that test puts it back.
    FakeOsHelper m_os;
    DesktopQuestions::Answers m_answers;
    // One entry per dialog shown, made of its kind and caption, for example "file 选择文件或者程序". An
    // empty list proves that a route asked nothing.
    QStringList m_asked;
    QStringList m_opened;
    // Number of message boxes raised since init.
    int m_boxes = 0;

private slots:
    void initTestCase()
    {
        // Debug level is needed because some tests count log lines, and a higher level would drop
        // the debug ones before they could be counted.
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        AppHelper::setOsHelperForTesting(&m_os);
        // The handler captures this object, which is why cleanupTestCase has to take it out again
        // before the test object is gone.
        QUIHelper::setMessageBoxHandler([this](const QString&, int) {
            ++m_boxes;
            return kNo;
        });
    }
    void cleanupTestCase()
    {
        AppHelper::setOsHelperForTesting(nullptr);
        QUIHelper::setMessageBoxHandler({});
    }
    void init()
    {
        // The new folder has to be in place before the configuration is loaded, so that the INI
        // file and the default record folder belong to this test and not to the one before.
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        m_dir->makeDir("/config/setting");
        Configurations::instance().load();
        m_asked.clear();
        m_opened.clear();
        m_boxes = 0;
        m_answers = DesktopQuestions::Answers();
        // Hands over an empty set of answers, so a function that an earlier test installed cannot
        // answer here.
        DesktopQuestions::setAnswersForTesting(m_answers);
        // Discards what has been logged so far, so the counts in a test cover its own lines.
        takeLog();
    }
    void cleanup()
    {
        // The current device, the check lists, the device settings helper and a pending restart
        // are shared by the whole process. Left as they are, they would leak into the next test,
        // for example as extra steps in the status list.
        DesktopQuestions::setAnswersForTesting({});
        currentDevice = nullptr;
        deviceCheckLists.clear();
        DeviceConfigHelper::instance()->resetForTesting();
        AppRestart::cancelForTesting();
        m_dir.reset();
    }

    // The type is matched without regard to case. An unknown type is still a success, with an
    // empty path and no dialog, while a request that lacks the type fails with code 1.
    void openDialogTypes_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("path");
        QTest::newRow("file") << QStringList{"type=file"} << 0 << "file 选择文件或者程序" << "/chosen/file";
        QTest::newRow("FILE") << QStringList{"type=FILE"} << 0 << "file 选择文件或者程序" << "/chosen/file";
        QTest::newRow("FOLDER") << QStringList{"type=FOLDER"} << 0 << "folder 选择目录" << "/chosen/folder";
        QTest::newRow("other type asks nothing") << QStringList{"type=disk"} << 0 << "" << "";
        QTest::newRow("no type") << QStringList{"x=1"} << 1 << "" << "";
    }
    void openDialogTypes()
    {
        QFETCH(QStringList, params);
        QFETCH(int, code);
        QFETCH(QString, asked);
        QFETCH(QString, path);
        // The two answers differ, so a route that opened the wrong dialog would show it in the
        // path as well as in the caption. For "type=FOLDER" the reply must be
        // {"path":"/chosen/folder"}.
        answerDialogs("/chosen/file", "/chosen/folder");
        const CefResult r = callRoute("operation/openDialog", paramsOf(params));
        QCOMPARE(r.code, code);
        QCOMPARE(m_asked.join(","), asked);
        if (code == 0)
            QCOMPARE(r.data, QString(R"({"path":"%1"})").arg(path));
        else
            QCOMPARE(r.message, QStringLiteral("参数传入错误, 请传入type"));
    }

    // A cancelled file dialog is a success with an empty path.
    void cancelledFileDialog()
    {
        answerDialogs("", "");
        const CefResult r = callRoute("operation/openDialog", paramsOf({"type=file"}));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.data, QStringLiteral(R"({"path":""})"));
    }

    // Goes through three states: the default folder with nothing configured, a cancelled choice,
    // and a chosen folder that the reading route then reports too.
    void recordFolderInTheIni()
    {
        QCOMPARE(objectOf(callRoute("operation/recordPath").data).value("path").toString(),
                 m_dir->path() + "/record");
        // An empty path from the folder dialog means that the user cancelled, and here that is an
        // error. For openDialog the same empty path is a success.
        answerDialogs("", "");
        const CefResult cancelled = callRoute("operation/setRecordPath");
        QCOMPARE(cancelled.code, 1);
        QCOMPARE(cancelled.message, QStringLiteral("操作取消!"));

        const QString chosen = m_dir->makeDir("/recordings");
        answerDialogs("", chosen);
        const CefResult set = callRoute("operation/setRecordPath");
        QCOMPARE(set.code, 0);
        QCOMPARE(objectOf(set.data).value("path").toString(), chosen);
        QCOMPARE(objectOf(callRoute("operation/recordPath").data).value("path").toString(), chosen);
        // Looks up the key through a QSettings object of its own instead of the route, so the test
        // also fixes the name under which the folder is kept.
        QSettings ini(Configurations::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value("/UserSetting/DefaultRecordPath").toString(), chosen);
    }

    void openRecordFolder()
    {
        // Records the path and reports success for a non-empty one, so the test can see exactly
        // which folder the desktop was asked to open.
        m_answers.openFolder = [this](const QString& path) {
            m_opened << path;
            return !path.isEmpty();
        };
        DesktopQuestions::setAnswersForTesting(m_answers);
        const CefResult opened = callRoute("operation/openRecordPath");
        QCOMPARE(opened.code, 0);
        QCOMPARE(opened.message, QStringLiteral("成功获取"));
        QCOMPARE(m_opened, QStringList{QDir::toNativeSeparators(m_dir->path() + "/record")});

        // With the same folder but a desktop that refuses, the route has to turn the false into
        // code 1 and leave a log line.
        m_answers.openFolder = [](const QString&) { return false; };
        DesktopQuestions::setAnswersForTesting(m_answers);
        const CefResult failed = callRoute("operation/openRecordPath");
        QCOMPARE(failed.code, 1);
        QCOMPARE(failed.message, QStringLiteral("操作取消!"));
        QVERIFY(countLines(takeLog(), "目录打开失败 ") > 0);
    }

    void shortcutCapture()
    {
        int runs = 0;
        std::optional<QString> answer;
        // Captures by reference, so assigning to answer later changes what the next capture
        // returns without handing over the answers again. The empty optional stands for a rejected
        // dialog.
        m_answers.captureShortcut = [&]() {
            ++runs;
            return answer;
        };
        DesktopQuestions::setAnswersForTesting(m_answers);
        const CefResult none = callRoute("operation/shortcutKey");
        QCOMPARE(none.code, 1);
        QCOMPARE(none.message, QStringLiteral("当前无设备!"));
        // With no device the route must give up before it opens the capture dialog, so a user is
        // not asked for a key that cannot be used.
        QCOMPARE(runs, 0);

        // From here on the routes find a current device, and the same call gets as far as the
        // dialog.
        TestDevice mouse(DeviceContext::Mouse, "op-mouse");
        const CefResult rejected = callRoute("operation/shortcutKey");
        QCOMPARE(rejected.code, 1);
        QCOMPARE(rejected.message, QStringLiteral("取消设置"));
        answer = QStringLiteral("Ctrl+Alt+K");
        const CefResult accepted = callRoute("operation/shortcutKey");
        QCOMPARE(accepted.code, 0);
        QCOMPARE(accepted.message, QStringLiteral("设置成功"));
        QCOMPARE(accepted.data, QStringLiteral(R"({"shortcutKey":"Ctrl+Alt+K"})"));
    }

    // Without a device the list has three entries: the program folder, the autostart state and the
    // line that no device was found. The last two carry a false status.
    void statusListWithoutDevice()
    {
        const CefResult r = callRoute("operation/checkStatusList");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("成功获取"));
        const QJsonArray items = arrayOf(r.data);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].toObject().value("item").toString(),
                 QStringLiteral("程序路径: ") + QCoreApplication::applicationDirPath());
        QCOMPARE(items[0].toObject().value("status").toBool(), true);
        QCOMPARE(items[1].toObject().value("item").toString(), QStringLiteral("程序: 开机不启动"));
        QCOMPARE(items[1].toObject().value("status").toBool(), false);
        QCOMPARE(items[2].toObject().value("item").toString(), QStringLiteral("未找到设备"));
        QCOMPARE(items[2].toObject().value("status").toBool(), false);
        const QDateTime stamp =
            QDateTime::fromString(items[2].toObject().value("timestamp").toString(), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // With a mouse: the last device's check steps, DPI, battery, the check
    // items in text order and the connection line last.
    void statusListWithMouse()
    {
        // The status list makes a request to the backend, so the configured server has to be the
        // loopback one before the route is called.
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultReply(HttpScriptedReply::json("{}"));
        Configurations::instance().appServer = server.hostAndPort();
        // Two lists are present so that the choice between them is visible: the steps under
        // "b-last" must appear and "old step" must not.
        deviceCheckLists.insert("a-first", {DeviceCheckItem{"old step", 1}});
        deviceCheckLists.insert("b-last", {DeviceCheckItem{"初步检测到设备", 1}, DeviceCheckItem{"匹配", 0}});

        TestDevice mouse(DeviceContext::Mouse, "op-mouse");
        m_os.setMicrophoneMuted(true);
        const QJsonArray items = arrayOf(callRoute("operation/checkStatusList").data);
        // The fake helper outlives this test, so the microphone state is put back as soon as the
        // list has been taken.
        m_os.setMicrophoneMuted(false);
        QStringList texts;
        for (const QJsonValue& v : items)
            texts << v.toObject().value("item").toString();
        // Positions in the list: 0 and 1 are the program lines, 2 and 3 the check steps, 4 the
        // DPI, 5 the battery, then the check items, and the connection line at the end.
        QCOMPARE(texts.mid(2, 2), (QStringList{"初步检测到设备", "匹配"}));
        QCOMPARE(items[3].toObject().value("status").toBool(), false);
        QCOMPARE(texts[4], QStringLiteral("DPI: %1").arg(mouse.mouse()->dpi()));
        // The test supplies no battery level, and the list then shows -1 instead of leaving the
        // line out.
        QCOMPARE(texts[5], QStringLiteral("电量: -1"));
        QCOMPARE(texts.last(), QStringLiteral("连接成功"));
        // Drops the six entries in front and the connection line behind. With ten texts this takes
        // mid(6, 3), the entries 6 to 8.
        const QStringList checks = texts.mid(6, texts.size() - 7);
        QStringList sorted = checks;
        // Orders by character code and not by locale, so the expected order does not depend on the
        // machine's language.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(checks, sorted);
        QVERIFY(checks.contains("音频服务已开启"));
        QVERIFY(checks.contains("麦克风已开启"));
        QVERIFY(!texts.contains("old step"));
        QVERIFY(server.requestCount() >= 1);
        QCOMPARE(server.lastRequest().path, QStringLiteral("/api/api-product/ipBlack/getClientIpAddress"));
    }

    // Every listened device is taken away the main window's way and found
    // again by one scan in the main thread; the search's threads end.
    void searchAgainReplacesEveryDevice()
    {
        MonitorTest::MouseFamilyFactory factory;
        factory.addProduct("Voice Mouse", MonitorTest::hidEntry(0x1234, 0x0001, 0xFF00, -1));
        TestSupport::LoopbackHidBackend backend;
        setHidBackend(&backend);
        // Keeps the search to the HID devices; the log count further down confirms that the
        // Bluetooth monitor did not begin a run.
        Configurations::instance().disableBluetooth = true;
        {
            // The inner block ends the window before the HID backend is taken away, and the
            // devices are forgotten before the window goes.
            RemovingWindow window;
            for (const char* path : {"/dev/hidraw-a", "/dev/hidraw-b"}) {
                const auto entry = MonitorTest::hidInterface(path, 0x1234, 0x0001, 0xFF00,
                                                             QStringLiteral("Voice Mouse %1").arg(path));
                // The first reports have to be ready when the device is opened, because a listener
                // identifies the device from them before the window hears of it.
                backend.addDevice({entry, {MonitorTest::reply(3), MonitorTest::reply(3)}, -1, false});
            }
            HidMonitor::instance()->scan();
            // The contexts reach the window while the event loop runs, so their arrival has to be
            // waited for and cannot be checked directly after the scan.
            QTRY_COMPARE_WITH_TIMEOUT(window.added.size(), 2, 5000);
            const QList<DeviceContext*> before = window.added;
            // One of the devices about to be removed is made current, so the search also has to
            // clear the pointer before its context is deleted.
            currentDevice = before.last();
            // Taken while both first listeners exist. Two old listeners are later replaced by two
            // new ones, so the number must come back to this value; a higher one means that a
            // thread was left running.
            const int threads = threadCount();
            const CefResult r = callRoute("operation/btnSearchDevice");
            // The new listeners' identification; the old ones are gone.
            backend.queueReport("/dev/hidraw-a", MonitorTest::reply(3));
            backend.queueReport("/dev/hidraw-b", MonitorTest::reply(3));
            QCOMPARE(r.code, 0);
            QCOMPARE(r.message, QStringLiteral("设置成功"));
            // Checked without waiting: both removals must be complete when the route returns. The
            // new devices may come later and are waited for.
            QCOMPARE(window.removed, 2);
            QVERIFY(!currentDevice.get());
            QTRY_COMPARE_WITH_TIMEOUT(window.added.size(), 2, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(listenerRegistry.size(), 2, 5000);
            // One opening for the first scan and one for the search. A third would mean that the
            // search scanned more than once.
            QCOMPARE(backend.openCount("/dev/hidraw-a"), 2);
            QCOMPARE(backend.openCount("/dev/hidraw-b"), 2);
            QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threads, 5000);
            QCOMPARE(countLines(takeLog(), "[LogTracker]Begin Run BlueToothMonitor"), 0);
            MonitorTest::forgetDevices(window.added);
        }
        // The backend is a local object, so the global pointer has to be cleared before it goes
        // out of scope.
        setHidBackend(nullptr);
        Configurations::instance().disableBluetooth = false;
    }

    // Product pages not saved come first (from the second on), then the
    // saved pages that still count, in the user's order.
    void aiPageMerge_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("names");
        // Builds the saved text as the setting keeps it: the model number under "tabModel" and the
        // pages under "tabArr".
        const auto list = [](int model, const QList<TabInfo>& tabs) {
            QJsonArray arr;
            for (const TabInfo& t : tabs)
                arr.append(tabJson(t));
            return QString::fromUtf8(
                QJsonDocument(QJsonObject{{"tabModel", model}, {"tabArr", arr}}).toJson(QJsonDocument::Compact));
        };
        const TabInfo a = tab("A", "https://a.example/"), b = tab("B", "https://b.example/");
        QTest::newRow("no saved list") << "" << QStringList{"A", "B", "C"};
        // The test device has model 7, so a list saved for model 42 is ignored as a whole, even
        // though both of its pages are in the catalogue.
        QTest::newRow("another model") << list(42, {b, a}) << QStringList{"A", "B", "C"};
        // The catalogue counts as A, B, C. A is saved, so B and C lead as the unsaved pages; then
        // follow Mine, kept because it is edited, and A, in the saved order.
        QTest::newRow("edited page kept") << list(7, {tab("Mine", "https://mine.example/", true), a})
                                          << QStringList{"B", "C", "Mine", "A"};
        // Gone is neither in the catalogue nor edited, so it drops out. B is saved and moves
        // behind the unsaved A and C.
        QTest::newRow("dropped catalogue page") << list(7, {tab("Gone", "https://gone.example/"), b})
                                                << QStringList{"A", "C", "B"};
        // The saved A has another address and is not edited, so it is dropped, and the catalogue's
        // A counts as unsaved. The name alone does not make two pages the same.
        QTest::newRow("changed address is another page") << list(7, {tab("A", "https://other.example/")})
                                                         << QStringList{"A", "B", "C"};
        QTest::newRow("new catalogue page first") << list(7, {b, a}) << QStringList{"C", "B", "A"};
        QTest::newRow("not JSON") << "{" << QStringList{"A", "B", "C"};
    }
    void aiPageMerge()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, names);
        ProductInfo product;
        // The first page must not appear in any expected list: the merge begins with the second
        // one.
        product.tabs = {tab("Device", "https://device.example/"), tab("A", "https://a.example/"),
                        tab("B", "https://b.example/"), tab("C", "https://c.example/")};
        TestDevice mouse(DeviceContext::Mouse, "ai-mouse", &product);
        // Has to equal the model in the saved lists above, or those rows would behave like
        // "another model".
        mouse.context->device->setModel(7);
        // Puts the list straight into the settings object, so the merge is tested without the
        // storing route. The cast holds because the test device was created as a mouse.
        static_cast<MouseSetting*>(mouse.settings())->mTab_info = saved;
        const CefResult r = callRoute("operation/aiPageList");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("成功"));
        QCOMPARE(namesOf(arrayOf(r.data)), names);
        QCOMPARE(arrayOf(r.data).first().toObject().keys().size(), 10);
    }

    // The two routes report a missing device with different messages, and neither raises a message
    // box.
    void aiPageListWithoutDevice()
    {
        const CefResult r = callRoute("operation/aiPageList");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.message, QStringLiteral("操作取消!"));
        const CefResult set = callRoute("operation/setAiPageList", {{"list", QString()}});
        QCOMPARE(set.code, 1);
        QCOMPARE(set.message, QStringLiteral("当前无设备!"));
        QCOMPARE(m_boxes, 0);
    }

    // A list that is not Base64 of a JSON array of web pages stores nothing
    // and asks nothing; a good one is stored for the model, then the prompt.
    void storeAiPageList_data()
    {
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("boxes");
        const auto b64 = [](const QByteArray& text) { return QString::fromLatin1(text.toBase64()); };
        const QByteArray good = "[{\"tabName\":\"Mine\",\"url\":\"https://mine.example/x\",\"edited\":true}]";
        QTest::newRow("good list") << QVariantMap{{"list", b64(good)}} << 0 << "成功获取" << true << 1;
        // An empty array is a valid list. It is stored inside an object with the model number, so
        // the saved text is not empty.
        QTest::newRow("empty array") << QVariantMap{{"list", b64("[]")}} << 0 << "成功获取" << true << 1;
        QTest::newRow("no parameters") << QVariantMap{} << 1 << "请求没有参数" << false << 0;
        // A request with parameters but without "list" succeeds and changes nothing, unlike a
        // request with no parameters, which is an error.
        QTest::newRow("other parameter") << QVariantMap{{"x", "1"}} << 0 << "成功获取" << false << 0;
        QTest::newRow("not Base64") << QVariantMap{{"list", "%%%"}} << 1 << "请求参数错误" << false << 0;
        QTest::newRow("not JSON") << QVariantMap{{"list", b64("[{")}} << 1 << "请求参数错误" << false << 0;
        QTest::newRow("an object") << QVariantMap{{"list", b64("{}")}} << 1 << "请求参数错误" << false << 0;
        // The JSON is well formed, so this row shows that the address itself is checked and that a
        // local file does not count as a web page.
        QTest::newRow("file address") << QVariantMap{{"list", b64("[{\"tabName\":\"F\",\"url\":\"file:///etc/passwd\"}]")}}
                                      << 1 << "请求参数错误" << false << 0;
        QTest::newRow("no address") << QVariantMap{{"list", b64(R"([{"tabName":"F"}])")}} << 1 << "请求参数错误"
                                    << false << 0;
    }
    void storeAiPageList()
    {
        QFETCH(QVariantMap, params);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        QFETCH(int, boxes);
        TestDevice mouse(DeviceContext::Mouse, "ai-mouse");
        mouse.context->device->setModel(7);
        const CefResult r = callRoute("operation/setAiPageList", params);
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        QCOMPARE(m_boxes, boxes);
        // Reads the saved settings and not the object in memory, so the row proves that the list
        // was written.
        const QString saved = mouse.savedSettings().value("mTab_info").toString();
        QCOMPARE(!saved.isEmpty(), stored);
        if (stored) {
            const QJsonObject object = objectOf(saved);
            QCOMPARE(object.value("tabModel").toInt(), 7);
            // Decodes the parameter again and compares the arrays, so the pages must be stored as
            // sent, with no keys added or removed.
            const QByteArray sent = QByteArray::fromBase64(params.value("list").toString().toLatin1());
            QCOMPARE(object.value("tabArr").toArray(), QJsonDocument::fromJson(sent).array());
        }
    }

    // The flag turns true once the firmware service had an offer.
    void firmwareOffer()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        Configurations::instance().appServer = server.hostAndPort();
        // The flag is a global that other code may have set before, so the first answer is only
        // certain after this reset.
        newFirmwareFound = false;
        QCOMPARE(callRoute("operation/findFirmware").data, QStringLiteral(R"({"foundFirmware":false})"));
        QCOMPARE(callRoute("operation/upgradeFirmware").message, QStringLiteral("设置成功"));
        // A request that must not happen can only be shown by waiting. Without a device the route
        // reports success, but nothing may reach the server, even a while later.
        QTest::qWait(1300);
        QCOMPARE(server.requestCount(), 0);

        const QJsonObject offer{{"url", server.url("/fw.bin")}, {"version", "3.1"}, {"title", "FW"}, {"md5", "x"}};
        server.enqueue("/api/api-product/firmwareManagement/compareVersion",
                       HttpScriptedReply::json(QJsonDocument(QJsonObject{{"resp_code", "0"}, {"resp_msg", ""},
                                                                         {"datas", offer}})
                                                   .toJson(QJsonDocument::Compact)));
        TestDevice mouse(DeviceContext::Mouse, "fw-mouse");
        mouse.context->device->setModel(12);
        // The spy has to exist before the route is called, or an offer that came early would go
        // unnoticed.
        QSignalSpy offered(FirmwareUpgradeHelper::instance(), &FirmwareUpgradeHelper::newVersion);
        const CefResult r = callRoute("operation/upgradeFirmware");
        QCOMPARE(r.code, 0);
        QVERIFY(offered.wait(5000));
        QCOMPARE(callRoute("operation/findFirmware").data, QStringLiteral(R"({"foundFirmware":true})"));
    }

    // The route answers before the update check has reached the backend.
    void checkUpdateAnswersAtOnce()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        Configurations::instance().appServer = server.hostAndPort();
        const CefResult r = callRoute("operation/checkUpdate");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QString());
        QCOMPARE(r.data, QString());
        // Read straight after the call, before the test goes back to waiting. The wait that
        // follows then proves that the check was started and not skipped.
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(server.waitForRequests(1));
    }

private:
    // Captures the paths by value because the functions run after this helper has returned. It
    // replaces the file and folder dialogs alone; other functions in m_answers stay as they were.
    void answerDialogs(const QString& file, const QString& folder)
    {
        m_answers.openFile = [this, file](const QString& caption) {
            m_asked << "file " + caption;
            return file;
        };
        m_answers.chooseFolder = [this, folder](const QString& caption) {
            m_asked << "folder " + caption;
            return folder;
        };
        DesktopQuestions::setAnswersForTesting(m_answers);
    }
};

// The moc include has to follow, because RemovingWindow and the test class declare Q_OBJECT in
// this source file and not in a header.
CORVANE_TEST_GUI_MAIN(tst_HandleOperation)
#include "tst_handleoperation.moc"
