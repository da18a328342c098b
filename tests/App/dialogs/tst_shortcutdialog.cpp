// The shortcut key dialog offscreen with real key events on its line edit and
// the current device's settings file as the store: a capture saved on OK,
// refused keys keeping the earlier capture, Escape kept from the dialog, and
// OK refused without a capture, a device or the record's shortcut fields.
#include "DialogFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "form/dialog/ShortcutkeyDialog.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "qui/control/KeyLineEdit.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace DialogTest;

namespace {

// Creates a mouse's record or a pointer's, as chosen by the flag. Of the two, the mouse's has the
// shortcut fields, and okRefused() uses the pointer's to show OK being refused.
class SettingLogic : public IDeviceLogic
{
public:
    explicit SettingLogic(bool mouse) : m_mouse(mouse) {}
    BaseSetting* createSetting() override
    {
        if (m_mouse)
            return new MouseSetting();
        return new PointerSetting();
    }

private:
    bool m_mouse;
};

} // namespace

// A key event reaches the line edit, the dialog keeps it as its capture, and OK writes it into the
// current device's settings, whose JSON file the tests read back. A test that expects a save
// therefore calls makeDevice() before OK.
class TestShortcutDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<DeviceContext> device;
    // Not reset between tests. The settings helper is a singleton, and a new key for each device,
    // dev1, dev2 and so on, keeps one test from meeting another's record.
    int deviceNumber = 0;

    // A current device whose new settings record is a mouse's or a pointer's.
    void makeDevice(bool mouse)
    {
        device = std::make_unique<DeviceContext>();
        SettingLogic logic(mouse);
        key = QStringLiteral("dev%1").arg(++deviceNumber);
        device->settings = DeviceConfigHelper::instance()->initDeviceSetting(key, &logic);
        QVERIFY(device->settings);
        // The global is a plain pointer to the context that the member owns, so it must be cleared
        // before that context goes.
        currentDevice = device.get();
    }
    // Gives an empty object when the file cannot be opened or holds no JSON object. Values read
    // from that come out as 0 or an empty string, so a test of a saved value compares it with
    // something else.
    QJsonObject storedFile() const
    {
        QFile file(app->filePath("/config/setting/" + key + ".json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Set by makeDevice() and used by storedFile() to find the file of the device made last.
    QString key;

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    void init()
    {
        app.reset(); // its folder scope ends before the next begins
        app = std::make_unique<AppFolder>();
        app->makeDir("/config/setting"); // as start-up leaves it
        hideToast();
    }
    void cleanup()
    {
        // Cleared before the context is destroyed, so the global never points to a freed one.
        // Running in cleanup(), this happens after a failed test as well.
        currentDevice = nullptr;
        device.reset();
    }

    void texts()
    {
        ShortcutkeyDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("快捷键设置"));
        QCOMPARE(dialog.findChild<QPushButton*>("pbOk")->text(), QString("确定"));
        QCOMPARE(dialog.findChild<QPushButton*>("pbCancel")->text(), QString("取消"));
        QVERIFY(!dialog.parent());
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    }

    void captureSavedOnOk()
    {
        makeDevice(true);
        ShortcutkeyDialog dialog;
        dialog.show();
        QTest::keyClick(dialog.lineEdit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dialog.lineEdit()->text(), QString("Ctrl+Shift+K"));
        dialog.findChild<QPushButton*>("pbOk")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.keyName(), QString("Ctrl+Shift+K"));
        const QJsonObject stored = storedFile();
        // The modifiers are stored as Qt's flags added together: Ctrl is 67108864 and Shift is
        // 33554432, which makes 100663296. The key is stored apart from them, and 75 is Qt::Key_K.
        QCOMPARE(stored.value("mKey_shortcut_modifiers").toInt(), 100663296);
        QCOMPARE(stored.value("mKey_shortcut_key").toInt(), 75);
        QCOMPARE(stored.value("mKey_shortcut_Str").toString(), QString("Ctrl+Shift+K"));
    }

    // Refused and clearing keys leave the earlier capture, which OK saves.
    void earlierCaptureKept_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("toast");
        // An empty toast column means that no message may appear. init() has hidden any toast from
        // an earlier test, so text found later belongs to this one.
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << "快捷键不支持数字！";
        QTest::newRow("a letter alone") << int(Qt::Key_A) << 0 << "快捷键不支持单独数字或者字母！";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "";
        // QDialog closes on Escape by default, so this row also needs the dialog to be visible
        // after the key.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "";
    }
    // Captures Ctrl+Shift+K, sends the row's key after it and asks the dialog for its capture, not
    // the line edit for its text, since a clearing key is among the rows.
    void earlierCaptureKept()
    {
        // This local hides the member of the same name. storedFile() still uses the member and so
        // reads the right file.
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, toast);
        makeDevice(true);
        ShortcutkeyDialog dialog;
        dialog.show();
        QTest::keyClick(dialog.lineEdit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(dialog.lineEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(toastText(), toast);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.keyName(), QString("Ctrl+Shift+K"));
        // Calls accept() directly instead of clicking OK, which shows that the saving is done in
        // accept() and not just in the button's handler.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(storedFile().value("mKey_shortcut_Str").toString(), QString("Ctrl+Shift+K"));
    }

    // A function key is accepted without modifiers, where a letter alone is refused. The modifiers
    // are then stored as 0.
    void functionKeyAlone()
    {
        makeDevice(true);
        ShortcutkeyDialog dialog;
        dialog.show();
        QTest::keyClick(dialog.lineEdit(), Qt::Key_F5);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QJsonObject stored = storedFile();
        QCOMPARE(stored.value("mKey_shortcut_Str").toString(), QString("F5"));
        QCOMPARE(stored.value("mKey_shortcut_modifiers").toInt(), 0);
        QCOMPARE(stored.value("mKey_shortcut_key").toInt(), int(Qt::Key_F5));
    }

    // Mended: OK writes nothing and rejects, so the page hears "取消设置".
    void okRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("capture");
        QTest::newRow("no capture") << "mouse" << false;
        QTest::newRow("no current device") << "none" << true;
        QTest::newRow("no shortcut fields") << "pointer" << true;
    }
    // Compares the whole stored file before and after OK, so a change to any field is noticed and
    // not just one to the shortcut. Without a device there is no file to compare, and cleanup()
    // has left the current device null.
    void okRefused()
    {
        QFETCH(QString, device);
        QFETCH(bool, capture);
        if (device != "none")
            makeDevice(device == "mouse");
        const QJsonObject before = device == "none" ? QJsonObject() : storedFile();
        ShortcutkeyDialog dialog;
        dialog.show();
        if (capture)
            QTest::keyClick(dialog.lineEdit(), Qt::Key_K, Qt::ControlModifier);
        dialog.findChild<QPushButton*>("pbOk")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // A dialog that has not finished has the result 0 too, which equals Rejected. That it is
        // no longer visible shows that OK really closed it.
        QVERIFY(!dialog.isVisible());
        if (device != "none")
            QCOMPARE(storedFile(), before);
    }

    // The page's route runs the dialog modally and answers with the capture;
    // OK without a device answers "取消设置" (mended).
    void route_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::newRow("stored") << true << 0 << "设置成功"
                                << "{\"shortcutKey\":\"Ctrl+Alt+P\"}";
        // Without a device the route refuses before any dialog shows.
        QTest::newRow("no device") << false << 1 << "当前无设备!"
                                   << "";
    }
    // Calls the handler the page would reach, looked up by kind and path. The answer is compared
    // field by field, and with a device the stored shortcut as well.
    void route()
    {
        QFETCH(bool, withDevice);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, data);
        if (withDevice)
            makeDevice(true);
        RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, "operation/shortcutKey");
        QVERIFY(entry);
        // The handler does not return while its dialog runs modally, so the key press and the
        // click are scheduled beforehand. The timer fires inside the dialog's own event loop, and
        // OK then lets the handler return.
        QTimer::singleShot(50, [] {
            auto* dialog = qobject_cast<ShortcutkeyDialog*>(QApplication::activeModalWidget());
            // In the row without a device no dialog opens, so a timer that fires afterwards finds
            // no modal widget and does nothing.
            if (!dialog)
                return;
            QTest::keyClick(dialog->lineEdit(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
            dialog->findChild<QPushButton*>("pbOk")->click();
        });
        QMap<QString, QVariant> params;
        const CefResult result = entry->handler(nullptr, &params);
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, data);
        if (withDevice)
            QCOMPARE(storedFile().value("mKey_shortcut_Str").toString(), QString("Ctrl+Alt+P"));
    }

    // The capture is valid, and still the stored shortcut stays empty: closing by Cancel drops it.
    void cancelRejects()
    {
        makeDevice(true);
        ShortcutkeyDialog dialog;
        dialog.show();
        QTest::keyClick(dialog.lineEdit(), Qt::Key_K, Qt::AltModifier);
        dialog.findChild<QPushButton*>("pbCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(storedFile().value("mKey_shortcut_Str").toString(), QString());
    }
};

CORVANE_TEST_GUI_MAIN(TestShortcutDialog)
#include "tst_shortcutdialog.moc"
