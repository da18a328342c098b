// Start-up's crash reporter: a process that crashes leaves one fatal event in
// the database, tagged with the device in use ("no device" without one), and
// the next start posts it to the crash service.
#include "AppDirScope.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/hid/IHidBackend.h"
#include "startup/CrashReporting.h"
#include "util/AppHelper.h"
#include "util/crash/CrashClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTextCodec>

#include <csignal>
#include <cstring>

namespace {

// The child: the reporter as start-up sets it up, then a crash.
int crashChild(const char* mode)
{
    // The reporter has to be in place before the signal, or no event would be written.
    CrashReporting::init();
    DeviceContext context;
    if (std::strcmp(mode, "device") == 0) {
        HidDeviceEntry entry;
        entry.serialNumber = QStringLiteral("SN42");
        context.device = new DeviceHardwareInfo(entry);
        // The pointer to a local object stays valid because the process ends inside this function.
        currentDevice = &context;
    }
    // Should the process survive the signal, it would exit normally with 0, and runChild would
    // fail on the exit status.
    std::raise(SIGSEGV);
    return 0;
}

} // namespace

// The crashes happen in child processes, which are this same executable started with other
// arguments, so the test process lives on to read what they left. The functions share one
// directory and depend on their order: the event that the last one expects to be posted is the one
// the device crash left there.
class TestCrashReporting : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempAppDir dir;

    // A missing database directory gives an empty list. A file that doesn't parse still counts, as
    // an empty object, so the size checks see it.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        const QDir db(dir.path() + "/.sentry-native");
        for (const QString& name : db.entryList({"*.json"}, QDir::Files))
            list << QJsonDocument::fromJson(TestSupport::readFile(db.filePath(name))).object();
        return list;
    }
    // The working directory is all that tells the child where to put its database. CrashExit
    // requires that the signal still ends the process after the reporter has handled it.
    void runChild(const QString& mode)
    {
        QProcess child;
        child.setWorkingDirectory(dir.path());
        child.start(QCoreApplication::applicationFilePath(), {"crash-child", mode});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

private slots:
    void crashWithoutDevice()
    {
        runChild("none");
        const QList<QJsonObject> all = events();
        QCOMPARE(all.size(), 1);
        const QJsonObject event = all.first();
        QCOMPARE(event.value("level").toString(), QString("fatal"));
        QCOMPARE(event.value("user").toObject().value("uuid").toString(), QString("no device"));
        QVERIFY(event.value("release").toString().startsWith("Quillet-H5-Mornwick-Destop-"));
        const QJsonObject exception =
            event.value("exception").toObject().value("values").toArray().first().toObject();
        QCOMPARE(exception.value("type").toString(), QString("SIGSEGV"));
        QVERIFY(!exception.value("stacktrace").toObject().value("frames").toArray().isEmpty());
    }

    void crashWithDeviceOfUnknownModel()
    {
        // Removes the event of the previous crash, so that exactly one is expected again.
        QDir(dir.path() + "/.sentry-native").removeRecursively();
        runChild("device");
        const QList<QJsonObject> all = events();
        QCOMPARE(all.size(), 1);
        // The serial number comes from the entry. The number in parentheses is what an entry
        // without a known model gets.
        QCOMPARE(all.first().value("user").toObject().value("uuid").toString(), QString("SN42(99999)"));
    }

    // The event of the crash reaches the service at the next start.
    void nextStartPostsTheCrash()
    {
        TestSupport::LoopbackHttpServer service;
        QVERIFY(service.listen());
        {
            // The inner block destroys the QSettings, which writes the file before the
            // configuration is loaded from it.
            QSettings ini(dir.path() + "/config/quillet.ini", QSettings::IniFormat);
            // The last path segment is the project: "/2" here leads to the request path
            // "/api/2/store/".
            ini.setValue(
                "Setting/CrashReportDsn",
                QString("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/2").arg(service.port()));
        }
        AppHelper::setAppDirForTesting(dir.path());
        Configurations::instance().load();
        // The reporter must start in the directory where the child crashed, or it would not find
        // the pending event.
        QDir::setCurrent(dir.path());
        QVERIFY(CrashReporting::init());
        // The wait keeps the event loop turning while the post arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests().isEmpty(), 10000);
        QCOMPARE(service.requests().first().path, QString("/api/2/store/"));
        CrashReporting::close();
        AppHelper::setAppDirForTesting(QString());
    }
};

int main(int argc, char** argv)
{
    // Handled before Qt Test sees the arguments, which it would take for names of test functions.
    if (argc == 3 && std::strcmp(argv[1], "crash-child") == 0) {
        QCoreApplication app(argc, argv);
        return crashChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    TestCrashReporting tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_crashreporting.moc"
