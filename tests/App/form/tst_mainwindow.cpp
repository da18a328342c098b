// The main window base on a real window (Xvfb): tray menu, low-battery blink,
// window activation, device-change rescans, upgrade and firmware prompts, the
// mouse-wheel hook and the quit sequence.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "MainWindowFixture.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/control/Toast.h"
#include "systems/DeviceChangeWatcher.h"
#include "systems/MouseHook.h"
#include "systems/fake/FakeHooks.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/UpgradeHelper.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <memory>

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Runs the application's event loop until something quits it or the time
// is up; 0 when it was quit, 99 on time-out.
int runEventLoop(int timeoutMs)
{
    // The guard lives on the stack, so a loop that is quit early destroys it and no late exit(99)
    // can end the next loop. exec() returns the value given to exit(), and a plain quit() gives 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(timeoutMs);
    return QCoreApplication::exec();
}

// An icon that yields no image counts as not transparent, so a missing picture can't pass for the
// blank phase of the blink.
bool isTransparent(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// Doesn't compare pictures: a non-null icon passes unless all of its pixels at 16x16 are
// transparent.
bool isLogo(const QIcon& icon)
{
    return !icon.isNull() && !isTransparent(icon);
}

// Texts come in menu order, so comparing the list also checks the positions that other tests use
// to trigger entries.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Where QDesktopServices would open files.
class OpenedFiles : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must stay a slot with this name, because initTestCase() registers it with QDesktopServices
    // by the string "open".
    void open(const QUrl& url) { urls << url; }
};

// Records the keys the mouse-wheel gestures resolve to.
class KeyLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;
    QList<DeviceKeyEvent> keys;
    // Returning true reports the key as handled; the event is only stored for the test to look at.
    bool resolveKey(const DeviceKeyEvent& event) override
    {
        keys << event;
        return true;
    }
};

// Runs a check when the route registry drops the route it was registered with.
struct ClearProbe
{
    // Must be set before the probe is destroyed: calling an empty std::function throws, and a
    // throw out of a destructor ends the process.
    std::function<void()> check;
    ~ClearProbe() { check(); }
};

// Order matters: tests trigger the scan entry as index 2 and the quit entry as the last one.
const QStringList kStandardMenu{"打开", "检查更新", "扫描蓝牙设备", "退出"};
// Differs from the standard menu in the second entry alone, so index 1 shows the progress while a
// download runs.
const QStringList kDownloadMenu{"打开", "显示更新进度", "扫描蓝牙设备", "退出"};

} // namespace

// Each test gets a new window, but the helpers, monitors, configuration and toast are singletons
// that live through the whole run. What a test changes in them has to be put back, in init() or by
// the test itself.
class TestMainWindowBase : public QObject
{
    Q_OBJECT

    // One folder for the whole run: the BLE plug-in loads from it once.
    TestSupport::AppDirScope appDir;
    std::unique_ptr<TestMainWindow> window;
    OpenedFiles opened;

    // Emits the signal alone. A test that needs the offer's data, such as its checksum, has to
    // store it in the helper separately.
    void emitNewVersion(const QString& version = "2.0.1", bool mandatory = false)
    {
        emit UpgradeHelper::instance()->newVersion(version, mandatory, "title", "notes");
    }

private slots:
    void initTestCase()
    {
        // QFile::copy doesn't overwrite, so this also fails if the file is already there. A
        // failure here keeps QtTest from running the tests.
        QVERIFY(QFile::copy(QStringLiteral(FIRMWARE_PLUGIN), appDir.filePath("/libVasquen.so")));
        // From here on, opening a file URL through QDesktopServices lands in the recorder, so no
        // installer is really started.
        QDesktopServices::setUrlHandler("file", &opened, "open");
        // The fake backend has to be in place before a test activates the mouse hook, or the real
        // one would be asked for.
        MouseHook::setBackendFactory(&FakeHooks::createMouse);
        // Trace level keeps the lowest-level lines too; many checks below count log lines.
        TestSupport::installLogCollector(QsLogging::TraceLevel);
    }
    void init()
    {
        // Shared settings are reset before the window is built. The language decides the Chinese
        // menu texts the tests compare, and other tests switch Bluetooth off or suppress the
        // toast.
        Configurations::instance().disableBluetooth = false;
        Configurations::instance().language = "zh";
        Toast::instance()->setSuppressed(false);
        window = std::make_unique<TestMainWindow>();
        window->resize(500, 400);
        opened.urls.clear();
        // Throws away what building the window logged, so a test counts only the lines it causes
        // itself.
        takeLog();
    }
    void cleanup()
    {
        // Destroyed before the wait, so that deletions it posts are carried out there and not in
        // the middle of the next test.
        window.reset();
        QTest::qWait(10); // deferred deletes
    }
    // The handler points to a member of this object and must not outlast it.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void trayAndTitle()
    {
        QSystemTrayIcon* tray = window->trayIcon();
        QCOMPARE(tray->contextMenu(), window->trayMenu());
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
        QCOMPARE(tray->toolTip(), QStringLiteral("Quillet"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillet"));
        QVERIFY(tray->isVisible());
        QVERIFY(isLogo(tray->icon()));
        QVERIFY(isLogo(window->windowIcon()));
        QCOMPARE(window->currentScreen(), QGuiApplication::primaryScreen());
        TestMainWindow another(false);
        // The fixture window's own start-up lines were taken in init(), so the one counted here
        // comes from the second window.
        QCOMPARE(countLines(takeLog(), "transparent icon:"), 1);
    }

    void lowBatteryBlinks()
    {
        QSystemTrayIcon* tray = window->trayIcon();
        emit window->lowBatteryWarning();
        QCOMPARE(window->blinkAnimation()->state(), QAbstractAnimation::Running);
        QCOMPARE(tray->toolTip(), QStringLiteral("设备电量低，请及时充电"));
        // The icon goes away and comes back while the animation runs.
        QTRY_VERIFY_WITH_TIMEOUT(isTransparent(tray->icon()), 2000);
        // Waiting for the logo as well proves that the icon alternates; an icon that just vanished
        // would pass the first wait.
        QTRY_VERIFY_WITH_TIMEOUT(isLogo(tray->icon()), 2000);

        // A second warning while blinking changes nothing.
        tray->setToolTip("unchanged");
        // The marker text makes a restart visible, since starting to blink sets the tool tip to
        // the battery warning.
        emit window->lowBatteryWarning();
        QCOMPARE(tray->toolTip(), QStringLiteral("unchanged"));
        QCOMPARE(window->blinkAnimation()->state(), QAbstractAnimation::Running);

        // Puts the icon into its blank phase by hand. Without this the recovery might begin while
        // the logo is showing, and the check below would pass without anything being restored.
        window->sltVariantChanged(1);
        QVERIFY(isTransparent(tray->icon()));
        emit window->lowBatteryRecovery();
        QCOMPARE(window->blinkAnimation()->state(), QAbstractAnimation::Stopped);
        QVERIFY(isLogo(tray->icon()));
        QCOMPARE(tray->toolTip(), QStringLiteral("Quillet"));
        const QStringList log = takeLog();
        // The ignored second warning is logged too, hence two start lines for one running
        // animation and one stop.
        QCOMPARE(countLines(log, "start blinking ..."), 2);
        QCOMPARE(countLines(log, "stop blinking ..."), 1);
    }

    void recoveryWithoutBlinkRestoresTheLogo()
    {
        QSystemTrayIcon* tray = window->trayIcon();
        // Calls the animation's slot without an animation: 1 blanks the icon and 2 brings the logo
        // back. The recovery has to restore icon and tool tip even though nothing is running.
        window->sltVariantChanged(1);
        tray->setToolTip("other");
        emit window->lowBatteryRecovery();
        QVERIFY(isLogo(tray->icon()));
        QCOMPARE(tray->toolTip(), QStringLiteral("Quillet"));
        window->sltVariantChanged(2);
        QVERIFY(isLogo(tray->icon()));
    }

    void trayClickShowsTheWindow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
        QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    }
    void trayClickShowsTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, shown);
        // The dialog is needed first, because the close button hides window and dialog together
        // and the click is then checked on both.
        emitNewVersion();
        UpgradeDialog* dialog = window->upgradeDialog();
        window->btnMenu_Close_clicked();
        QVERIFY(window->isHidden());
        QVERIFY(dialog->isHidden());
        // Set to true so that the single click has something to undo. The other reasons must leave
        // the window, the dialog and the toast as they are.
        Toast::instance()->setSuppressed(true);
        window->activatedSysTrayIcon(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(window->isVisible(), shown);
        QCOMPARE(dialog->isVisible(), shown);
        QCOMPARE(Toast::instance()->isSuppressed(), !shown);
    }

    // The counterpart to the tray click: with the same starting state, the menu's open entry
    // brings back the window but not the upgrade dialog.
    void openEntryLeavesTheDialogHidden()
    {
        emitNewVersion();
        window->btnMenu_Close_clicked();
        window->openTriggered();
        QVERIFY(window->isVisible());
        QVERIFY(window->upgradeDialog()->isHidden());
    }

    void closingOnlyHides()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCloseEvent close;
        QApplication::sendEvent(window.get(), &close);
        // An ignored close event keeps the window alive, and the tray icon stays as the way back
        // to it.
        QVERIFY(!close.isAccepted());
        QVERIFY(window->isHidden());
        QVERIFY(window->trayIcon()->isVisible());
        window->show();
        // QWidget::close() returns false when the close event was ignored, so this covers the
        // ordinary way of closing as well as the event sent by hand.
        QVERIFY(!window->close());
        QVERIFY(window->isHidden());
    }

    void deviceChangeSchedulesOneScan()
    {
        // HID and Bluetooth scans are treated differently: notices close together are merged into
        // one HID scan, while each of them leads to a Bluetooth scan of its own.
        QSignalSpy bleScans(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        window->deviceNodesChanged();
        QVERIFY(HidMonitor::instance()->rescanTimer().isActive());
        QCOMPARE(HidMonitor::instance()->rescanTimer().interval(), 500);
        // Shorter than the 500 ms interval, so the first rescan is still pending when the next
        // notice restarts the timer. The notices come at about 0, 200 and 200 ms, which puts the
        // single scan near 700 ms.
        QTest::qWait(200);
        window->deviceNodesChanged();
        // The udev watcher of hidraw devices feeds the same handler.
        auto* watcher = window->findChild<DeviceChangeWatcher*>();
        QVERIFY(watcher);
        emit watcher->devicesChanged();
        QStringList log = takeLog();
        QCOMPARE(countLines(log, "HidMonitor Finish Scan"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(bleScans.count(), 3, 2000);
        // Longer than one interval, so a second HID scan left over from an earlier notice would
        // show up in the count.
        QTest::qWait(600);
        log += takeLog();
        // One scan, 500 ms after the last of the three notices.
        QCOMPARE(countLines(log, "HidMonitor Finish Scan"), 1);
        QCOMPARE(countLines(log, "Run BlueToothMonitor"), 3);
        QCOMPARE(countLines(log, "DBT_DEVNODES_CHANGED"), 3);
    }

    void deviceChangeWithoutBluetooth()
    {
        // Set before the notice arrives; init() switches Bluetooth on again for the next test.
        Configurations::instance().disableBluetooth = true;
        QSignalSpy bleScans(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        window->deviceNodesChanged();
        QStringList log;
        // The lines found while polling are gathered in log, so the count after the extra wait
        // still includes the scan seen here.
        QTRY_COMPARE(TestSupport::linesSoFar(log, "HidMonitor Finish Scan"), 1);
        // A Bluetooth scan would have been due with the rescan.
        QTest::qWait(300);
        log += takeLog();
        QCOMPARE(countLines(log, "HidMonitor Finish Scan"), 1);
        QCOMPARE(countLines(log, "Run BlueToothMonitor"), 0);
        QCOMPARE(bleScans.count(), 0);
    }

    void scanEntryScansBothAtOnce()
    {
        QSignalSpy bleScans(BlueToothMonitor::instance(), &BlueToothMonitor::startScan);
        // Index 2 is the scan entry. Both counts are checked without running the event loop, so
        // the scans have to start inside the trigger and not through the delayed rescan.
        window->trayMenu()->actions().at(2)->trigger();
        QCOMPARE(bleScans.count(), 1);
        QCOMPARE(countLines(takeLog(), "HidMonitor Finish Scan"), 1);
    }

    void newVersionOpensOneDialog()
    {
        // The window starts hidden, which shows that the offer itself brings it up along with the
        // dialog.
        QVERIFY(window->isHidden());
        emitNewVersion("2.0.1", true);
        QVERIFY(window->isVisible());
        UpgradeDialog* first = window->upgradeDialog();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->version(), QStringLiteral("2.0.1"));
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        // While the first dialog is visible a further offer is dropped: neither the object nor the
        // version it shows may change.
        emitNewVersion("2.0.2");
        QCOMPARE(window->upgradeDialog(), first);
        QCOMPARE(first->version(), QStringLiteral("2.0.1"));
        // Closed to the tray: the next offer gets a new dialog.
        window->btnMenu_Close_clicked();
        // Visibility decides, not existence: a dialog that was hidden is replaced, so the new
        // version number gets through.
        emitNewVersion("2.0.2");
        QVERIFY(window->upgradeDialog() != first);
        QCOMPARE(window->upgradeDialog()->version(), QStringLiteral("2.0.2"));
    }

    void progressSwitchesTheTrayEntry()
    {
        emitNewVersion();
        // The helper reports a fraction and the dialog shows whole percent: 0.5 becomes 50.
        emit UpgradeHelper::instance()->downloadProgress(0.5);
        QCOMPARE(menuTexts(window->trayMenu()), kDownloadMenu);
        QCOMPARE(window->upgradeDialog()->progress(), 50);
        QVERIFY(window->upgradeDialog()->isProgressShown());
        emit UpgradeHelper::instance()->downloadProgress(0.999);
        // The percentage is cut off, not rounded: 0.999 gives 99, so 100 doesn't appear before the
        // download is done.
        QCOMPARE(window->upgradeDialog()->progress(), 99);
        // Still four entries after the second report, so the progress entry replaces the update
        // entry once and isn't added again.
        QCOMPARE(window->trayMenu()->actions().size(), 4);

        window->upgradeDialog()->hide();
        window->trayMenu()->actions().at(1)->trigger();
        QVERIFY(window->upgradeDialog()->isVisible());

        // A QPointer turns null when its object dies. The window forgets the dialog at once, but
        // the object itself may go later through the event loop, hence the second check with a
        // wait.
        QPointer<UpgradeDialog> dialog = window->upgradeDialog();
        emit UpgradeHelper::instance()->downloadStop("下载已终止");
        QVERIFY(!window->upgradeDialog());
        QTRY_VERIFY(!dialog);
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
    }

    // Progress, the show-progress entry and firmware notices that come without
    // their dialog are ignored.
    void slotsWithoutTheirDialogDoNothing()
    {
        window->showProgressTriggered();
        window->upgrade_downloadProgress(0.4);
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
        // With a dialog open, 100 would record the prompt 0, as firmwareNotices() shows; without
        // one the list has to stay empty.
        window->firmwareUpgrade_upgradeProgress(100);
        window->firmwareUpgrade_messageTip(-1);
        QVERIFY(window->firmwarePrompts.isEmpty());
        window->upgrade_downloadStop();
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
        QVERIFY(!window->upgradeDialog());
        QVERIFY(!window->firmwareDialog());
    }

    void firmwareNotices()
    {
        FirmwareUpgradeHelper* firmware = FirmwareUpgradeHelper::instance();
        emit firmware->newVersion("1.7", "fw title", "fw notes");
        QVERIFY(window->isVisible());
        FirmwareUpgradeDialog* dialog = window->firmwareDialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!dialog->isMandatory());
        // As with upgrades, an offer that arrives while the dialog is visible doesn't replace it.
        emit firmware->newVersion("1.8", "again", "notes");
        QCOMPARE(window->firmwareDialog(), dialog);
        QVERIFY(countLines(takeLog(), "firmwareUpgrade_newVersion found : fw title") == 1);

        // The plug-in's progress of the downloaded file reaches the dialog.
        emit firmware->downloadComplete("/tmp/firmware.bin", 37);
        QCOMPARE(dialog->progress(), 37);
        // The step from 99 to 100 is the boundary: 99 leaves the dialog open and prompts nothing,
        // 100 hides it and records one prompt with code 0.
        window->firmwareUpgrade_upgradeProgress(99);
        QVERIFY(dialog->isVisible());
        QVERIFY(window->firmwarePrompts.isEmpty());
        window->firmwareUpgrade_upgradeProgress(100);
        QVERIFY(dialog->isHidden());
        QCOMPARE(window->firmwarePrompts, QList<int>{0});

        // Hidden: a new offer makes a new dialog.
        emit firmware->newVersion("1.9", "new", "notes");
        QVERIFY(window->firmwareDialog() != dialog);
    }

    void firmwareMessageTips_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("verification") << -1 << "固件校验失败";
        QTest::newRow("download") << 3 << "固件下载失败";
        // A code without a text of its own gives an empty tip, not an error.
        QTest::newRow("other") << 5 << "";
    }
    void firmwareMessageTips()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // The offer has to come first, since a message tip that arrives without a dialog is
        // ignored.
        emit FirmwareUpgradeHelper::instance()->newVersion("1.7", "t", "notes");
        emit FirmwareUpgradeHelper::instance()->messageTip(code);
        QCOMPARE(window->firmwareDialog()->messageTip(), text);
    }

    void missingInstallerIsReported()
    {
        emitNewVersion();
        const QString path = appDir.filePath("/Downloads/none.exe");
        // The file was never created. The dialog must close and the menu must return to its
        // standard entries even though the installation can't go on.
        emit UpgradeHelper::instance()->downloadComplete(path);
        QVERIFY(!window->upgradeDialog());
        QVERIFY(countLines(takeLog(), "下载出错: 找不到文件 " + path) > 0);
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
        // 99 means that nothing quit the application. The wait is longer than the 900 ms that a
        // real start is known to take at least, so a delayed start would be noticed.
        QCOMPARE(runEventLoop(1500), 99);
        QVERIFY(opened.urls.isEmpty());
    }

    // The installer starts only when its bytes are the offered ones.
    void installerNeedsTheOfferedChecksum_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::addColumn<bool>("started");
        // Must be the same bytes the test writes to the installer file, or the matching rows would
        // fail.
        const QByteArray bytes = "MZ installer bytes";
        const QString good =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        QTest::newRow("matching") << good << true;
        // The checksum comparison has to ignore case, because toHex() gives lower case and an
        // offer may use upper case.
        QTest::newRow("matching, upper case") << good.toUpper() << true;
        // As long as a real MD5 in hex but of other content, so the row fails on the comparison
        // and not on the format.
        QTest::newRow("other file's") << QString(32, '0') << false;
        // An offer without a checksum is refused as well; it doesn't switch the check off.
        QTest::newRow("offer without md5") << QString() << false;
    }
    void installerNeedsTheOfferedChecksum()
    {
        QFETCH(QString, md5);
        QFETCH(bool, started);
        const QString path = appDir.filePath("/Downloads/Corvane-win-2.0.1.exe");
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(TestSupport::writeFile(path, "MZ installer bytes"));
        // Stored before the download is reported complete, because the expected checksum is taken
        // from the stored offer. The URL isn't used here: the completion signal is emitted by
        // hand.
        UpgradeHelper::instance()->storeOffer(
            QJsonObject{{"url", "http://127.0.0.1/setup.exe"}, {"version", "2.0.1"}, {"md5", md5}});
        emitNewVersion();
        emit UpgradeHelper::instance()->downloadComplete(path);
        // The dialog goes away whether the checksum fits or not.
        QVERIFY(!window->upgradeDialog());
        QElapsedTimer clock;
        clock.start();
        const int result = runEventLoop(2500);
        if (started) {
            QCOMPARE(result, 0);
            // The application quits only some time after the installer was accepted; a quit in
            // under 900 ms fails the row.
            QVERIFY(clock.elapsed() >= 900);
            QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        } else {
            QCOMPARE(result, 99);
            QVERIFY(opened.urls.isEmpty());
            QVERIFY(countLines(takeLog(), "下载出错: 安装包校验失败") > 0);
        }
        QCOMPARE(menuTexts(window->trayMenu()), kStandardMenu);
    }

    void wheelGesturesReachTheFirstDevice()
    {
        DeviceContext first;
        auto* logic = new KeyLogic(&first);
        first.logic = logic;
        FunctionImpl impl(window.get(), &first);
        // Building a FunctionImpl enters it in its device context, so both contexts are complete
        // before the hook is activated.
        QCOMPARE(first.functionImpl, &impl);
        DeviceContext second;
        auto* otherLogic = new KeyLogic(&second);
        second.logic = otherLogic;
        FunctionImpl other(window.get(), &second);

        // The first device to ask gets the gestures. The two later calls for the other device are
        // refused, and each logs that the hook is already registered.
        window->activateMouseEvent(&impl);
        window->activateMouseEvent(&other);
        // The registration may finish after the call returns, so the test waits for it before it
        // emits gestures.
        QTRY_VERIFY(MouseEventHelper::instance()->isRegistered());
        QVERIFY(FakeHooks::mouse().installed);
        window->activateMouseEvent(&other);
        emit MouseEventHelper::instance()->leftButtonScrollUp();
        emit MouseEventHelper::instance()->leftButtonScrollDown();
        QTRY_COMPARE(logic->keys.size(), 2);
        // Scrolling up gives key 113 and scrolling down key 114, in the order the gestures were
        // made.
        QCOMPARE(logic->keys.at(0).key, 113);
        QCOMPARE(logic->keys.at(1).key, 114);
        QCOMPARE(logic->keys.at(0).clickCount, 2);
        QCOMPARE(logic->keys.at(0).clickIntervel, 0);
        QVERIFY(otherLogic->keys.isEmpty());
        QCOMPARE(countLines(takeLog(), "已经被注册"), 2);
    }

    // Settings saved, tray hidden, routes cleared, upgrade service told,
    // selected-text capture stopped, then the event loop ends.
    void quitInOrder()
    {
        // The process id keeps test runs on the same machine from sharing one socket name.
        const QString serviceName =
            QStringLiteral("corvane-test-%1.upgradeservice").arg(QCoreApplication::applicationPid());
        {
            // The inner block destroys the QSettings object, which writes the name to the file
            // before the quit sequence needs it.
            QSettings ini(Configurations::filePath(), QSettings::IniFormat);
            ini.setValue("Setting/UpgradeServiceName", serviceName);
        }
        QLocalServer service;
        QVERIFY(service.listen(serviceName));
        QByteArray message;
        connect(&service, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = service.nextPendingConnection();
            // The message may arrive in several pieces, so they are appended until the end is
            // seen.
            connect(socket, &QLocalSocket::readyRead, [&message, socket] { message += socket->readAll(); });
        });

        DeviceConfigHelper::instance()->resetForTesting();
        appDir.makeDir("/config/setting");
        KeyLogic logic;
        QVERIFY(DeviceConfigHelper::instance()->initDeviceSetting("quit-device", &logic));
        const QString settingFile = DeviceConfigHelper::settingFilePath("quit-device");
        // Removed after the device was set up, so if the file exists when the routes are cleared,
        // the quit sequence must have written it.
        QFile::remove(settingFile);
        DeviceContext device;
        GetwordTranslateImpl::instance()->start(&device);

        QStringList atClear;
        auto probe = std::make_shared<ClearProbe>();
        // Takes a snapshot at the moment the routes are dropped, the one point in the middle of
        // the sequence the test can observe. What is done by then comes before the clearing, the
        // rest after it.
        probe->check = [&] {
            atClear << (QFile::exists(settingFile) ? "saved" : "not saved")
                    << (window->trayIcon()->isVisible() ? "tray shown" : "tray hidden")
                    << (GetwordTranslateImpl::instance()->isRunning() ? "capture on" : "capture off");
        };
        IDistributor::instance()->registerRoute(
            "app/quitProbe", "probe",
            [probe](QList<QVariant>*, QMap<QString, QVariant>*) { return CefResult("app/quitProbe"); });
        // The route's handler holds a copy of the pointer. Once the local one is gone that copy is
        // the last, so the probe is destroyed exactly when the registry lets go of the route.
        probe.reset();

        // Posted, not called directly: the quit has to happen inside a running loop, because
        // quitting before exec() has no effect.
        QTimer::singleShot(0, window.get(), [this] { window->trayMenu()->actions().last()->trigger(); });
        QCOMPARE(runEventLoop(5000), 0);
        // The capture is still on at this point and off after the loop, which places its stop
        // behind the clearing of the routes.
        QCOMPARE(atClear, (QStringList{"saved", "tray hidden", "capture on"}));
        QVERIFY(!IDistributor::instance()->find(Query, "app/quitProbe"));
        QVERIFY(!GetwordTranslateImpl::instance()->isRunning());
        QTRY_VERIFY(message.endsWith("}\n") || message.endsWith("}"));
        const QJsonObject sent = QJsonDocument::fromJson(message).object();
        // Comparing objects ignores spacing and key order; the raw check below pins the indented
        // layout as well.
        QCOMPARE(sent, (QJsonObject{{"command", "quit"}, {"params", QJsonObject()}}));
        QVERIFY(message.contains("\n    \"command\": \"quit\""));
        DeviceConfigHelper::instance()->resetForTesting();
    }

    void quitWithoutUpgradeServiceStillEnds()
    {
        // No service is listening during this test, so the quit command can't be delivered, and
        // the sequence must still reach its end within the time limit.
        QTimer::singleShot(0, window.get(), [this] { window->quitApplication(); });
        QCOMPARE(runEventLoop(5000), 0);
        QVERIFY(!window->trayIcon()->isVisible());
        QCOMPARE(countLines(takeLog(), "GetwordTranslate::stop()"), 1);
    }
};

CORVANE_TEST_GUI_MAIN(TestMainWindowBase)
#include "tst_mainwindow.moc"
