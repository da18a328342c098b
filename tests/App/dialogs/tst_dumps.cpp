// The developer dumps as real files under <appDir>/logs: the language and
// device-configuration dumps, the USB dump over scripted HID devices, an
// earlier dump never overwritten, the one-line forms of language settings,
// the check list appended from several threads and lastListenerContext.
#include "DialogFixture.h"
#include "LoopbackHid.h"
#include "TestMain.h"

#include "ThreadSync.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/hid/IHidBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "util/DiagnosticDumps.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace DialogTest;

namespace {

// A factory that creates nothing and gives just its name. The tests never register it by a call:
// that the object exists is enough for the device dump to end with its section, which deviceDump()
// checks.
class TestFactory : public IDeviceFactory
{
public:
    QString name() override { return QStringLiteral("Dump Factory"); }
    void createDevice(DeviceContext*) override {}
};

// A listener whose start and stop do nothing, so the registry can be filled without a thread or a
// device. The inherited constructor takes the context that lastListenerContext() is expected to
// return.
class IdleListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override {}
    void stopListening() override {}
};

QString text(const QString& path)
{
    return QString::fromUtf8(TestSupport::readFile(path));
}

// Makes a scripted HID entry in which just the path and the two ids vary. Entries from one loop
// therefore differ in those fields and agree in the rest.
TestSupport::ScriptedHidDevice hidDevice(const QByteArray& path, unsigned short vid, unsigned short pid)
{
    TestSupport::ScriptedHidDevice d;
    d.entry.path = path;
    d.entry.vendorId = vid;
    d.entry.productId = pid;
    d.entry.manufacturer = "Pravik";
    d.entry.product = "Voice Mouse";
    d.entry.usagePage = 0xFF00;
    return d;
}

} // namespace

// Each test writes into an app folder of its own and reads the files back. The HID backend, the
// check lists and the listener registry are global, so a test that points them at its locals has
// to undo that before it returns.
class TestDumps : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    TestFactory factory;

    QString logs(const QString& name) const { return app->filePath("/logs/" + name); }

private slots:
    void init()
    {
        // Assignment alone would build the new folder first and destroy the old one afterwards, so
        // the two scopes would overlap.
        app.reset(); // its folder scope ends before the next begins
        app = std::make_unique<AppFolder>();
    }
    // Runs after a failed test too, where an early return has skipped the test's own clearing and
    // left entries behind for the next one.
    void cleanup()
    {
        deviceCheckLists.clear();
        listenerRegistry.clear();
    }

    // Finds each section by its exact heading line and compares the lines after it by their
    // offset. The space at the end of the headings counts, because indexOf on a string list
    // compares whole entries.
    void languageDump()
    {
        const QString path = DiagnosticDumps::dumpLanguageConfig();
        QCOMPARE(path, logs("语言配置.txt"));
        const QStringList lines = text(path).split('\n');
        QCOMPARE(lines.at(0), QString("========语言配置文档======"));
        QCOMPARE(lines.at(2), QString("------------------------------"));
        const int ui = lines.indexOf("===== UI语言选项 ====== ");
        QVERIFY(ui > 0);
        QCOMPARE(lines.mid(ui + 1, 3),
                 (QStringList{"zh - 中文", "en - English", "------------------------------"}));
        const int categories = lines.indexOf("===== 引擎分类 EngineCatetory ====== ");
        // A missing heading gives -1, so mid(0, 6) would take the first lines of the file and the
        // comparison would fail.
        QCOMPARE(lines.mid(categories + 1, 6),
                 (QStringList{"ASR:0", "TRANS:1", "OCR:2", "TTS:3", "CATEGORY_UNKNOWN:4", ""}));
        const int types = lines.indexOf("===== 引擎种类 EngineType ====== ");
        QCOMPARE(lines.mid(types + 1, 10),
                 (QStringList{"AIUI:0", "XF_ASR:1", "GOOGLE_ASR:2", "XF_TRANS:3", "BAIDU_TRANS:4",
                              "BAIDU_OCR:5", "GOOGLE_TTS:6", "GOOGLE_TRANS:7", "ENGINE_UNKNOWN:8", ""}));
        // Every row of the table, ordered by type then id.
        const int params = lines.indexOf("===== 引擎参数 ====== ");
        QVector<Languages::LanguageParam*> rows = Languages::instance()->params().values().toVector();
        // The dump's order is the one of lessParam, so the rows are put into that order before the
        // first and the last are compared.
        std::sort(rows.begin(), rows.end(), &Languages::lessParam);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(lines.at(params + 1), rows.first()->toString());
        // The rows begin one line below the heading, so with n rows the last is at params + n and
        // the text after them starts at params + n + 1. For three rows these are offsets 3 and 4.
        QCOMPARE(lines.at(params + rows.size()), rows.last()->toString());
        QCOMPARE(lines.mid(params + rows.size() + 1, 3),
                 (QStringList{"", "", "===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== "}));
    }

    // Area, category, parameter and engine go into one string, with enum values written by name
    // and the row's group shown as Key. The expected text is split over two literals but holds no
    // line break.
    void settingLine()
    {
        Languages::LanguageParam row;
        row.param = "en_us";
        row.group = "英语";
        row.desc = "英语";
        row.type = Engines::AIUI;
        EngineConfig engine;
        engine.appId = "app1";
        engine.desc = "讯飞";
        Languages::LanguageSetting setting;
        setting.area = 2;
        setting.category = Engines::ASR;
        // The setting keeps pointers to the row and the engine, so both locals must live until
        // toString() has run.
        setting.param = &row;
        setting.engine = &engine;
        QCOMPARE(setting.toString(),
                 QString("2 - ASR : param: AIUI - {Key: \"英语\" , Param: en_us, desc: 英语},"
                         "engine - {appId: app1, desc: 讯飞}"));
    }

    // Checks the beginning, some fixed sections and the end, and leaves the text between them
    // open. The endsWith check makes the factory section the last one, followed by exactly one
    // blank line.
    void deviceDump()
    {
        const QString path = DiagnosticDumps::dumpDeviceConfig();
        QCOMPARE(path, logs("设备配置.md"));
        const QString dump = text(path);
        QVERIFY(dump.startsWith("# 0. 配置文档\n[>> 配置文档(语雀)]("));
        QVERIFY(dump.contains("\n# 1. 可配置项, 请根据情况选择\n"));
        QVERIFY(dump.contains("\n## 1.2 键值定制\nKeyAction {} \n见文档, 以文档为准\n"));
        QVERIFY(
            dump.contains("\n# 3. UI语言选项\nzh - 中文\nen - English\n------------------------------\n\n"));
        QVERIFY(dump.endsWith("# 6. 设备创建工厂信息\n" + factory.toMarkdown() + "\n\n"));
        QVERIFY(factory.toMarkdown().startsWith("## 工厂 : Dump Factory"));
    }

    void usbDump_data()
    {
        QTest::addColumn<int>("devices");
        QTest::newRow("none: one line end") << 0;
        QTest::newRow("two devices") << 2;
    }
    // Builds the expected text from the same entries the backend is given: each device's text and
    // two line ends, then one more line end for the file. Without devices the file is thus a
    // single line end, and with two it ends in three.
    void usbDump()
    {
        QFETCH(int, devices);
        TestSupport::LoopbackHidBackend backend;
        setHidBackend(&backend);
        QString expected;
        for (int i = 0; i < devices; ++i) {
            const auto device =
                hidDevice(QByteArray("/dev/hidraw") + QByteArray::number(i), 0x1234, 0x10 + i);
            backend.addDevice(device);
            expected += DeviceHardwareInfo(device.entry).toString() + "\n\n";
        }
        const QString path = DiagnosticDumps::dumpUsbDevices();
        // Taken back before the checks, because a failing QCOMPARE returns at once and would leave
        // the global pointer on a backend that no longer exists.
        setHidBackend(nullptr);
        QCOMPARE(path, logs("当前Usb设备.log"));
        QCOMPARE(text(path), expected + "\n");
        if (devices)
            QVERIFY(expected.contains("vendorId : 0x1234"));
    }

    // Each dump has its one file: a dump made again replaces the earlier one
    // whole, however long it was, and no numbered copy appears beside it.
    void earlierDumpReplaced()
    {
        // Long enough to show a file that was not emptied first: wherever the new text is shorter,
        // the remaining x's would follow it and the comparisons below would fail.
        const QString before = QString(200000, 'x');
        QVERIFY(TestSupport::writeFile(logs("设备配置.md"), before.toUtf8()));
        QVERIFY(TestSupport::writeFile(logs("语言配置.txt"), before.toUtf8()));
        QVERIFY(TestSupport::writeFile(logs("当前Usb设备.log"), before.toUtf8()));
        QCOMPARE(DiagnosticDumps::dumpDeviceConfig(), logs("设备配置.md"));
        QCOMPARE(DiagnosticDumps::dumpLanguageConfig(), logs("语言配置.txt"));
        // With no devices the new USB text is known in full, a single line end, so it can be
        // compared exactly.
        TestSupport::LoopbackHidBackend noDevices;
        setHidBackend(&noDevices);
        QCOMPARE(DiagnosticDumps::dumpUsbDevices(), logs("当前Usb设备.log"));
        setHidBackend(nullptr);
        // The text is made a second time for this comparison. It holds as long as two calls give
        // the same text, so a time stamp in the dump would break it.
        QCOMPARE(text(logs("设备配置.md")), DiagnosticDumps::deviceConfigText());
        QCOMPARE(text(logs("语言配置.txt")), DiagnosticDumps::languageConfigText());
        QCOMPARE(text(logs("当前Usb设备.log")), QString("\n"));
        // The pattern finds names with a space and an opening bracket, such as "设备配置 (1).md".
        QCOMPARE(QDir(logs("")).entryList({"* (*"}, QDir::Files), QStringList());
    }

    void missingFolderMade()
    {
        QVERIFY(QDir(app->filePath("/logs")).removeRecursively());
        QVERIFY(!DiagnosticDumps::dumpLanguageConfig().isEmpty());
        QVERIFY(QFile::exists(logs("语言配置.txt")));
    }

    // A plain file takes the folder's name, so the folder can be neither made nor written into,
    // whatever rights the user running the test has. The dump reports the failure by returning an
    // empty path.
    void unwritableFolder()
    {
        QVERIFY(QDir(app->filePath("/logs")).removeRecursively());
        QVERIFY(TestSupport::writeFile(app->filePath("/logs"), "a file where the folder should be"));
        QCOMPARE(DiagnosticDumps::dumpUsbDevices(), QString());
    }

    // Being listed is the condition for an append: an unknown key is not added, a listed one
    // grows, and after its removal a late item does not bring the list back.
    void checkItemOnlyForListedDevice()
    {
        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        context.device->key = "k1";
        appendDeviceCheckItem(&context, "step", 1);
        QVERIFY(!deviceCheckLists.contains("k1"));
        deviceCheckLists.insert("k1", {DeviceCheckItem{"first", 1}});
        appendDeviceCheckItem(&context, "step", 1);
        QCOMPARE(deviceCheckLists.value("k1").size(), 2);
        QCOMPARE(deviceCheckLists.value("k1").at(1).text, QString("step"));
        deviceCheckLists.remove("k1");
        appendDeviceCheckItem(&context, "late", 1);
        QVERIFY(!deviceCheckLists.contains("k1"));
    }

    // Listener threads append while the main thread adds and removes keys
    // (built with ThreadSanitizer in the tsan runs).
    void checkItemsFromThreads()
    {
        constexpr int kThreads = 4;
        constexpr int kItems = 500;
        std::vector<std::unique_ptr<DeviceContext>> contexts;
        for (int i = 0; i < kThreads; ++i) {
            contexts.push_back(std::make_unique<DeviceContext>());
            contexts.back()->device = new DeviceHardwareInfo;
            contexts.back()->device->key = QStringLiteral("dev%1").arg(i);
            deviceCheckLists.insert(contexts.back()->device->key, {DeviceCheckItem{"first", 1}});
        }
        // Holds the threads in a short loop until all of them have started, so that their appends
        // overlap with each other and with the main thread's changes.
        std::atomic<bool> go{false};
        std::vector<QThread*> threads;
        for (int i = 0; i < kThreads; ++i) {
            DeviceContext* context = contexts[i].get();
            // The context pointer is captured by value because the variable ends with each pass of
            // the loop. The flag is captured by reference and outlives the threads, which are
            // waited for below.
            threads.push_back(QThread::create([context, &go] {
                while (!go)
                    QThread::yieldCurrentThread();
                for (int n = 0; n < kItems; ++n)
                    appendDeviceCheckItem(context, QStringLiteral("step %1").arg(n), 1);
            }));
            threads.back()->start();
        }
        go = true;
        // The other key is touched by no thread, but adding and removing it changes the shared
        // container while the threads append to their own lists.
        for (int n = 0; n < 200; ++n) {
            deviceCheckLists.insert("other", {});
            deviceCheckLists.remove("other");
        }
        for (QThread* t : threads) {
            // A QThread must not be destroyed while it runs, so each one is deleted after its wait
            // has succeeded.
            QVERIFY(ThreadSync::wait(t, 10000));
            delete t;
        }
        for (int i = 0; i < kThreads; ++i) {
            const QList<DeviceCheckItem> items = deviceCheckLists.value(contexts[i]->device->key);
            // One item from the set-up and 500 appended make 501. The last must be "step 499",
            // since each thread adds to its own key in order.
            QCOMPARE(items.size(), kItems + 1);
            QCOMPARE(items.last().text, QStringLiteral("step %1").arg(kItems - 1));
        }
    }

    // An empty registry gives null. With two listeners, an empty argument gives the one under
    // "b-key", which was inserted first but sorts last, so the order of the keys decides and not
    // that of insertion. Asking for "a-key" gives null although it is registered.
    void lastListener()
    {
        QCOMPARE(lastListenerContext(""), static_cast<DeviceContext*>(nullptr));
        DeviceContext a;
        DeviceContext b;
        IdleListener la(&a);
        IdleListener lb(&b);
        listenerRegistry.insert("b-key", &lb);
        listenerRegistry.insert("a-key", &la);
        QCOMPARE(lastListenerContext(""), &b);
        QCOMPARE(lastListenerContext("a-key"), static_cast<DeviceContext*>(nullptr));
        // Emptied while both listeners still exist, because the registry holds plain pointers to
        // these locals.
        listenerRegistry.clear();
    }
};

CORVANE_TEST_GUI_MAIN(TestDumps)
#include "tst_dumps.moc"
