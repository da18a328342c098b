/*
 * Loads built test plug-ins through PluginLoader and the process-wide accessors, and checks the
 * result, the exception type and text, and the moment a library's root object is deleted. Loads
 * inside this process go through attempt(), which turns a thrown pointer into an Outcome that can
 * be compared. What happens after main has returned cannot be seen from inside, so runProbe()
 * starts a separate program with tracing on and the exit tests read the order of its output lines.
 */
#include "AppDirScope.h"
#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "LogCollector.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"
#include "util/PluginLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QPointer>
#include <QProcess>

namespace {

// What one load attempt came to.
struct Outcome
{
    QString kind; // "loaded", "CommException" or "std::exception"
    QString message;
};

// Runs the attempt and catches the pointer types the loader throws, the way
// callers do, deleting what was caught.
template <class F> Outcome attempt(F load)
{
    try {
        load();
        return {QStringLiteral("loaded"), QString()};
    } catch (CommException* e) {
        // The text is copied before the delete, as the exception goes away with the pointer.
        const Outcome outcome{QStringLiteral("CommException"), e->message()};
        delete e;
        return outcome;
    } catch (std::exception* e) {
        const Outcome outcome{QStringLiteral("std::exception"), QString::fromUtf8(e->what())};
        delete e;
        return outcome;
    }
}

// Whether any loader of the process holds the file loaded.
bool loaded(const QString& file)
{
    // A second QPluginLoader on the same file shares its state with the first, and asking
    // isLoaded() does not load the file.
    return QPluginLoader(file).isLoaded();
}

bool copyPlugin(const QString& from, const QString& dir, const QString& baseName)
{
    // Loaders are asked for "<dir>/Vasquen", and Qt finds libVasquen.so from it. QFile::copy()
    // returns false when the target exists already.
    return QFile::copy(from, dir + QStringLiteral("/lib") + baseName + QStringLiteral(".so"));
}

// QDebug writes a QString in quotes, so the expected message needs them too.
QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Names the interface in a data row, since a template argument cannot be one; outcomes() turns it
// back into a type.
enum class Kind { Ble, Proxy, Speed };

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestPluginLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }

    // One loader object per file, as the accessors construct them.
    void outcomes_data()
    {
        QTest::addColumn<QString>("file"); // a built plug-in, or a name in the test folder
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message"); // %1: the path

        QTest::newRow("BLE plug-in") << BLE_PLUGIN << Kind::Ble << "loaded"
                                     << "";
        QTest::newRow("proxy-test plug-in") << PROXY_PLUGIN << Kind::Proxy << "loaded"
                                            << "";
        QTest::newRow("speed tester") << SINDREL_PLUGIN << Kind::Speed << "loaded"
                                      << "";
        // The library loads and has a root object, but that object does not answer to the speed
        // interface, so the failure names the path.
        QTest::newRow("another interface identifier") << BLE_PLUGIN << Kind::Speed << "CommException"
                                                      << "Fail to qobject_cast:%1";
        QTest::newRow("no root object") << NOROOT_PLUGIN << Kind::Speed << "CommException"
                                        << "QPluginLoader instance() is NULL";
        QTest::newRow("missing file") << "Absent" << Kind::Ble << "std::exception"
                                      << "";
        QTest::newRow("not a plug-in") << "libJunk.so" << Kind::Proxy << "std::exception"
                                       << "";
    }

    void outcomes()
    {
        QFETCH(QString, file);
        QFETCH(Kind, kind);
        QFETCH(QString, outcome);
        QFETCH(QString, message);

        TestSupport::TempAppDir dir;
        const QString path = QFileInfo(file).isAbsolute() ? file : dir.filePath(file);
        if (file == QLatin1String("libJunk.so"))
            QVERIFY(TestSupport::writeFile(path, "not a library"));
        // ignoreMessage() also fails the test when the message does not come, so this checks that
        // the debug line is printed.
        if (outcome == QLatin1String("loaded"))
            QTest::ignoreMessage(QtDebugMsg, qPrintable(quoted(path) + QStringLiteral(" Loaded!")));
        TestSupport::takeLog();

        // Clears itself when the root object is deleted, which makes the unload visible after the
        // loader is gone.
        QPointer<QObject> root;
        bool wasLoaded = false;
        const auto load = [&](auto* loader) {
            // The instance pointer must sit at the very start of the loader object. A failed check
            // returns from this lambda alone; wasLoaded then stays false.
            QCOMPARE(static_cast<void*>(loader), static_cast<void*>(&loader->instance));
            QVERIFY(loader->loader && loader->loader->isLoaded());
            root = loader->loader->instance();
            QCOMPARE(static_cast<QObject*>(loader->instance), root.data());
            wasLoaded = loaded(path);
        };
        const Outcome got = attempt([&] {
            switch (kind) {
            case Kind::Ble: {
                // The loader is local to this block, so it is destroyed before attempt() returns,
                // and the final checks on root and loaded() see the state after it.
                PluginLoader<BlueToothHelperInteface> loader(path);
                load(&loader);
                break;
            }
            case Kind::Proxy: {
                PluginLoader<ProxyTestInterface> loader(path);
                load(&loader);
                break;
            }
            case Kind::Speed: {
                PluginLoader<SpeedTestInterface> loader(path);
                load(&loader);
                break;
            }
            }
        });
        QCOMPARE(got.kind, outcome);
        // arg() warns about a text without %1, so it is skipped for the "is NULL" message.
        if (outcome == QLatin1String("CommException"))
            QCOMPARE(got.message, message.contains("%1") ? message.arg(path) : message);
        if (outcome == QLatin1String("std::exception")) {
            QVERIFY2(got.message.startsWith(path), qPrintable(got.message));
            // The loader's text and the library's reason reach the log file.
            const QStringList lines =
                TestSupport::takeLog().filter(QStringLiteral("PluginLoader Failed to loaded! ") + path);
            QCOMPARE(lines.size(), 1);
            // Skips the path and the two characters after it, leaving the reason, which the log
            // line must contain.
            QVERIFY2(lines.first().contains(got.message.mid(path.size() + 2)), qPrintable(lines.first()));
        }
        if (outcome == QLatin1String("loaded"))
            QVERIFY(wasLoaded);
        // Unloaded with the loader object, or never left loaded after a failure.
        QVERIFY(root.isNull());
        QVERIFY(!loaded(path));
    }

    // The process-wide loaders: the files of the program's folder, the same
    // object on every call, and another try after each failure.
    void accessors()
    {
        TestSupport::AppDirScope dir;
        const QString app = dir.path();
        QVERIFY(copyPlugin(BLE_PLUGIN, app, "Vasquen"));
        QVERIFY(copyPlugin(PROXY_PLUGIN, app, "Ollimar")); // not the screenshot tool
        QVERIFY(copyPlugin(NOROOT_PLUGIN, app, "Sindrel"));
        // No Kelvath yet.

        PluginLoader<BlueToothHelperInteface>* ble = nullptr;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(quoted(app + "/Vasquen") + " Loaded!"));
        QCOMPARE(attempt([&] { ble = &bleHelperLoader(); }).kind, QStringLiteral("loaded"));
        QCOMPARE(&bleHelperLoader(), ble);
        QCOMPARE(bleHelperLoader().instance, ble->instance);
        QCOMPARE(QByteArray(ble->instance->metaObject()->className()), QByteArray("TestBlePlugin"));

        // Two rounds, as a failed load must leave the accessor able to try again and report the
        // same failure.
        for (int call = 0; call < 2; ++call) {
            const Outcome screen = attempt([] { screenShotLoader(); });
            QCOMPARE(screen.kind, QStringLiteral("CommException"));
            QCOMPARE(screen.message, "Fail to qobject_cast:" + app + "/Ollimar");
            const Outcome speed = attempt([] { speedTestLoader(); });
            QCOMPARE(speed.kind, QStringLiteral("CommException"));
            QCOMPARE(speed.message, QStringLiteral("QPluginLoader instance() is NULL"));
        }

        TestSupport::takeLog();
        QCOMPARE(attempt([] { proxyTestLoader(); }).kind, QStringLiteral("std::exception"));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "PluginLoader Failed to loaded! " + app + "/Kelvath"),
                 1);
        // The missing file appears now, and the same accessor that failed above must load it in
        // this same process.
        QVERIFY(copyPlugin(PROXY_PLUGIN, app, "Kelvath"));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(quoted(app + "/Kelvath") + " Loaded!"));
        PluginLoader<ProxyTestInterface>* proxy = nullptr;
        QCOMPARE(attempt([&] { proxy = &proxyTestLoader(); }).kind, QStringLiteral("loaded"));
        QCOMPARE(&proxyTestLoader(), proxy);
        QVERIFY(proxy->instance);
    }

    // At exit only what was loaded is unloaded, once, after main has returned; a
    // file that failed is let go at once, and one never asked for is never opened.
    void exitUnloadsOnlyLoaded()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(copyPlugin(BLE_PLUGIN, dir.path(), "Vasquen"));
        QVERIFY(copyPlugin(PROXY_PLUGIN, dir.path(), "Ollimar"));
        QVERIFY(copyPlugin(BLE_PLUGIN, dir.path(), "Sindrel"));

        // The screen call finds the proxy plug-in under its file name and fails the cast; the
        // proxy call fails because no Kelvath file exists.
        const QStringList lines = runProbe(dir.path(), {"ble", "ble", "screen", "proxy"});
        const int returned = lines.indexOf("main returned");
        // indexOf() gives -1 when the line is missing, also for the empty or one-entry list
        // runProbe() returns on failure.
        QVERIFY2(returned > 0, qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter("libSindrel.so").size(), 0);
        QCOMPARE(lines.filter(QRegularExpression("^ok ble ")).size(), 2);

        // Two "ok ble" lines but one "open": the second call used the library already loaded.
        QCOMPARE(lines.filter(QRegularExpression("^open .*/libVasquen.so$")).size(), 1);
        QCOMPARE(lines.filter("delete TestBlePlugin").size(), 1);
        QVERIFY(lines.indexOf("delete TestBlePlugin") > returned);

        QCOMPARE(lines.filter(QRegularExpression("^open .*/libOllimar.so$")).size(), 1);
        QCOMPARE(lines.filter("delete TestProxyPlugin").size(), 1);
        // The failed cast drops its library at once, so this line comes before the end of main.
        QVERIFY(lines.indexOf("delete TestProxyPlugin") < returned);
        QVERIFY(lines.contains("fail screen CommException Fail to qobject_cast:" + dir.path() + "/Ollimar"));
        QCOMPARE(lines.filter("fail proxy std::exception " + dir.path() + "/Kelvath").size(), 1);
    }

    // The program may end while the speed tester still waits for a server.
    void exitWithChoicePending()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(copyPlugin(SINDREL_PLUGIN, dir.path(), "Sindrel"));
        const QStringList lines = runProbe(dir.path(), {"speed-pending"}, true);
        // A crash during exit makes runProbe() return one entry starting "probe failed", in which
        // this pattern finds nothing.
        QCOMPARE(lines.filter(QRegularExpression("^ok speed-pending ")).size(), 1);
        QCOMPARE(lines.last(), QStringLiteral("main returned"));
    }

private:
    // pendingAtExit: the probe ends with a plug-in's work under way on purpose;
    // what that work holds then is no leak for the sanitizer build to report.
    QStringList runProbe(const QString& dir, const QStringList& calls, bool pendingAtExit = false)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_PLUGIN_TRACE", "1");
        if (pendingAtExit)
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(EXIT_PROBE, QStringList{dir} + calls);
        // Covers a probe that could not start as well as one that hangs; leaving the function
        // destroys the QProcess, which kills a process still running.
        if (!probe.waitForFinished(30000))
            return {};
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return {QStringLiteral("probe failed: ") + out};
        // Dropping empty parts removes the piece after the final newline, so last() is a real
        // line.
        return out.split('\n', Qt::SkipEmptyParts);
    }
};

CORVANE_TEST_MAIN(TestPluginLoader)
#include "tst_pluginloader.moc"
