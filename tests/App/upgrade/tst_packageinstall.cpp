// What becomes of a downloaded package, on ZIP files made with zip: the
// device-configuration install by model with its backup and VERSION, packages
// whose entries would leave the application folder, a failed install that
// restores the catalogue, the record of an application package, its one
// hand-over to the updater at the next start, and the upgrade service's quit.
#include "LogCollector.h"
#include "TestMain.h"
#include "UpgradeFixture.h"

#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "util/UpgradeHelper.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::countLines;
using TestSupport::takeLog;
using namespace UpgradeTest;

namespace {

// Old and new contents differ, so a comparison of bytes tells whether a file was replaced, kept or
// restored.
const QByteArray kOldA = R"({"name": "old A"})";
const QByteArray kOldShared = R"({"shared": 1})";
const QByteArray kNewA = R"({"name": "new A"})";
const QByteArray kNewB = R"({"name": "new B"})";
// The models are one text separated by commas: 12 and 15 are meant, 7 is not.
const QByteArray kConfigManifest = R"({"upgrade_type": "Config", "upgrade_models": "12,15"})";

// The current device of the main window while it lives.
class CurrentModel
{
public:
    explicit CurrentModel(int model)
    {
        m_context.device = new DeviceHardwareInfo;
        m_context.device->setModel(model);
        // The global points into this object, so the object has to live as long as the code under
        // test may look at the current device. The destructor clears the pointer so that it does
        // not dangle in the next test.
        currentDevice = &m_context;
    }
    ~CurrentModel() { currentDevice = nullptr; }

private:
    DeviceContext m_context;
};

// Every entry under the folder by its relative name: a file's bytes, "<dir>",
// "<pipe>" or "<link> target".
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden entries are listed because a restored catalogue must have them too, and System adds
    // pipes and broken links. Links to folders are not followed, so the walk stays inside the
    // folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray value;
        // Links are tested first, because isDir() and isFile() answer for the target of a link. An
        // unreadable file is recorded by its size, as its bytes cannot be had.
        if (info.isSymLink())
            value = "<link> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            value = "<dir>";
        else if (!info.isFile())
            value = "<pipe>";
        else if (!info.isReadable())
            value = "<unreadable> " + QByteArray::number(info.size());
        else
            value = TestSupport::readFile(path);
        // The key is what follows the folder's own path, such as "/mouse/A", so snapshots of the
        // same folder at two times can be compared directly.
        entries.insert(path.mid(folder.size()), value);
    }
    return entries;
}

// True only if diff ran to its end and found no difference. It exits with 1 for a difference and 2
// for trouble such as a missing folder, and both give false here.
bool sameTree(const QString& a, const QString& b)
{
    QProcess diff;
    diff.start("diff", {"-r", a, b});
    return diff.waitForFinished(10000) && diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0;
}

// A ZIP written by Python's zipfile: entries named exactly as given ("/" first
// included), which zip would not store.
QByteArray pythonZip(const QString& folder, const QList<QPair<QString, QByteArray>>& entries)
{
    // After the archive path the arguments come in pairs: names at 2, 4, 6 and contents at 3, 5,
    // 7. The entries are stored in the order given, which lets a test put a harmless entry before
    // a hostile one. Contents pass as text, so they must be valid UTF-8.
    const QString script = "import zipfile,sys\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for n, d in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                           "        z.writestr(zipfile.ZipInfo(n), d.encode())\n";
    QDir().mkpath(folder);
    const QString path = folder + "/package.zip";
    QStringList arguments{"-c", script, path};
    for (const auto& entry : entries)
        arguments << entry.first << QString::fromUtf8(entry.second);
    QProcess python;
    python.start("python3", arguments);
    // A missing interpreter, a timeout or an error in the script gives an empty array, which
    // hostileEntries() checks before it goes on.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QByteArray();
    return TestSupport::readFile(path);
}

} // namespace

class TestPackageInstall : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> backend;
    UpgradeHelper* helper = UpgradeHelper::instance();

    // Paths lead into the folder of the current Backend, so this is usable between init() and
    // cleanup() only.
    QString app(const QString& relative) const { return backend->app.filePath(relative); }

    // The installed catalogue: two products, a stale backup from last time
    // and a configuration version.
    void installOldCatalogue()
    {
        backend->app.makeDir("/config/device/mouse/A");
        backend->app.makeDir("/config/device/mouse/common");
        TestSupport::writeFile(app("/config/device/mouse/A/device.json"), kOldA);
        TestSupport::writeFile(app("/config/device/mouse/common/shared.json"), kOldShared);
        // The leftover backup tells two cases apart: a successful install must replace it, and a
        // refused package must leave it alone.
        backend->app.makeDir("/config/device-bak/stale");
        TestSupport::writeFile(app("/config/device-bak/stale/old.json"), "stale");
        TestSupport::writeFile(app("/config/VERSION"), "1.1.0");
        // The reference copy lies outside /config, where an install does not reach it. It is made
        // last, from the finished catalogue, and sameTree() compares against it later.
        QDir().mkpath(app("/pristine"));
        QVERIFY(UpgradeHelper::copyDir(app("/config/device"), app("/pristine/device")));
    }

    // The package file in Cache, as a download leaves it.
    QString cachePackage(const QByteArray& bytes)
    {
        backend->app.makeDir("/Cache");
        // The path is the same for each call, so a second package in one test takes the place of
        // the first.
        const QString path = app("/Cache/Corvane-win-1.2.0.zip");
        TestSupport::writeFile(path, bytes);
        return path;
    }

    QByteArray configPackage(const QStringList& extra = QStringList())
    {
        // The package replaces the file of A, adds B and says nothing of common, so one install
        // shows a replaced, a new and an untouched file.
        return makeZip(app("/staging"),
                       {{"manifest.json", kConfigManifest},
                        {"config/device/mouse/A/device.json", kNewA},
                        {"config/device/mouse/B/device.json", kNewB}},
                       extra);
    }

    void writeRecord(const QJsonObject& record) const
    {
        TestSupport::writeFile(app("/config/upgrade_package.json"), QJsonDocument(record).toJson());
    }

    // A stand-in updater that writes its arguments beside itself.
    void installUpdater(const QString& name = "Gristow") const
    {
        const QString path = app("/" + name);
        // The script finds its folder from its own path, whatever the working directory is. It
        // appends, so a second start would leave a second line and be noticed.
        TestSupport::writeFile(path, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/updater-args.txt\"\n");
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(path, QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    }

private slots:
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    void init()
    {
        // A new Backend for each test brings a new application folder, so no catalogue, record or
        // updater is carried over. The log is emptied after it, to leave out what the set-up
        // logged.
        backend = std::make_unique<Backend>();
        takeLog();
    }

    void cleanup() { backend.reset(); }

    // The manifest's models against the current device: reloaded for model 12
    // or without a device, not for model 7; installed in every case.
    void configPackageByModel_data()
    {
        QTest::addColumn<int>("model"); // 0: no current device
        QTest::addColumn<bool>("reload");
        QTest::newRow("model 12") << 12 << true;
        QTest::newRow("model 15") << 15 << true;
        QTest::newRow("model 7") << 7 << false;
        QTest::newRow("no device") << 0 << true;
    }
    void configPackageByModel()
    {
        QFETCH(int, model);
        QFETCH(bool, reload);
        installOldCatalogue();
        const QByteArray package = configPackage();
        QVERIFY(!package.isEmpty());
        const QString path = cachePackage(package);
        // Declared outside the condition so that the device stays current until the test ends,
        // handlePackage() included. For model 0 it stays null and there is no current device.
        std::unique_ptr<CurrentModel> device;
        if (model)
            device = std::make_unique<CurrentModel>(model);
        QSignalSpy reloaded(helper, &UpgradeHelper::reloadDeviceConfig);
        QSignalSpy recorded(helper, &UpgradeHelper::newPackage);

        helper->handlePackage(path, "1.2.0", md5Of(package));

        QCOMPARE(reloaded.size(), reload ? 1 : 0);
        // A configuration package is installed at once and is not recorded for the updater.
        QCOMPARE(recorded.size(), 0);
        QCOMPARE(TestSupport::readFile(app("/config/VERSION")), QByteArray("1.2.0"));
        QCOMPARE(helper->version(), QString("1.2.0"));
        QCOMPARE(TestSupport::readFile(app("/config/device/mouse/A/device.json")), kNewA);
        QCOMPARE(TestSupport::readFile(app("/config/device/mouse/B/device.json")), kNewB);
        // This file is not in the package: the install lays the new files over the catalogue and
        // does not remove what the package leaves out.
        QCOMPARE(TestSupport::readFile(app("/config/device/mouse/common/shared.json")), kOldShared);
        // The backup is the old catalogue, nothing more.
        QVERIFY(sameTree(app("/config/device-bak"), app("/pristine/device")));
        QVERIFY(!QFile::exists(app("/config/upgrade_package.json")));
    }

    // A package that is not the offered one changes nothing.
    void configPackageChecksum_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::newRow("other checksum") << md5Of("other");
        // The digest depends on the bytes of the package, which is made in the test itself, so the
        // row holds only a placeholder.
        QTest::newRow("upper case") << QString(); // filled in below
        QTest::newRow("no checksum") << QString("");
    }
    void configPackageChecksum()
    {
        QFETCH(QString, md5);
        installOldCatalogue();
        const QByteArray package = configPackage();
        const QString path = cachePackage(package);
        // The right digest in capitals is refused as well: the comparison is exact.
        if (QTest::currentDataTag() == QByteArray("upper case"))
            md5 = md5Of(package).toUpper();
        QSignalSpy reloaded(helper, &UpgradeHelper::reloadDeviceConfig);
        helper->handlePackage(path, "1.2.0", md5);
        QCOMPARE(reloaded.size(), 0);
        QVERIFY(sameTree(app("/config/device"), app("/pristine/device")));
        QCOMPARE(TestSupport::readFile(app("/config/VERSION")), QByteArray("1.1.0"));
        // Even the stale backup is still there, so the checksum is tested before any step of the
        // install begins.
        QVERIFY(QFile::exists(app("/config/device-bak/stale/old.json")));
        QVERIFY(countLines(takeLog(), " verification failed.") > 0);
    }

    // Entries that would write outside the application folder refuse the
    // whole package: nothing is written anywhere, the catalogue stays.
    void hostileEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("../ entry") << "climb";
        QTest::newRow("deep ../ entry") << "deep climb";
        QTest::newRow("absolute name") << "absolute";
        QTest::newRow("link") << "link";
        QTest::newRow("two hostile entries") << "two";
    }
    void hostileEntries()
    {
        QFETCH(QString, kind);
        installOldCatalogue();
        // Beside the application folder, where "../x" from it leads.
        const QString name = QFileInfo(backend->app.path()).fileName() + "-outside.txt";
        const QString outside = QFileInfo(backend->app.path()).absolutePath() + "/" + name;
        const QString staging = app("/staging");
        QByteArray package;
        // The entries the log must name.
        QStringList hostile;
        if (kind == "climb") {
            // zip stores only files it can find. From the staging folder "../name" is this file
            // inside the application folder, but unpacked from the application folder the same
            // entry would land beside it.
            TestSupport::writeFile(app("/" + name), "escaped");
            package = makeZip(
                staging, {{"manifest.json", kConfigManifest}, {"config/device/mouse/A/device.json", kNewA}},
                {"../" + name});
            hostile << "../" + name;
        } else if (kind == "deep climb") {
            // Two folders down and three up: the entry starts like a catalogue file and ends one
            // level above the application folder. The harmless entry before it would already be
            // written if names were checked one by one while unpacking.
            hostile << "config/device/../../../" + name;
            package = pythonZip(staging, {{"config/device/mouse/A/device.json", kNewA},
                                          {hostile.first(), "escaped"},
                                          {"manifest.json", kConfigManifest}});
        } else if (kind == "absolute") {
            hostile << outside;
            package = pythonZip(staging, {{"config/device/mouse/A/device.json", kNewA},
                                          {outside, "escaped"},
                                          {"manifest.json", kConfigManifest}});
        } else if (kind == "two") {
            // One folder down and two up, then an absolute name, with a harmless entry between
            // them. Both have to be reported, so the check must not end at the first bad entry.
            hostile << "config/../../" + name << outside + ".2";
            package = pythonZip(staging, {{hostile.at(0), "escaped"},
                                          {"config/device/mouse/A/device.json", kNewA},
                                          {hostile.at(1), "escaped"},
                                          {"manifest.json", kConfigManifest}});
        } else {
            QVERIFY(!makeZip(staging, {{"manifest.json", kConfigManifest}}).isEmpty());
            QVERIFY(QFile::link(outside, staging + "/config-link"));
            // With -y zip stores the link itself and not what it points to; the target does not
            // exist. The link is added to the package just made, so the manifest is in it too.
            QVERIFY(runZip(staging, {"-q", "-y", "package.zip", "config-link"}));
            package = TestSupport::readFile(staging + "/package.zip");
            hostile << "config-link";
        }
        QVERIFY(!package.isEmpty());
        const QString path = cachePackage(package);
        QSignalSpy reloaded(helper, &UpgradeHelper::reloadDeviceConfig);
        helper->handlePackage(path, "1.2.0", md5Of(package));
        // The file outside is missing before the call, so its absence now shows that nothing
        // escaped.
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(!QFileInfo(app("/config-link")).isSymLink());
        QVERIFY(sameTree(app("/config/device"), app("/pristine/device")));
        QCOMPARE(TestSupport::readFile(app("/config/VERSION")), QByteArray("1.1.0"));
        QCOMPARE(reloaded.size(), 0);
        QVERIFY(!QFileInfo::exists(outside + ".2"));
        const QStringList refusals = takeLog().filter("package refused, entry");
        // Both the number of refusals and the names count: one line for each hostile entry and
        // none for the harmless ones.
        QCOMPARE(refusals.size(), hostile.size());
        for (const QString& entry : hostile)
            QVERIFY2(refusals.filter(entry).size() == 1, qPrintable(entry));
    }

    // A package whose write fails half-way leaves the catalogue byte for byte
    // as it was and keeps VERSION: restored from a whole backup, or never
    // touched when no whole backup could be made (then the old backup stays).
    void failedInstallKeepsTheCatalogue_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("backedUp");
        // A hidden file can be copied, so here the backup is whole and the install starts, fails
        // at Z and is undone. The three other obstacles already stop the backup.
        QTest::newRow("whole backup") << "hidden file" << true;
        QTest::newRow("unreadable file in a subfolder") << "unreadable" << false;
        QTest::newRow("pipe in a subfolder") << "pipe" << false;
        QTest::newRow("name too long for the backup") << "long name" << false;
    }
    void failedInstallKeepsTheCatalogue()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, backedUp);
        // For root, taking the permissions away is no obstacle: the file would be copied and the
        // backup would succeed.
        if (obstacle == "unreadable" && ::geteuid() == 0)
            QSKIP("the superuser reads any file");
        installOldCatalogue();
        // A file where the package needs a folder.
        TestSupport::writeFile(app("/config/device/mouse/Z"), "a file");
        const QString sub = backend->app.makeDir("/config/device/mouse/common/extra");
        if (obstacle == "hidden file") {
            QVERIFY(TestSupport::writeFile(sub + "/.notes", "hidden"));
        } else if (obstacle == "unreadable") {
            QVERIFY(TestSupport::writeFile(sub + "/secret.json", "{}"));
            QVERIFY(QFile::setPermissions(sub + "/secret.json", QFile::Permissions()));
        } else if (obstacle == "pipe") {
            // A pipe is no regular file, so there are no contents to copy, and opening it to read
            // could wait for a writer without end.
            QCOMPARE(::mkfifo(QFile::encodeName(sub + "/pipe").constData(), 0600), 0);
        } else {
            // A path the catalogue can hold, but "device-bak" and the copy's
            // suffix make it longer than any path may be.
            QString folder = sub;
            // Each turn adds 201 characters, so the folder ends between 3850 and 4050 long.
            while (folder.size() < 3850)
                folder += "/" + QString(200, 'd');
            QVERIFY(QDir().mkpath(folder));
            // The name fills the path up to 4093 characters and is itself 42 to 242 long, below
            // the usual limit of 255. Linux allows 4095 characters and the closing zero;
            // "device-bak" in place of "device" adds 4 and gives 4097, which is too long.
            const QString name = QString(4093 - folder.size() - 1, 'f');
            QVERIFY(TestSupport::writeFile(folder + "/" + name, "long"));
        }
        // Taken after the obstacle is in place, because the obstacle belongs to the state that has
        // to be kept. A snapshot is used rather than sameTree(), since diff could not read the
        // unreadable file.
        const QMap<QString, QByteArray> before = snapshot(app("/config/device"));
        const QMap<QString, QByteArray> oldBackup = snapshot(app("/config/device-bak"));
        const QByteArray package = makeZip(app("/staging"), {{"manifest.json", kConfigManifest},
                                                             {"config/device/mouse/A/device.json", kNewA},
                                                             {"config/device/mouse/Z/device.json", kNewB}});
        const QString path = cachePackage(package);
        QSignalSpy reloaded(helper, &UpgradeHelper::reloadDeviceConfig);
        helper->handlePackage(path, "1.2.0", md5Of(package));
        QCOMPARE(reloaded.size(), 0);
        QCOMPARE(snapshot(app("/config/device")), before);
        QCOMPARE(TestSupport::readFile(app("/config/VERSION")), QByteArray("1.1.0"));
        QCOMPARE(helper->version(), QString("1.1.0"));
        const QStringList log = takeLog();
        // The message has to appear when no whole backup could be made, and must be missing when
        // one was.
        QCOMPARE(countLines(log, "backup device config failed") > 0, !backedUp);
        if (!backedUp)
            QCOMPARE(snapshot(app("/config/device-bak")), oldBackup);
        // After a restore just "device" is left, as the backup has been used up. Without a backup
        // there are "device" and the old "device-bak". A half-made copy with "device" in its name
        // would raise the count.
        QCOMPARE(entriesOf(app("/config")).filter("device").size(), backedUp ? 1 : 2);
        // Makes the file readable again before the folder is cleared away. In the other rows there
        // is no such file and the call merely returns false.
        QFile::setPermissions(sub + "/secret.json", QFile::ReadOwner | QFile::WriteOwner);
    }

    // Anything but a configuration manifest is an application package: its
    // record, indented, and newPackage.
    void applicationPackageIsRecorded_data()
    {
        QTest::addColumn<QString>("manifestName"); // empty: none
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no manifest") << QString() << QByteArray() << QString();
        QTest::newRow("app manifest in a folder")
            << "bin/Manifest.JSON" << QByteArray(R"({"upgrade_type": "app"})") << QString();
        // A manifest that cannot be parsed is logged, and the package then counts as an
        // application package.
        QTest::newRow("broken manifest")
            << "manifest.json" << QByteArray("{not json") << "Failed to parse JSON ";
    }
    void applicationPackageIsRecorded()
    {
        QFETCH(QString, manifestName);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, logged);
        QMap<QString, QByteArray> files{{"bin/Corvane", "program bytes"}};
        if (!manifestName.isEmpty())
            files.insert(manifestName, manifest);
        const QByteArray package = makeZip(app("/staging"), files);
        const QString path = cachePackage(package);
        QSignalSpy recorded(helper, &UpgradeHelper::newPackage);
        helper->handlePackage(path, "1.2.0", md5Of(package));
        QCOMPARE(recorded.size(), 1);
        const QByteArray text = TestSupport::readFile(app("/config/upgrade_package.json"));
        // Compared as bytes, so the layout counts too. The order in which the keys are written
        // here does not matter, because QJsonObject sorts them.
        QCOMPARE(text, QJsonDocument(
                           QJsonObject{{"version", "1.2.0"}, {"package_file", path}, {"md5", md5Of(package)}})
                           .toJson(QJsonDocument::Indented));
        // An application package is recorded but not unpacked; its program file must not appear in
        // the application folder.
        QVERIFY(!QFile::exists(app("/bin/Corvane")));
        if (!logged.isEmpty())
            QVERIFY(countLines(takeLog(), logged) > 0);
    }

    // The manifest is read from a fresh temporary file of our own, whatever
    // its entry calls itself.
    void manifestGoesToAFreshFile()
    {
        // If the entry's name were used as a path, the file would be written several folders above
        // the target.
        const QByteArray package =
            pythonZip(app("/staging"), {{"../../../../manifest.json", kConfigManifest}, {"x.txt", "x"}});
        const QString path = cachePackage(package);
        const QString extracted = UpgradeHelper::extractManifest(path);
        QVERIFY(!extracted.isEmpty());
        QCOMPARE(QFileInfo(extracted).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(QFileInfo(extracted).fileName().startsWith("corvane-manifest-"));
        QCOMPARE(TestSupport::readFile(extracted), kConfigManifest);
        // The extracted file is left to the caller, who has to remove it.
        QVERIFY(QFile::remove(extracted));
        // What is not an archive gives an empty path. This package takes the place of the first
        // one in Cache.
        QVERIFY(UpgradeHelper::extractManifest(cachePackage("not a zip")).isEmpty());
    }

    // The recorded package goes to the updater at the next start, once.
    void handOverAtStart()
    {
        installUpdater();
        const QByteArray bytes = "package bytes";
        const QString path = cachePackage(bytes);
        helper->savePackageRecord(path, "1.2.0", md5Of(bytes));
        // The order matters: the check finds the record fit, and startLocalUpdate() then starts
        // the updater for it.
        QVERIFY(helper->checkLocalPackage());
        QVERIFY(helper->startLocalUpdate());
        const QString args = app("/updater-args.txt");
        // Polled, since the updater is a process of its own and writes its line some time later.
        // Exactly one line is expected, with the command and the path of this program.
        QTRY_COMPARE(TestSupport::readLines(args),
                     QStringList{"do_local_update " + QCoreApplication::applicationFilePath()});
        // The next starts go on without the updater.
        QVERIFY(!helper->checkLocalPackage());
        QVERIFY(!helper->checkLocalPackage());
        // The record is still there after the hand-over and still names the package; it is its
        // mark that stops a second one.
        const QJsonObject record =
            QJsonDocument::fromJson(TestSupport::readFile(app("/config/upgrade_package.json"))).object();
        QCOMPARE(record.value("package_file").toString(), path);
        // A new package is handed over again.
        helper->savePackageRecord(path, "1.3.0", md5Of(bytes));
        QVERIFY(helper->checkLocalPackage());
    }

    // An updater that cannot start lets the program start, now and later.
    void updaterThatDoesNotStart()
    {
        // The setting names the updater in place of the default one in the application folder;
        // nothing exists at this path.
        backend->setIni("Setting/UpdaterProgram", app("/no-such-updater"));
        const QByteArray bytes = "package bytes";
        helper->savePackageRecord(cachePackage(bytes), "1.2.0", md5Of(bytes));
        QVERIFY(helper->checkLocalPackage());
        QVERIFY(!helper->startLocalUpdate());
        // A failed start uses up the record as a successful one does, so the program is not held
        // up by the same package at its next start.
        QVERIFY(!helper->checkLocalPackage());
        QVERIFY(!helper->startUpgradeProgram());
    }

    // What keeps a record from the updater.
    void recordRefused_data()
    {
        QTest::addColumn<QByteArray>("record"); // "%1": package path, "%2": its md5
        // The rows change one thing at a time in a record that handOverAtStart() shows to be good
        // with version 1.2.0; the last one is no record at all.
        QTest::newRow("not newer") << QByteArray(R"({"version":"1.0.0","package_file":"%1","md5":"%2"})");
        QTest::newRow("older") << QByteArray(R"({"version":"0.9","package_file":"%1","md5":"%2"})");
        QTest::newRow("no version") << QByteArray(R"({"package_file":"%1","md5":"%2"})");
        // "%3" is the same digest in capitals, which the test fills in like the other two.
        QTest::newRow("md5 in upper case")
            << QByteArray(R"({"version":"1.2.0","package_file":"%1","md5":"%3"})");
        QTest::newRow("empty md5") << QByteArray(R"({"version":"1.2.0","package_file":"%1","md5":""})");
        QTest::newRow("missing package")
            << QByteArray(R"({"version":"1.2.0","package_file":"%1.gone","md5":"%2"})");
        QTest::newRow("handed over") << QByteArray(
            R"({"version":"1.2.0","package_file":"%1","md5":"%2","handed_over":true})");
        QTest::newRow("not JSON") << QByteArray("%1 %2");
    }
    void recordRefused()
    {
        QFETCH(QByteArray, record);
        installUpdater();
        const QByteArray bytes = "package bytes";
        const QString path = cachePackage(bytes);
        // The path and the digests are known only now, after the package was written, so the
        // placeholders in the row are replaced here.
        record.replace("%1", path.toUtf8())
            .replace("%2", md5Of(bytes).toLatin1())
            .replace("%3", md5Of(bytes).toUpper().toLatin1());
        TestSupport::writeFile(app("/config/upgrade_package.json"), record);
        QVERIFY(!helper->checkLocalPackage());
        // No record at all is the ordinary case, and it too must let the program start.
        QFile::remove(app("/config/upgrade_package.json"));
        QVERIFY(!helper->checkLocalPackage());
    }

    // The quit command, as the service reads it.
    void serviceQuit()
    {
        // The process number keeps test runs side by side from answering on the same name.
        const QString name =
            QString("corvane-upgrade-test-%1.upgradeservice").arg(QCoreApplication::applicationPid());
        backend->setIni("Setting/UpgradeServiceName", name);
        QCOMPARE(UpgradeHelper::serviceName(), name);
        QLocalServer service;
        // Clears a socket file left by a run that crashed, which would make listen() fail on Unix.
        QLocalServer::removeServer(name);
        QVERIFY(service.listen(name));
        QByteArray message;
        connect(&service, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = service.nextPendingConnection();
            // The message may come in several pieces, so they are collected, and the wait below
            // ends once they form a whole JSON object.
            connect(socket, &QLocalSocket::readyRead, [&message, socket] { message += socket->readAll(); });
        });
        helper->quitUpgradeService();
        QTRY_VERIFY(QJsonDocument::fromJson(message).isObject());
        QCOMPARE(QJsonDocument::fromJson(message).object(),
                 (QJsonObject{{"command", "quit"}, {"params", QJsonObject()}}));
        // The object was compared above; this compares the bytes, so the indented layout is fixed
        // as well.
        QCOMPARE(message, QJsonDocument(QJsonObject{{"command", "quit"}, {"params", QJsonObject()}})
                              .toJson(QJsonDocument::Indented));
        service.close();
        // Nobody listening: logged, and the quit goes on.
        helper->quitUpgradeService();
        QVERIFY(countLines(takeLog(), "upgrade service not reached") > 0);
    }

    void copyDirWithoutSource()
    {
        // A missing source is reported as a failure before the target is created, so no empty
        // folder is left that could pass for a copy.
        QVERIFY(!UpgradeHelper::copyDir(app("/none"), app("/target")));
        QVERIFY(!QFile::exists(app("/target")));
    }
};

CORVANE_TEST_MAIN(TestPackageInstall)
#include "tst_packageinstall.moc"
