/*
 * Checks the store of device settings: loading records from the JSON files of config/setting,
 * saving each change at once, naming the files after device keys, and creating records from
 * several threads. Records enter the store either through loadSettings or through
 * initDeviceSetting, which asks a device logic for a new one if the key is unknown. The tests then
 * change a record and look at the files and at the collected log lines. The store is a singleton,
 * so init and cleanup reset it and give each test an empty folder.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/IDeviceLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A std::mutex, which ThreadSanitizer sees (the Qt build here is not instrumented).
std::mutex g_logMutex;
// Filled by collect and emptied by takeLog, both under g_logMutex, since records also change on
// worker threads.
QStringList g_log;

// The log destination for the whole run. It takes the lock because several threads may log at
// once.
void collect(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << message;
}

// Hands out the lines and clears them in one locked step. Tests also call it just to drop earlier
// lines, so that the next check counts only what the step under test logs.
QStringList takeLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    QStringList lines = g_log;
    g_log.clear();
    return lines;
}

using TestSupport::countLines;

// A device logic of the mouse kind that counts the records it made.
class CountingMouseLogic : public IDeviceLogic
{
public:
    BaseSetting* createSetting() override
    {
        ++created;
        auto* record = new MouseSetting();
        // A mark that the record came from this logic: tests look for 7 to tell its values from
        // those of a file.
        record->mKey_function = 7;
        return record;
    }
    // Atomic because one logic is shared by eight threads in eightThreadsInitialiseAtOnce.
    std::atomic<int> created{0};
};

// Content that is not a JSON object gives an empty object, so a comparison of one of its values
// fails without a crash.
QJsonObject fileObject(const QString& path)
{
    return QJsonDocument::fromJson(TestSupport::readFile(path)).object();
}

// Every file below the folder, relative to it.
QStringList allFiles(const QString& root)
{
    // Hidden files count too, so a record saved as ".json" or a temporary file left behind would
    // show up.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestDeviceSettings : public QObject
{
    Q_OBJECT

private:
    DeviceConfigHelper* store = DeviceConfigHelper::instance();
    std::unique_ptr<TestSupport::AppDirScope> app;

    // Worked out on each call, because the folder changes with every test.
    QString settingDir() const { return app->filePath("/config/setting"); }

    // QFile::copy does not overwrite, so a fixture can be copied only once into a test's folder.
    void copyFixture(const QString& name)
    {
        QVERIFY(QFile::copy(TestSupport::sourceDir() + "/tests/App/devsettings/fixtures/setting/" + name,
                            settingDir() + "/" + name));
    }

private slots:
    void initTestCase()
    {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&collect));
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::DebugLevel);
    }

    // The store forgets its records before the new folder is set, and the log is emptied last so
    // that lines from this preparation are not counted.
    void init()
    {
        store->resetForTesting();
        app = std::make_unique<TestSupport::AppDirScope>();
        app->makeDir("/config/setting");
        takeLog();
    }

    // The reset comes before the folder is removed, so no record of this test is left when its
    // files go.
    void cleanup()
    {
        store->resetForTesting();
        app.reset();
    }

    // A missing folder is treated like an empty one: no records and not even a warning.
    void emptyOrMissingFolder()
    {
        store->loadSettings();
        QVERIFY(store->allRecords().isEmpty());
        QDir(settingDir()).removeRecursively();
        store->loadSettings();
        QVERIFY(store->allRecords().isEmpty());
        QVERIFY(takeLog().isEmpty());
    }

    // The fixture is named abc.json but holds the key k1, and the key decides. Saving therefore
    // creates k1.json and leaves abc.json as it was, byte for byte.
    void loadStoresUnderTheKeyInTheFile()
    {
        copyFixture("abc.json");
        const QByteArray original = TestSupport::readFile(settingDir() + "/abc.json");
        store->loadSettings();

        const auto records = store->allRecords();
        QCOMPARE(records.keys(), QStringList{"k1"});
        auto* mouse = dynamic_cast<MouseSetting*>(records.value("k1"));
        QVERIFY(mouse);
        QCOMPARE(mouse->deviceName, QString("mouse"));
        // What the file lacks keeps the generic M-key values, the rest the mouse's.
        QCOMPARE(mouse->mKey_functions, QString());
        QCOMPARE(mouse->mKey_functionIndex, -1);
        QCOMPARE(mouse->custom_key, QString("[0,0,0,0,0,0]"));
        QCOMPARE(mouse->aiKeyShort_function, 21);
        QCOMPARE(mouse->state(), int(DataCore::StateLoaded));
        QVERIFY(takeLog().isEmpty());

        store->saveAll();
        QCOMPARE(fileObject(settingDir() + "/k1.json").value("key").toString(), QString("k1"));
        QCOMPARE(TestSupport::readFile(settingDir() + "/abc.json"), original);
    }

    void loadEveryKind()
    {
        for (const char* name : {"pointer.json", "pod.json", "abc.json", "zz-duplicate.json"})
            copyFixture(name);
        // A folder with a matching name must not be taken for a settings file.
        QDir(settingDir()).mkdir("folder.json");
        store->loadSettings();

        const auto records = store->allRecords();
        // Four files give three records, because abc.json and zz-duplicate.json both carry the key
        // k1.
        QCOMPARE(records.size(), 3);

        auto* pointer = dynamic_cast<PointerSetting*>(records.value("1133-49948-Presenter-Maker"));
        QVERIFY(pointer);
        QCOMPARE(pointer->settingKind(), 0);
        QCOMPARE(pointer->mKey_functions, QString("3,2"));
        QCOMPARE(pointer->mKey_functionIndex, 1);
        QCOMPARE(pointer->mKey_magnifierRatio, 3.5);
        QCOMPARE(pointer->subtitle_ui_fontSize, 30);
        QCOMPARE(pointer->asrAccent(), QString("mandarin"));

        // A pod mouse starts from the pointer's M-key values.
        auto* pod = dynamic_cast<PodMouseSetting*>(records.value("pod1"));
        QVERIFY(pod);
        QCOMPARE(pod->deviceName, QString("podmouse"));
        QCOMPARE(pod->mKey_functions, QString("3,2,0,1"));
        QCOMPARE(pod->mKey_functionIndex, 0);
        QCOMPARE(pod->mKey_function, -1);
        QCOMPARE(pod->m_gptMode, false);

        // Two files with one key: the later name wins.
        QCOMPARE(dynamic_cast<MouseSetting*>(records.value("k1"))->mKey_url, QString("later"));
    }

    // Each rejected file costs one warning and does not stop the loading. The order of the lines
    // follows the file names, keyboard.json before notjson.json; the file that is not JSON is
    // reported as "unknown".
    void filesThatAreNoSettingsAreSkipped()
    {
        copyFixture("keyboard.json");
        copyFixture("notjson.json");
        store->loadSettings();
        QVERIFY(store->allRecords().isEmpty());

        const QStringList lines = takeLog();
        const QString warn = QStringLiteral("setting创建失败: 可能是没有找到对应的设备类型: ");
        QCOMPARE(lines.size(), 2);
        // The message already ends in a space and the log stream adds another, hence the two
        // spaces before the quoted name.
        QVERIFY2(lines.at(0).startsWith("[WARN ") && lines.at(0).trimmed().endsWith(warn + " \"keyboard\""),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).trimmed().endsWith(warn + " \"unknown\""), qPrintable(lines.at(1)));
    }

    void changesAreSavedAtOnce()
    {
        CountingMouseLogic logic;
        const QString key = "1133-49948-Voice Mouse-Maker Inc.";
        BaseSetting* record = store->initDeviceSetting(key, &logic);
        QVERIFY(record);
        QCOMPARE(record->key, key);
        QCOMPARE(record->mKey_function, 7);
        const QString path = settingDir() + "/" + key + ".json";
        QVERIFY(!QFile::exists(path)); // nothing written before the first change

        // The record holds 7 from its logic, so this is no change: nothing is written and nothing
        // logged.
        record->setValue("mKey_function", QVariant(7));
        QVERIFY(!QFile::exists(path));
        QVERIFY(takeLog().isEmpty());

        // A real change is on disk when setValue returns; the checks below read the file without
        // waiting.
        record->setValue("mKey_function", QVariant(9));
        QCOMPARE(fileObject(path).value("mKey_function").toInt(), 9);
        QCOMPARE(fileObject(path).value("entityType").toString(), QString("DataCore"));
        const QStringList lines = takeLog();
        QCOMPARE(countLines(lines, "Save Setting Change:  \"mKey_function\" \"9\""), 1);

        record->setValue("shortcut_typing", QStringLiteral("F3"));
        QCOMPARE(fileObject(path).value("shortcut_typing").toString(), QString("F3"));

        // With the file gone, any write would bring it back, so its absence shows that setting the
        // same value saved nothing.
        QFile::remove(path);
        record->setValue("shortcut_typing", QStringLiteral("F3"));
        QVERIFY(!QFile::exists(path));
        // Texts that would store what the field holds are no change either.
        record->setValue("mKey_function", QVariant(0));
        QFile::remove(path);
        // The field is an int holding 0. "0.0" and "abc" do not parse as an int and give 0, just
        // as "0" does, so none of them changes it.
        for (const char* same : {"0.0", "abc", "0"})
            record->setValue("mKey_function", QString(same));
        QVERIFY(!QFile::exists(path));
        // An explicit save writes the file even when no value has changed.
        store->saveSetting(record);
        QVERIFY(QFile::exists(path));
    }

    // Each save listener logs one line per change, so a count of exactly one shows that repeated
    // calls did not attach a second one. A null logic is accepted as long as the record exists.
    void aSecondInitAddsNoListener()
    {
        CountingMouseLogic logic;
        BaseSetting* first = store->initDeviceSetting("dev", &logic);
        QCOMPARE(store->initDeviceSetting("dev", &logic), first);
        QCOMPARE(store->initDeviceSetting("dev", nullptr), first);
        QCOMPARE(logic.created.load(), 1);
        takeLog();

        first->setValue("mKey_url", QStringLiteral("https://example.test/"));
        QCOMPARE(countLines(takeLog(), "Save Setting Change:"), 1);

        // A record loaded from its file gets its listener once, too.
        store->resetForTesting();
        copyFixture("abc.json");
        store->loadSettings();
        BaseSetting* loaded = store->initDeviceSetting("k1", nullptr);
        QVERIFY(loaded);
        QCOMPARE(store->initDeviceSetting("k1", nullptr), loaded);
        takeLog();
        loaded->setValue("mKey_url", QStringLiteral("u"));
        QCOMPARE(countLines(takeLog(), "Save Setting Change:"), 1);
    }

    // With neither a record nor a logic to make one, the call returns null and leaves no entry
    // behind.
    void unknownKeyWithoutLogic()
    {
        QCOMPARE(store->initDeviceSetting("nobody", nullptr), static_cast<BaseSetting*>(nullptr));
        const QStringList lines = takeLog();
        const QString text = QStringLiteral("initDeviceSetting  - 没有setting，且没有setting的创建逻辑!");
        // One error line, and the same text as a crash report and a statistics event.
        QCOMPARE(countLines(lines, "[ERROR "), 1);
        QCOMPARE(countLines(lines, text), 2);
        QCOMPARE(countLines(lines, "LogSentry::Helper::writeToLog"), 1);
        QCOMPARE(countLines(lines, "send eror event to statistic: \"" + text), 1);
        QVERIFY(store->allRecords().isEmpty());
    }

    // Start-up meets HID devices before it reads the files: the record a device
    // holds takes the file's values and stays the one record of its key, so
    // the device's later changes are what the file ends with.
    void aHeldRecordIsFilledFromItsFile()
    {
        CountingMouseLogic logic;
        BaseSetting* held = store->initDeviceSetting("k1", &logic);
        QVERIFY(TestSupport::writeFile(settingDir() + "/k1.json",
                                       R"({"key":"k1","deviceName":"mouse","mKey_url":"from file"})"));
        // Fills the existing object instead of putting a new one in its place, so the pointer the
        // device holds stays valid.
        store->loadSettings();
        QCOMPARE(store->allRecords().value("k1"), held);
        QCOMPARE(store->initDeviceSetting("k1", &logic), held);
        QCOMPARE(static_cast<MouseSetting*>(held)->mKey_url, QString("from file"));
        QCOMPARE(held->mKey_function, 7); // what the file lacks stays the device's
        QVERIFY(takeLog().isEmpty());     // filling is no change to save

        // The store and the device share one record, so saveAll writes this value. With two
        // records for k1 it could write the file's old value back.
        held->setValue("mKey_url", QStringLiteral("changed on the device"));
        store->saveAll();
        QCOMPARE(fileObject(settingDir() + "/k1.json").value("mKey_url").toString(),
                 QString("changed on the device"));
        QCOMPARE(logic.created.load(), 1);
    }

    // A record nobody holds that a later file of its key replaces is deleted.
    void aReplacedRecordIsDeleted()
    {
        copyFixture("abc.json");
        store->loadSettings();
        BaseSetting* first = store->allRecords().value("k1");
        QVERIFY(first);
        // The record's own pointer cannot tell whether it was deleted. The listener keeps a copy
        // of this token, and the weak pointer shows when that copy is gone.
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> alive = token;
        // The listener, and the token with it, goes when the record is deleted.
        first->addListener([token](const QString&, const QVariant&, const QVariant&) {});
        // From here on the listener's copy is the only owner, so the token lives exactly as long
        // as the listener.
        token.reset();
        QVERIFY(!alive.expired());

        copyFixture("zz-duplicate.json");
        // Reads abc.json and then zz-duplicate.json, whose record replaces the one under k1. The
        // pointer in first is dangling afterwards and must not be used.
        store->loadSettings();
        QCOMPARE(store->allRecords().size(), 1);
        QCOMPARE(static_cast<MouseSetting*>(store->allRecords().value("k1"))->mKey_url, QString("later"));
        QVERIFY(alive.expired());
    }

    // A record without a key would be saved as the hidden ".json", never read again.
    void aRecordWithoutKeyIsNotSaved()
    {
        CountingMouseLogic logic;
        BaseSetting* record = store->initDeviceSetting(QString(), &logic);
        QVERIFY(record);
        takeLog();
        record->setValue("mKey_url", QStringLiteral("x"));
        store->saveAll();
        QCOMPARE(allFiles(settingDir()), QStringList());
        const QStringList lines = takeLog();
        // One refusal comes from the save that setValue triggers and one from saveAll.
        QCOMPARE(countLines(lines, "[WARN "), 2);
        QCOMPARE(countLines(lines, "Save Setting refused: the record has no key"), 2);
    }

    // The characters stand in the file name unescaped, and the record comes back under the same
    // key after a reload.
    void chineseKeySurvivesSaveAndReload()
    {
        CountingMouseLogic logic;
        const QString key = "4660-22136-语音鼠标-深圳创新科技";
        store->initDeviceSetting(key, &logic)->setValue("mTab_info", QStringLiteral("标签"));
        QCOMPARE(allFiles(settingDir()), QStringList{key + ".json"});

        store->resetForTesting();
        store->loadSettings();
        auto* mouse = dynamic_cast<MouseSetting*>(store->allRecords().value(key));
        QVERIFY(mouse);
        QCOMPARE(mouse->mTab_info, QString("标签"));
    }

    // The expected names show the rule: a leading dot and characters such as slashes, backslashes,
    // colons and control characters become % and their hex code, the rest stays. In "../../x" the
    // first dot becomes %2E and each slash %2F, while the inner dots are harmless and stay, giving
    // "%2E.%2F..%2Fx.json".
    void fileNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("hid") << "1133-49948-Voice Mouse-Maker Inc."
                             << "1133-49948-Voice Mouse-Maker Inc..json";
        QTest::newRow("ble") << "bluetooth-Pod Mouse-A1B2C3D4E5F6"
                             << "bluetooth-Pod Mouse-A1B2C3D4E5F6.json";
        // No name starts with a dot: never hidden, never "." or "..".
        QTest::newRow("parent") << "../../x"
                                << "%2E.%2F..%2Fx.json";
        QTest::newRow("backslash") << "..\\..\\x"
                                   << "%2E.%5C..%5Cx.json";
        QTest::newRow("dot dot") << ".."
                                 << "%2E..json";
        QTest::newRow("hidden") << ".x"
                                << "%2Ex.json";
        QTest::newRow("inner dots kept") << "a..b"
                                         << "a..b.json";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "%2Fetc%2Fpasswd.json";
        // The percent sign is itself escaped to %25. Otherwise this key and "a/b" would both end
        // up as "a%2Fb.json" and overwrite each other.
        QTest::newRow("percent stays unambiguous") << "a%2Fb"
                                                   << "a%252Fb.json";
        QTest::newRow("drive") << "C:x"
                               << "C%3Ax.json";
        QTest::newRow("control") << QString("a\nb") << "a%0Ab.json";
        // 200 characters pass unshortened; with the ending the name has 205.
        QTest::newRow("longest plain name") << QString(200, 'a') << QString(200, 'a') + ".json";
        // Half a surrogate pair has no UTF-8 spelling; a whole pair keeps its character.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x"
                                             << "%D800x.json";
        QTest::newRow("lone low surrogate") << "a" + QString(QChar(0xDFFF)) << "a%DFFF.json";
        QTest::newRow("reversed pair")
            << QString(QChar(0xDE00)) + QString(QChar(0xD83D)) << "%DE00%D83D.json";
        QTest::newRow("whole pair") << QString::fromUtf8("a\xF0\x9F\x98\x80")
                                    << QString::fromUtf8("a\xF0\x9F\x98\x80.json");
    }
    void fileNames()
    {
        QFETCH(QString, key);
        QTEST(DeviceConfigHelper::settingFileName(key), "fileName");
    }

    void hostileKeysStayInTheFolder()
    {
        CountingMouseLogic logic;
        // A BLE name may be 248 bytes: too long for a file name as it stands.
        const QString longName = "bluetooth-" + QString(120, QChar(0x540D)) + "-A1B2C3D4E5F";
        // The two long keys differ only in their last character, so simply cutting them off would
        // give one name for both. The two lone surrogates would likewise fall together if each
        // were replaced by the same substitute character.
        const QStringList keys = {"../../evil",
                                  "..",
                                  "a/../../b",
                                  "..\\win",
                                  longName + "6",
                                  longName + "7",
                                  "ble-" + QString(QChar(0xD800)),
                                  "ble-" + QString(QChar(0xD801))};
        for (const QString& key : keys)
            store->initDeviceSetting(key, &logic)->setValue("mKey_url", QStringLiteral("x"));
        QStringList expected;
        for (const QString& key : keys)
            expected << "config/setting/" + DeviceConfigHelper::settingFileName(key);
        expected.sort();
        // If two keys shared a name, the list would now be shorter than keys.
        expected.removeDuplicates();
        QCOMPARE(expected.size(), keys.size());
        // Lists the whole application folder, not just config/setting: an unescaped "../../evil"
        // would climb two levels and land directly in its root.
        QCOMPARE(allFiles(app->path()), expected);
        for (const QString& file : expected)
            QVERIFY2(QFileInfo(file).fileName().toUtf8().size() <= 255, qPrintable(file));

        // The keys are read from the contents, so even those with shortened or escaped file names
        // come back unchanged.
        store->resetForTesting();
        store->loadSettings();
        QStringList loaded = store->allRecords().keys();
        QStringList wanted = keys;
        loaded.sort();
        wanted.sort();
        QCOMPARE(loaded, wanted);
    }

    // A full disk (here: a file-size limit) leaves the last good file in place;
    // the record keeps its value and is written at the next save.
    void aFailedWriteKeepsTheOldFile()
    {
        CountingMouseLogic logic;
        BaseSetting* record = store->initDeviceSetting("dev", &logic);
        record->setValue("mKey_url", QStringLiteral("first"));
        const QString path = settingDir() + "/dev.json";
        const QByteArray before = TestSupport::readFile(path);
        // Makes sure the file really is larger than the limit of 64 bytes set below; a smaller one
        // could still be written.
        QVERIFY(before.size() > 64);
        {
            TestSupport::FileSizeLimit limit(64);
            // Tries to save and fails, and saveAll then fails again. The limit ends with this
            // block.
            record->setValue("mKey_url", QStringLiteral("second"));
            store->saveAll();
        }
        QCOMPARE(TestSupport::readFile(path), before);
        // A failed write must not leave a temporary file behind either.
        QCOMPARE(QDir(settingDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"dev.json"});
        store->saveAll();
        QCOMPARE(fileObject(path).value("mKey_url").toString(), QString("second"));
    }

    // Neither record has been changed since it was made, so these files come from saveAll alone.
    void saveAllWritesEveryRecord()
    {
        CountingMouseLogic logic;
        store->initDeviceSetting("b", &logic);
        store->initDeviceSetting("a", &logic);
        store->saveAll();
        QCOMPARE(allFiles(settingDir()), (QStringList{"a.json", "b.json"}));
        QCOMPARE(fileObject(settingDir() + "/a.json").value("deviceName").toString(), QString("mouse"));
    }

    // Eight listener threads meet devices at once (one of them shared) while the
    // main thread saves, then each changes its own device. Run under
    // ThreadSanitizer as well (label tsan).
    void eightThreadsInitialiseAtOnce()
    {
        constexpr int kThreads = 8;
        CountingMouseLogic sharedLogic;
        // Held through pointers because the atomic counter makes the logic neither copyable nor
        // movable, which a vector of plain objects would need.
        std::vector<std::unique_ptr<CountingMouseLogic>> logics;
        for (int i = 0; i < kThreads; ++i)
            logics.push_back(std::make_unique<CountingMouseLogic>());
        // Each thread writes only its own element and the main thread reads them after the join,
        // so the vectors need no lock.
        std::vector<BaseSetting*> shared(kThreads, nullptr);
        std::vector<BaseSetting*> own(kThreads, nullptr);

        std::mutex gate;
        std::condition_variable opened;
        // 0 holds all threads back, 1 lets them create their records, 2 lets them change them.
        int phase = 0;
        std::atomic<int> met{0};
        std::vector<std::thread> threads;
        // Tests the phase with >=, so a thread that arrives after the signal goes straight on
        // instead of waiting for one that has passed.
        auto waitFor = [&](int wanted) {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return phase >= wanted; });
        };
        auto open = [&](int next) {
            {
                std::lock_guard<std::mutex> lock(gate);
                // Changed under the lock, so the change cannot fall between a thread's check and
                // its wait, which would lose the wake-up.
                phase = next;
            }
            opened.notify_all();
        };
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value, since the loop variable moves on while the thread
            // runs.
            threads.emplace_back([&, i] {
                waitFor(1);
                shared[i] = store->initDeviceSetting("shared", &sharedLogic);
                own[i] = store->initDeviceSetting(QString("dev-%1").arg(i), logics[i].get());
                // Counted only after both records exist, so the main thread's saving loop spans
                // all the creations.
                ++met;
                waitFor(2);
                own[i]->setValue("mTab_info", QString("tab %1").arg(i));
            });
        }
        open(1);
        // The main thread saves while the devices arrive.
        while (met.load() < kThreads)
            store->saveAll();
        // Opened after the last saveAll of the loop, so the file of each device comes from its own
        // thread's change without the main thread saving at the same time.
        open(2);
        for (std::thread& t : threads)
            t.join();

        // Eight threads asked for the key at once, but only one record was made; the others got
        // the same pointer.
        QCOMPARE(sharedLogic.created.load(), 1);
        for (int i = 0; i < kThreads; ++i) {
            QCOMPARE(shared[i], shared[0]);
            QCOMPARE(logics[i]->created.load(), 1);
            QCOMPARE(fileObject(settingDir() + QString("/dev-%1.json").arg(i)).value("mTab_info").toString(),
                     QString("tab %1").arg(i));
        }
        // Eight devices of their own and the shared one make nine.
        QCOMPARE(store->allRecords().size(), kThreads + 1);

        store->saveAll();
        takeLog();
        // A listener attached twice by two racing threads would log this one change twice.
        shared[0]->setValue("mTab_info", QStringLiteral("once"));
        QCOMPARE(countLines(takeLog(), "Save Setting Change:"), 1);
        QCOMPARE(allFiles(settingDir()).size(), kThreads + 1);
    }
};

CORVANE_TEST_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
