/*
 * Checks how Configurations loads its settings from the ini file, falls back to defaults, and
 * writes single keys back. Each test gets a fresh application directory, writes an ini file where
 * it needs one, calls load() and compares the fields of the shared instance. Writes are verified
 * through readers that do not go through Configurations: a separate QSettings, the raw bytes, and
 * Python in another process. The instance lives across tests and keeps its field values until the
 * next load(), so a test that looks at fields loads first. The token tests also check the log,
 * where no token text may appear.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/crypto/TokenProtector.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSettings>

#include <functional>
#include <memory>

namespace {

// Every key of the settings table with a value that differs from its default.
// ZoomLevel is written without quotes, as a hand-edited file has it.
const char kFullIni[] = "[Setting]\n"
                        "Language=korean\n"
                        "LogLevel=error\n"
                        "LogFileMaxSizeM=7\n"
                        "LogFileMaxNumber=9\n"
                        "AppServer=127.0.0.1:8080\n"
                        "ServerList=\"a.test;b.test\"\n"
                        "ProxyServer=proxy.test:3128\n"
                        "TypingTimeout=15\n"
                        "DisableBluetooth=true\n"
                        "isFirstOpened=false\n"
                        "bCleanCache=true\n"
                        "WebServerPort=6101\n"
                        "RestServerPort=7101\n"
                        "UseWebServer=true\n"
                        "ProxyList=\"p1.test:1;p2.test:2\"\n"
                        "ProxyNameList=\"one;two\"\n"
                        "bNoWss=true\n"
                        "bVandolInit=true\n"
                        "DownloadIgnore=\"docs.test;view.test\"\n"
                        "[UserSetting]\n"
                        "DefaultRecordPath=/data/录音 文件\n"
                        "IgnoreFirmwareUpgrade=true\n"
                        "[Debug]\n"
                        "EnableRawFileSave=true\n"
                        "EnableDebugUI=true\n"
                        "AudioValidityTime=30\n"
                        "UserArea=2\n"
                        "Edition=global\n"
                        "BufferSize=8192\n"
                        "AsrReconnectInterval=30\n"
                        "GoogleASRUseProxy=true\n"
                        "[BrowserSetting]\n"
                        "ZoomLevel=0.5,1.0\n"
                        "[User]\n"
                        "Token1=plain-access\n"
                        "Token2=plain-refresh\n";

// One setter with what it should change. The value differs from the one kFullIni holds for that
// key, or the key is absent there, so a setter that did nothing would be noticed.
struct SetterCase
{
    const char* name;
    QString key;
    std::function<void(Configurations&)> call;
    // Returns text for flags as well, so that one comparison serves strings and bools alike.
    std::function<QString(const Configurations&)> member;
    QString value; // as the member holds it and a reader reads it back
};

// Spells a flag as the ini file does, which lets a bool member be compared with the value read
// from the file.
QString text(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Built once, on the first call. The data function and the test both index this list, so a new row
// here is picked up by both. The last case has no field to read: ignoreVersions() fetches its list
// through the settings, with each version in brackets.
const QList<SetterCase>& setterCases()
{
    static const QList<SetterCase> cases = {
        {"language", "Setting/Language", [](Configurations& c) { c.setLanguage("tr"); },
         [](const Configurations& c) { return c.language; }, "tr"},
        {"app server", "Setting/AppServer", [](Configurations& c) { c.setAppServer("fast.test:81"); },
         [](const Configurations& c) { return c.appServer; }, "fast.test:81"},
        {"proxy server", "Setting/ProxyServer", [](Configurations& c) { c.setProxyServer("other.test:8"); },
         [](const Configurations& c) { return c.proxyServer; }, "other.test:8"},
        {"proxy list", "Setting/ProxyList", [](Configurations& c) { c.setProxyList("x.test:1;y.test:2"); },
         [](const Configurations& c) { return c.proxyList; }, "x.test:1;y.test:2"},
        {"proxy names", "Setting/ProxyNameList", [](Configurations& c) { c.setProxyNameList("X;Y"); },
         [](const Configurations& c) { return c.proxyNameList; }, "X;Y"},
        {"record path with blanks and Chinese", "UserSetting/DefaultRecordPath",
         [](Configurations& c) { c.setDefaultRecordPath(QString::fromUtf8("/home/u/录音 文件")); },
         [](const Configurations& c) { return c.defaultRecordPath; }, QString::fromUtf8("/home/u/录音 文件")},
        {"zoom with a comma", "BrowserSetting/ZoomLevel",
         [](Configurations& c) { c.setZoomLevel("1.5,-1.0"); },
         [](const Configurations& c) { return c.zoomLevel; }, "1.5,-1.0"},
        {"clean cache", "Setting/bCleanCache", [](Configurations& c) { c.setCleanCache(false); },
         [](const Configurations& c) { return text(c.cleanCache); }, "false"},
        {"first opened", "Setting/isFirstOpened", [](Configurations& c) { c.setFirstOpened(true); },
         [](const Configurations& c) { return text(c.isFirstOpened); }, "true"},
        {"no wss", "Setting/bNoWss", [](Configurations& c) { c.setNoWss(false); },
         [](const Configurations& c) { return text(c.noWss); }, "false"},
        {"ignore firmware", "UserSetting/IgnoreFirmwareUpgrade",
         [](Configurations& c) { c.setIgnoreFirmwareUpgrade(false); },
         [](const Configurations& c) { return text(c.ignoreFirmwareUpgrade); }, "false"},
        {"vandol init", "Setting/bVandolInit", [](Configurations& c) { c.setVandolInit(false); },
         [](const Configurations& c) { return text(c.vandolInit); }, "false"},
        {"ignore version", "UserSetting/IgnoreVersions",
         [](Configurations& c) { c.addIgnoreVersion("2.0.1"); },
         [](const Configurations& c) { return c.ignoreVersions(); }, "[2.0.1]"},
    };
    return cases;
}

// An independent reader of the file, UTF-8 as the program writes it.
std::unique_ptr<QSettings> reader(const QString& file)
{
    auto s = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // Set before any value is read. Without a codec QSettings does not treat the bytes as UTF-8,
    // and the Chinese paths would not come back as written.
    s->setIniCodec("UTF-8");
    return s;
}

// Every key and value as an independent reader sees them (lists joined back).
QMap<QString, QString> snapshot(const QString& file)
{
    const auto s = reader(file);
    QMap<QString, QString> map;
    const QStringList keys = s->allKeys();
    for (const QString& key : keys) {
        const QVariant v = s->value(key);
        // QSettings turns an unquoted comma into a list, and toString() of a list with two entries
        // is empty. ZoomLevel=0.5,1.0 arrives as "0.5" and "1.0" and is joined back to "0.5,1.0",
        // the same text the quoted form gives.
        map.insert(key, v.type() == QVariant::StringList ? v.toStringList().join(',') : v.toString());
    }
    return map;
}

// Reads one key with Python's configparser, in a process of its own.
QString readWithPython(const QString& file, const QString& section, const QString& key)
{
    // RawConfigParser leaves percent signs alone, and optionxform = str keeps the case of key
    // names, which configparser would otherwise turn to lower case. Quotes would stay part of the
    // value, so this suits values that are written bare.
    const QString script = QStringLiteral("import configparser, sys\n"
                                          "p = configparser.RawConfigParser()\n"
                                          "p.optionxform = str\n"
                                          "p.read(sys.argv[1], encoding='utf-8')\n"
                                          "print(p.get(sys.argv[2], sys.argv[3]))\n");
    QProcess py;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes Python print UTF-8 whatever the locale of the machine, matching the fromUtf8 below.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    py.setProcessEnvironment(env);
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, section, key});
    // A failure comes back as text instead of a value, so the caller's QCOMPARE fails and shows
    // Python's own error message.
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(py.readAllStandardError()));
    // trimmed() removes the newline that print adds.
    return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
}

} // namespace

class TestConfigurations : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // The process-wide instance, not a fresh one: what one test loaded or set is still in the
    // fields when the next begins.
    Configurations& cfg = Configurations::instance();

    // Worked out at each call, because init() puts a new directory in place for each test.
    QString iniPath() const { return m_dir->filePath("/config/quillet.ini"); }
    void writeIni(const QByteArray& text)
    {
        m_dir->makeDir("/config");
        QVERIFY(TestSupport::writeFile(iniPath(), text));
    }
    QByteArray iniBytes() const { return TestSupport::readFile(iniPath()); }

private slots:
    void init()
    {
        // cleanup() has already released the previous scope. That matters because reset(new ...)
        // builds the new scope before it would drop an old one, and two would overlap.
        m_dir.reset(new TestSupport::AppDirScope);
        QVERIFY(m_dir->isValid());
        TestSupport::installLogCollector();
    }
    void cleanup() { m_dir.reset(); }
    void cleanupTestCase() { QsLogging::Logger::destroyInstance(); }

    void defaultsWithoutFile()
    {
        // The directory is still empty here, so the values below come from the defaults and not
        // from a file.
        cfg.load();
        QCOMPARE(cfg.language, QString("zh"));
        QCOMPARE(cfg.logLevel, 1);
        QCOMPARE(cfg.logFileMaxSizeM, 2);
        QCOMPARE(cfg.logFileMaxNumber, 5);
        // The built-in address is not pinned, only that there is one; for the server list the
        // number of entries is checked.
        QVERIFY(!cfg.appServer.isEmpty());
        QCOMPARE(cfg.serverList.split(';').size(), 3);
        QCOMPARE(cfg.proxyServer, QString());
        QCOMPARE(cfg.enableRawFileSave, false);
        QCOMPARE(cfg.typingTimeout, 0);
        // This default is not a constant but follows the application directory.
        QCOMPARE(cfg.defaultRecordPath, m_dir->path() + "/record");
        QCOMPARE(cfg.enableDebugUI, false);
        QCOMPARE(cfg.disableBluetooth, false);
        QCOMPARE(cfg.audioValidityTime, -1);
        QCOMPARE(cfg.userArea, 0);
        QCOMPARE(cfg.edition, QString("main"));
        QCOMPARE(cfg.token1, QString());
        QCOMPARE(cfg.token2, QString());
        QCOMPARE(cfg.bufferSize, 40960);
        QCOMPARE(cfg.asrReconnectInterval, 58);
        QCOMPARE(cfg.isFirstOpened, true);
        QCOMPARE(cfg.cleanCache, false);
        QCOMPARE(cfg.webServerPort, 6001);
        QCOMPARE(cfg.restServerPort, 7001);
        QCOMPARE(cfg.useWebServer, false);
        QCOMPARE(cfg.zoomLevel, QString("0.0,-0.5"));
        QCOMPARE(cfg.proxyList, QString());
        QCOMPARE(cfg.proxyNameList, QString());
        QCOMPARE(cfg.noWss, false);
        QCOMPARE(cfg.vandolInit, false);
        QCOMPARE(cfg.ignoreFirmwareUpgrade, false);
        QCOMPARE(cfg.googleAsrUseProxy, false);
        QVERIFY(!cfg.downloadIgnore.isEmpty());

        // The on-demand reads find nothing, and no reading creates the file.
        QCOMPARE(cfg.ignoreVersions(), QString());
        // An invalid variant marks a key that is absent, which is different from a key present
        // with an empty value.
        QVERIFY(!cfg.value("/Debug/DeviceLoginUrl").isValid());
        QVERIFY(!cfg.contains("/Debug/DeviceLoginToken"));
        QVERIFY(!cfg.value("/Setting/EnableGpu").toBool());
        // Hidden entries are listed too, so even a dot file left behind by reading would fail
        // this.
        QVERIFY(
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void valuesFromFile()
    {
        writeIni(kFullIni);
        cfg.load();
        // The file says "korean"; load() turns the stored name into the code that the rest of the
        // program works with.
        QCOMPARE(cfg.language, QString("kor"));
        // "error" is the fifth of the levels counted from trace = 0.
        QCOMPARE(cfg.logLevel, 4);
        QCOMPARE(cfg.logFileMaxSizeM, 7);
        QCOMPARE(cfg.logFileMaxNumber, 9);
        QCOMPARE(cfg.appServer, QString("127.0.0.1:8080"));
        QCOMPARE(cfg.serverList, QString("a.test;b.test"));
        QCOMPARE(cfg.proxyServer, QString("proxy.test:3128"));
        QCOMPARE(cfg.enableRawFileSave, true);
        QCOMPARE(cfg.typingTimeout, 15);
        QCOMPARE(cfg.defaultRecordPath, QString::fromUtf8("/data/录音 文件")); // hand-written UTF-8
        QCOMPARE(cfg.enableDebugUI, true);
        QCOMPARE(cfg.disableBluetooth, true);
        QCOMPARE(cfg.audioValidityTime, 30);
        QCOMPARE(cfg.userArea, 2);
        QCOMPARE(cfg.edition, QString("global"));
        QCOMPARE(cfg.token1, QString("plain-access"));
        QCOMPARE(cfg.token2, QString("plain-refresh"));
        QCOMPARE(cfg.bufferSize, 8192);
        QCOMPARE(cfg.asrReconnectInterval, 30);
        QCOMPARE(cfg.isFirstOpened, false);
        QCOMPARE(cfg.cleanCache, true);
        QCOMPARE(cfg.webServerPort, 6101);
        QCOMPARE(cfg.restServerPort, 7101);
        QCOMPARE(cfg.useWebServer, true);
        // Written without quotes, so QSettings delivers a list of two; load() has to put the comma
        // back.
        QCOMPARE(cfg.zoomLevel, QString("0.5,1.0"));
        QCOMPARE(cfg.proxyList, QString("p1.test:1;p2.test:2"));
        QCOMPARE(cfg.proxyNameList, QString("one;two"));
        QCOMPARE(cfg.noWss, true);
        QCOMPARE(cfg.vandolInit, true);
        QCOMPARE(cfg.ignoreFirmwareUpgrade, true);
        QCOMPARE(cfg.googleAsrUseProxy, true);
        QCOMPARE(cfg.downloadIgnore, QString("docs.test;view.test"));
        // Loading maps the language in memory only.
        QVERIFY(iniBytes().contains("Language=korean"));
    }

    void conversions_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<bool>("noWss");
        // A key that is present but not a number gives 0. The default of 40960 applies only when
        // the key is missing, as in the next rows.
        QTest::newRow("not a number gives 0, FALSE is false")
            << QByteArray("[Debug]\nBufferSize=big\n[Setting]\nbNoWss=FALSE\n") << 0 << false;
        // The flag rows match QVariant::toBool: empty text, "0" and "false" in any case are false,
        // other text is true.
        QTest::newRow("blank flag is false") << QByteArray("[Setting]\nbNoWss=\n") << 40960 << false;
        QTest::newRow("0 is false") << QByteArray("[Setting]\nbNoWss=0\n") << 40960 << false;
        QTest::newRow("any other text is true") << QByteArray("[Setting]\nbNoWss=yes\n") << 40960 << true;
        // The blanks around the equals sign and at the end of the line do not become part of the
        // value, so the number still parses.
        QTest::newRow("numbers with blanks") << QByteArray("[Debug]\nBufferSize = 1024 \n") << 1024 << false;
    }
    void conversions()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, bufferSize);
        QFETCH(bool, noWss);
        writeIni(ini);
        cfg.load();
        QCOMPARE(cfg.bufferSize, bufferSize);
        QCOMPARE(cfg.noWss, noWss);
    }

    void logLevel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("trace") << "trace" << 0;
        QTest::newRow("debug") << "debug" << 1;
        QTest::newRow("info") << "info" << 2;
        QTest::newRow("Warning") << "Warning" << 3;
        QTest::newRow("ERROR") << "ERROR" << 4;
        QTest::newRow("fatal") << "fatal" << 5;
        QTest::newRow("OFF") << "OFF" << 6;
        // The names are looked for in a fixed order, whatever their place in the text: "debug
        // info" holds both, and info wins with 2.
        QTest::newRow("info before debug") << "debug info" << 2;
        // Off wins over the error named first. In the file the unquoted comma also makes this
        // value a list, and load() must still find "off" in it.
        QTest::newRow("off before everything") << "error, but off" << 6;
        // Case does not matter, and "warn" is enough for a match anywhere in the text.
        QTest::newRow("substring anywhere") << "xxWARNxx" << 3;
        // Text without a known name gives 0, the same as trace. A missing key is another matter:
        // it gives the default 1.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("verbose") << "verbose" << 0;
    }
    void logLevel()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        // The parser is checked on its own first and then through the file, so a failure tells
        // which of the two is at fault.
        QCOMPARE(Configurations::parseLogLevel(text), level);
        writeIni("[Setting]\nLogLevel=" + text.toUtf8() + "\n");
        cfg.load();
        QCOMPARE(cfg.logLevel, level);
    }

    void language_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("held");
        QTest::newRow("cn") << "cn"
                            << "zh";
        QTest::newRow("korean") << "korean"
                                << "kor";
        // The whole name has to match: "cn_t" is not taken for "cn", which would give "zh".
        QTest::newRow("cn_t") << "cn_t"
                              << "cht";
        QTest::newRow("indonesian") << "indonesian"
                                    << "id";
        QTest::newRow("en stays") << "en"
                                  << "en";
        QTest::newRow("zh stays") << "zh"
                                  << "zh";
        // Names are case-sensitive, and text that is no known name is kept as it stands.
        QTest::newRow("CN is no name") << "CN"
                                       << "CN";
        // A key present but empty stays empty. Only a missing key falls back to "zh".
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void language()
    {
        QFETCH(QString, stored);
        QFETCH(QString, held);
        writeIni("[Setting]\nLanguage=" + stored.toUtf8() + "\n");
        cfg.load();
        QCOMPARE(cfg.language, held);
    }

    void setterWritesItsKeyAtOnce_data()
    {
        // The row carries an index into setterCases(), since a SetterCase with its functions is
        // not registered as a type that a test column could hold.
        QTest::addColumn<int>("index");
        for (int i = 0; i < setterCases().size(); ++i)
            QTest::newRow(setterCases().at(i).name) << i;
    }
    void setterWritesItsKeyAtOnce()
    {
        QFETCH(int, index);
        const SetterCase& c = setterCases().at(index);
        writeIni(kFullIni);
        cfg.load();
        // Taken after load() and before the setter, so the comparison covers exactly what the
        // setter did to the file.
        const QMap<QString, QString> before = snapshot(iniPath());

        c.call(cfg);

        QCOMPARE(c.member(cfg), c.value);
        QMap<QString, QString> after = snapshot(iniPath());
        QCOMPARE(after.value(c.key), c.value);
        // The changed key is taken out of both maps and the rest must be equal. This catches a
        // setter that loses, adds or alters another key. A key that was not there before, as with
        // IgnoreVersions, is simply not found in the second map.
        after.remove(c.key);
        QMap<QString, QString> others = before;
        others.remove(c.key);
        QCOMPARE(after, others);
        // A fresh load sees the same.
        cfg.load();
        // Checked again after load() to show that the value came from the file and not only from
        // memory.
        QCOMPARE(c.member(cfg), c.value);
    }

    void setterWithoutFileWritesOnlyItsKey()
    {
        cfg.load();
        cfg.setNoWss(true);
        // The defaults that load() put into the fields must not be saved along with the one
        // changed key, or later changes of a default would never reach this file.
        QCOMPARE(snapshot(iniPath()).keys(), QStringList{"Setting/bNoWss"});
    }

    void anotherProcessSeesWrites()
    {
        writeIni(kFullIni);
        cfg.load();
        cfg.setCleanCache(false);
        // Read by another process right after the setter returns, so the value must already be on
        // disk and not wait in a QSettings cache.
        QCOMPARE(readWithPython(iniPath(), "Setting", "bCleanCache"), QString("false"));
        cfg.setCleanCache(true);
        QCOMPARE(readWithPython(iniPath(), "Setting", "bCleanCache"), QString("true"));
        cfg.setAppServer("speed.test:9");
        QCOMPARE(readWithPython(iniPath(), "Setting", "AppServer"), QString("speed.test:9"));
        // Text beyond ASCII is written as UTF-8, not as Qt's escapes.
        cfg.setDefaultRecordPath(QString::fromUtf8("/home/u/录音"));
        QCOMPARE(readWithPython(iniPath(), "UserSetting", "DefaultRecordPath"),
                 QString::fromUtf8("/home/u/录音"));
        // A key that none of the four writes above touched must survive them.
        QCOMPARE(readWithPython(iniPath(), "Debug", "BufferSize"), QString("8192"));
    }

    void addIgnoreVersion_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("stored");
        // An empty version adds nothing. The empty expected text also tells the test that no file
        // may appear.
        QTest::newRow("empty does nothing") << QByteArray() << QStringList{""} << QString();
        QTest::newRow("empty keeps the list")
            << QByteArray("[UserSetting]\nIgnoreVersions=[1.0.0]\n") << QStringList{""} << "[1.0.0]";
        QTest::newRow("one") << QByteArray() << QStringList{"1.2.0"} << "[1.2.0]";
        // A new entry goes to the end, in brackets of its own and with no separator: "[1.0.0]"
        // plus 1.3.1 gives "[1.0.0][1.3.1]".
        QTest::newRow("appended") << QByteArray("[UserSetting]\nIgnoreVersions=[1.0.0]\n")
                                  << QStringList{"1.3.1"} << "[1.0.0][1.3.1]";
        QTest::newRow("twice is listed twice")
            << QByteArray() << QStringList{"1.2.0", "1.2.0"} << "[1.2.0][1.2.0]";
    }
    void addIgnoreVersion()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, versions);
        QFETCH(QString, stored);
        // Without initial text no file is written, so the last check can tell whether
        // addIgnoreVersion created one.
        if (!ini.isEmpty())
            writeIni(ini);
        // No load() comes first: the list is kept in the file and not in a field, so it belongs to
        // the directory init() has just made.
        for (const QString& v : versions)
            cfg.addIgnoreVersion(v);
        QCOMPARE(cfg.ignoreVersions(), stored);
        QCOMPARE(QFile::exists(iniPath()), !stored.isEmpty());
    }

    void onDemandReads()
    {
        writeIni("[Debug]\nDeviceLoginToken=\nDeviceLoginUrl=http://127.0.0.1:1/"
                 "login\n[Setting]\nEnableGpu=true\n");
        // The key has no value and still counts as present. The leading slash makes no difference:
        // the key is found in the [Debug] section.
        QVERIFY(cfg.contains("/Debug/DeviceLoginToken"));
        QCOMPARE(cfg.value("/Debug/DeviceLoginUrl").toString(), QString("http://127.0.0.1:1/login"));
        QVERIFY(cfg.value("/Setting/EnableGpu").toBool());
        // Read at each call: a change by someone else is seen at once.
        writeIni("[Setting]\nEnableGpu=false\n");
        // The second writeIni replaced the whole file, so the [Debug] section is gone together
        // with its keys.
        QVERIFY(!cfg.contains("/Debug/DeviceLoginToken"));
        QVERIFY(!cfg.value("/Debug/DeviceLoginUrl").isValid());
        QVERIFY(!cfg.value("/Setting/EnableGpu").toBool());
    }

    void tokensAreStoredProtected()
    {
        const QString access = "eyJhbGciOiJIUzI1NiJ9.access-7Qm2";
        // Goes beyond ASCII, so the round trip also shows that protecting a token keeps its
        // characters.
        const QString refresh = QString::fromUtf8("refresh-令牌-91x");
        writeIni(kFullIni);
        cfg.load();
        // Taken before setTokens; the two token keys are removed below and the rest must match the
        // file afterwards.
        QMap<QString, QString> others = snapshot(iniPath());
        cfg.setTokens(access, refresh);
        QCOMPARE(cfg.token1, access);

        const QByteArray raw = iniBytes();
        // Looks for an ASCII part of each token in the raw bytes, so it does not depend on how a
        // reader would decode the file.
        QVERIFY2(!raw.contains("access-7Qm2") && !raw.contains("91x"), raw.constData());
        QMap<QString, QString> after = snapshot(iniPath());
        for (const QString& key : {QStringLiteral("User/Token1"), QStringLiteral("User/Token2")}) {
            const QString stored = after.take(key);
            // Needed besides the Base64 check, since empty text also decodes without an error.
            QVERIFY(!stored.isEmpty());
            // The result converts to false at the first character that is not Base64. Without the
            // abort flag such characters would be skipped and plain text could pass.
            QVERIFY(
                QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
            others.remove(key);
        }
        QCOMPARE(after, others); // only the two token keys changed

        // Emptied in memory, so the value compared below can only come from decoding the file.
        cfg.token1.clear();
        cfg.load();
        QCOMPARE(cfg.token1, access);
        QCOMPARE(cfg.token2, refresh);
        // Neither storing nor loading may write the token to the log.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "access-7Qm2"), 0);
    }

    void plainTokenStillLoadsAndIsProtectedAtNextWrite()
    {
        writeIni("[User]\nToken1=plain-access-42\nToken2=plain-refresh-42\n");
        cfg.load();
        QCOMPARE(cfg.token1, QString("plain-access-42"));
        QCOMPARE(cfg.token2, QString("plain-refresh-42"));
        // Setting the same values again is enough to replace the clear text by the protected form.
        // Both tokens begin with "plain-", so one search below covers the two.
        cfg.setTokens(cfg.token1, cfg.token2);
        QVERIFY(!iniBytes().contains("plain-"));
        cfg.load();
        QCOMPARE(cfg.token1, QString("plain-access-42"));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "plain-access-42"), 0);
    }

    void tokenUnderAnotherKeyReadsEmpty()
    {
        // Has its key file at a path of its own, so what it protects cannot be opened with the key
        // Configurations uses.
        const TokenProtector foreign(m_dir->filePath("/elsewhere/token.key"));
        QString stored;
        QVERIFY(foreign.protect("foreign-secret", &stored));
        writeIni("[User]\nToken1=" + stored.toLatin1() + "\nToken2=\n");
        cfg.load();
        // A token that cannot be opened reads as empty; the stored text must not be taken for a
        // plain token and used as it is.
        QCOMPARE(cfg.token1, QString());
        QCOMPARE(cfg.token2, QString());
        const QStringList log = TestSupport::takeLog();
        const QStringList why = log.filter("Token1");
        // One line names the key and the reason, and the token itself stays out of the log.
        QCOMPARE(why.size(), 1);
        QVERIFY2(why.first().contains("another key"), qPrintable(why.first()));
        QCOMPARE(TestSupport::countLines(log, "foreign-secret"), 0);
    }

    void tokenThatCannotBeProtectedIsNotStored()
    {
        // The key folder cannot be made under a plain file.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/not-a-folder"), "x"));
        // Set before load() and setTokens(), so that the key folder is looked for below a plain
        // file during both.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("/not-a-folder")));
        cfg.load();
        cfg.setTokens("clear-access-5", "clear-refresh-5");
        // Restored before the checks: a failing QCOMPARE returns from the test at once and would
        // leave the broken path in place for the tests that follow.
        qputenv("XDG_CONFIG_HOME", saved);

        QCOMPARE(cfg.token1, QString("clear-access-5")); // this session stays signed in
        // Nothing is written in clear text as a fallback; the stored token simply stays empty.
        QVERIFY(!iniBytes().contains("clear-"));
        QCOMPARE(reader(iniPath())->value("User/Token1").toString(), QString());
        const QStringList log = TestSupport::takeLog();
        // One error line per token, each also reported to the statistics.
        const QStringList reported = log.filter("cannot be protected");
        // Two tokens with two lines each, the error and its report to the statistics, make 4
        // lines, 2 of them reports.
        QCOMPARE(reported.size(), 4);
        QCOMPARE(reported.filter("send eror event to statistic").size(), 2);
        QCOMPARE(TestSupport::countLines(log, "clear-access-5"), 0);
    }

    void emptyTokensStayEmpty()
    {
        cfg.load();
        // Stored first so that the empty tokens have something to overwrite.
        cfg.setTokens("a", "b");
        cfg.setTokens(QString(), QString());
        // An empty token is stored as empty and not as the protected form of an empty text, so the
        // file shows that there is none.
        QCOMPARE(reader(iniPath())->value("User/Token1").toString(), QString());
        cfg.load();
        QCOMPARE(cfg.token1, QString());
        QCOMPARE(cfg.token2, QString());
    }
};

CORVANE_TEST_MAIN(TestConfigurations)
#include "tst_configurations.moc"
