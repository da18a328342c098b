// The device logic base: key events from reports, the close-flow rule, the M
// key's function lists, the mouse keys and the tab decoration.
#include "DeviceFixture.h"
#include "TestMain.h"
#include "config/setting/MouseSetting.h"
#include "device/Product.h"
#include "qui/control/ZTabBar.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionTab>

#include <cstring>
#include <memory>

using namespace DeviceTest;

namespace {

// Feeds hand-made reports and settings to the device logic and checks the events, signals,
// function numbers and painted pixels that come out. A 32-byte report with its key in byte 5 goes
// into handleData(), and the resulting events are read back from the logic's events list. The
// function tests fill in a settings record and ask for the number a key stands for, while the
// drawing tests paint a tab into an image and count coloured columns. The tests share only the
// replaceable clock, since they build their own device, context and logic.
QByteArray keyReport(int key)
{
    QByteArray r(32, '\0');
    r[0] = 0x0A;
    r[1] = 0x01;
    r[5] = char(key);
    return r;
}

// The pointer refers to the report's own buffer. A temporary such as keyReport(0x22) lives until
// the end of the full expression, so it may be passed straight into a handleData() call, but the
// pointer must not be kept beyond that.
const unsigned char* bytes(const QByteArray& report)
{
    return reinterpret_cast<const unsigned char*>(report.constData());
}

// A HID device of a matched product with a settings record.
struct Device
{
    // Wires the members together by address: the context points at info and settings, and the
    // logic is given the context. A Device therefore has to stay where it was built, because a
    // copy's context would still point into the original.
    Device()
    {
        context.device = new DeviceHardwareInfo;
        // A non-zero vendor id marks this as the HID case; modelRecheck sets it to 0 for its BLE
        // device.
        context.device->vendorId = 0x1234;
        context.device->productId = 0x5678;
        context.device->product = QStringLiteral("Voice Mouse");
        context.productInfo = &info;
        context.settings = &settings;
        logic = new TestLogic(&context);
        context.logic = logic;
    }

    ProductInfo info;
    MouseSetting settings;
    // Declared after info and settings, so it is destroyed before the two records it points to.
    DeviceContext context;
    TestLogic* logic;
};

// Columns of the image that hold a pixel of the colour.
int columnsOf(const QImage& image, QRgb colour)
{
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Only exact, fully opaque pixels count. An edge pixel blended with the background has
            // a different RGB value and is passed over.
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) && qAlpha(image.pixel(x, y)) == 255) {
                ++columns;
                // One hit settles the column, so the result is a width and not a pixel count: a
                // filled block 10 wide and 3 high gives 10.
                break;
            }
        }
    }
    return columns;
}

const QRgb kFull = qRgb(0x30, 0xa4, 0x6c); // the battery icons' charge
const QRgb kLow = qRgb(0xe5, 0x48, 0x4d);  // the lowest icon's charge

} // namespace

class TestDeviceLogic : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariants, so the custom enum and flag types have to be
    // registered before any test creates a spy.
    void initTestCase() { registerDeviceMetaTypes(); }
    // Runs after each test, even one that failed midway. The clock is static and the lambda in
    // clickCountsAndInterval refers to a local variable, so leaving it installed would let a later
    // test read a dead variable.
    void cleanup() { IDeviceLogic::setClockForTesting(nullptr); }

    void clickCountsAndInterval()
    {
        Device d;
        qint64 now = 0;
        // The lambda captures now by reference, so each assignment below moves the logic's time
        // without any waiting.
        IDeviceLogic::setClockForTesting([&] { return now; });
        now = 1000;
        d.logic->handleData(bytes(keyReport(0x22)), 32);
        now = 1300;
        d.logic->handleData(bytes(keyReport(0x22)), 32);
        now = 1500;
        d.logic->handleData(bytes(keyReport(0x23)), 32);
        now = 1600;
        // A report with key 0 adds no event, which is why four reports leave three events.
        d.logic->handleData(bytes(keyReport(0)), 32);

        QCOMPARE(d.logic->events.size(), 3);
        QCOMPARE(d.logic->events[0].clickCount, 1);
        QCOMPARE(d.logic->events[1].clickCount, 2);
        QCOMPARE(d.logic->events[1].clickIntervel, 300);
        QCOMPARE(d.logic->events[2].clickCount, 1);
        // The key changed, so the count restarts at 1, but the interval keeps the 300 measured
        // between the first two presses (1300 - 1000). It is not 1500 - 1300 = 200.
        QCOMPARE(d.logic->events[2].clickIntervel, 300);
        QCOMPARE(d.logic->events[2].key, 0x23);
        QCOMPARE(d.logic->events[2].KeyPressStatus, 0);
        QCOMPARE(d.logic->events[1].toString(),
                 QStringLiteral("key : 0x22 ,clickCount : 2 ,clickIntervel : 300KeyPressStatus : 0"));
    }

    // A resolution that handles the event starts the count again.
    void handledEventResetsTheCount()
    {
        Device d;
        d.logic->handled = true;
        d.logic->handleData(bytes(keyReport(0x22)), 32);
        d.logic->handleData(bytes(keyReport(0x22)), 32);
        QCOMPARE(d.logic->events[0].clickCount, 1);
        // Two quick presses of one key reach 2 in clickCountsAndInterval; here the first event was
        // handled, so the second is a first click again.
        QCOMPARE(d.logic->events[1].clickCount, 1);
    }

    // A BLE data frame shorter than byte 5 carries no key, and nothing past
    // its end is read (there the key byte would be 0x22).
    void shortReportHasNoKey()
    {
        Device d;
        const QByteArray full = keyReport(0x22);
        // The block is exactly 5 bytes with 4 as its last index, so reading byte 5 would leave the
        // allocation, which a sanitizer build can report.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[5]);
        std::memcpy(exact.get(), full.constData(), 5);
        d.logic->handleData(exact.get(), 5);
        QVERIFY(d.logic->events.isEmpty());
        // The length has to be looked at before the pointer is used, since an empty report may
        // come with a null pointer.
        d.logic->handleData(nullptr, 0);
        QVERIFY(d.logic->events.isEmpty());
    }

    // A HID device of model 0 learns its model from its reports and is
    // matched again; others keep theirs.
    void modelRecheck()
    {
        TestFactory factory;
        Product p;
        p.info.device = QStringLiteral("Seven");
        Identification id;
        id.vid = 0x1234;
        // The ids equal those of Device, so the model is all that decides whether this product
        // matches.
        id.pid = 0x5678;
        id.model = 7;
        p.identifications = {id};
        factory.products.push_back(p);

        Device d;
        d.context.factory = &factory;
        d.context.device->setModel(0);
        QSignalSpy changes(d.logic, &IDeviceLogic::notifyChange);
        QByteArray report = keyReport(0);
        // Byte 7 carries the model, and the expected 7 equals 0x70 >> 4. The key byte is 0, so no
        // key event is involved.
        report[7] = 0x70;
        d.logic->handleData(bytes(report), 32);
        QCOMPARE(d.context.device->model(), 7);
        // productInfo pointed at d.info until now; reading this name through it shows that the new
        // match took effect.
        QCOMPARE(d.context.productInfo->device, QStringLiteral("Seven"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes[0][0].value<NotifyType>(), NotifyType_Model);
        QCOMPARE(changes[0][1].value<QVariant>().toInt(), 0);
        QCOMPARE(changes[0][2].value<QVariant>().toInt(), 7);

        // By the same reading this would be model 2 (0x20 >> 4), but the model is no longer 0, so
        // it stays 7 and no second change is signalled.
        report[7] = 0x20;
        d.logic->handleData(bytes(report), 32);
        QCOMPARE(d.context.device->model(), 7);
        QCOMPARE(changes.count(), 1);

        Device ble;
        ble.context.device->vendorId = 0;
        ble.context.device->setModel(0);
        QSignalSpy bleChanges(ble.logic, &IDeviceLogic::notifyChange);
        ble.logic->handleData(bytes(report), 32);
        QCOMPARE(ble.context.device->model(), 0);
        QCOMPARE(bleChanges.count(), 0);
    }

    // The withheld rows combine type 7, 8 or 16, the 0x2 bit in flags and the close-flow word in
    // the enable text. Rows with another type, such as 9 or 0, or with flags 0x1 are emitted.
    void emitFunction_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("enable");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("voice typing off, close flow by empty data")
            << 7 << 0x2 << "closeflow_by_emptydata" << false;
        QTest::newRow("voice typing on") << 7 << 0x1 << "closeflow_by_emptydata" << true;
        QTest::newRow("screenshot off") << 9 << 0x2 << "closeflow_by_emptydata" << true;
        // The word is found as one entry of a comma-separated list and regardless of case.
        QTest::newRow("translation typing off") << 8 << 0x2 << "a,CLOSEFLOW_BY_EMPTYDATA" << false;
        // 0x6 is 0x2 with 0x4 added, so the rule has to test the bit and not compare the whole
        // value.
        QTest::newRow("voice search off and up") << 16 << 0x6 << "closeflow_by_emptydata" << false;
        QTest::newRow("voice search off, no switch") << 16 << 0x2 << "" << true;
        QTest::newRow("recording off") << 0 << 0x2 << "closeflow_by_emptydata" << true;
    }
    void emitFunction()
    {
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(QString, enable);
        QFETCH(bool, emitted);
        Device d;
        d.info.enableFunctions = enable;
        QSignalSpy spy(d.logic, &IDeviceLogic::invokeFunction);
        d.logic->emitFunction(QuilletActionType(type), QuilletFunctionFlags(flags), QStringLiteral("msg"));
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        if (emitted) {
            QCOMPARE(int(spy[0][0].value<QuilletActionType>()), type);
            QCOMPARE(int(spy[0][1].value<QuilletFunctionFlags>()), flags);
            QCOMPARE(spy[0][2].toString(), QStringLiteral("msg"));
        }
    }

    // A semicolon separates the long-press list from the short-press list, and the index counts
    // from 0 in the first. In "7,8,16;21" index 1 gives 8, while -1 or 3 gives 5, the
    // mKey_function value set by the test.
    void currentMKeyFunction_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("expected");
        QTest::newRow("index 1") << "7,8,16;21" << 1 << 7 << 8;
        // Models 52 and 56 answer 11 in place of the listed number, here 8 and 7. With index -1
        // model 52 still gets 5, so the missing index takes precedence.
        QTest::newRow("model 52") << "7,8,16;21" << 1 << 52 << 11;
        QTest::newRow("model 56") << "7,8,16;21" << 0 << 56 << 11;
        QTest::newRow("no index") << "7,8,16;21" << -1 << 7 << 5;
        QTest::newRow("no index, model 52") << "7,8,16;21" << -1 << 52 << 5;
        QTest::newRow("last of the long list") << "7,8,16;21" << 2 << 7 << 16;
        QTest::newRow("past the long list") << "7,8,16;21" << 3 << 7 << 5;
        QTest::newRow("no short list") << "7,8" << 1 << 7 << 8;
        // A dropped entry takes up no position: "7,x,16" is read as 7, 16, and index 1 is
        // therefore 16.
        QTest::newRow("a non-number is skipped") << "7,x,16" << 1 << 7 << 16;
        QTest::newRow("empty parts are skipped") << "7,,16" << 1 << 7 << 16;
        QTest::newRow("empty text") << "" << 0 << 7 << 5;
        QTest::newRow("blanks around numbers") << "7, 19 ;21" << 1 << 7 << 19;
    }
    void currentMKeyFunction()
    {
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, model);
        QFETCH(int, expected);
        Device d;
        d.settings.mKey_functions = functions;
        d.settings.mKey_functionIndex = index;
        d.settings.mKey_function = 5;
        d.context.device->setModel(model);
        QCOMPARE(d.logic->currentMKeyFunction(), expected);
    }

    // With a usable index the answer comes from the lists and the stored choices stay untouched.
    // Without one, a choice still at -1 is filled with the first number of its list, saved in the
    // settings, and then returned.
    void mKeyFunction_data()
    {
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("longFunction");
        QTest::addColumn<int>("shortFunction");
        QTest::addColumn<bool>("shortPress");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("longAfter");
        QTest::addColumn<int>("shortAfter");
        QTest::newRow("long press at index 1") << "7,8,16;21" << 1 << -1 << -1 << false << 8 << -1 << -1;
        // The index belongs to the long list. The short list has a single entry, so index 1 would
        // be past its end, yet the answer is 21.
        QTest::newRow("short press") << "7,8,16;21" << 1 << -1 << -1 << true << 21 << -1 << -1;
        QTest::newRow("no index: both chosen, long")
            << "7,8,16;21" << -1 << -1 << -1 << false << 7 << 7 << 21;
        QTest::newRow("no index: both chosen, short")
            << "7,8,16;21" << -1 << -1 << -1 << true << 21 << 7 << 21;
        // A stored choice wins even if the lists don't contain it, as with 9 and 3 here.
        QTest::newRow("chosen ones stay") << "7,8,16;21" << -1 << 9 << 3 << false << 9 << 9 << 3;
        // Index 5 is past the three long entries and works like no index: the long choice becomes
        // 7 and the short choice keeps its 4.
        QTest::newRow("index past the list") << "7,8,16;21" << 5 << -1 << 4 << false << 7 << 7 << 4;
        // There is no short number to choose, so the answer and the stored short choice are -1,
        // while the long choice is still filled with 7.
        QTest::newRow("no short list") << "7,8,16" << 0 << -1 << -1 << true << -1 << 7 << -1;
        QTest::newRow("empty lists") << ";" << 0 << -1 << -1 << false << -1 << -1 << -1;
    }
    void mKeyFunction()
    {
        QFETCH(QString, functions);
        QFETCH(int, index);
        QFETCH(int, longFunction);
        QFETCH(int, shortFunction);
        QFETCH(bool, shortPress);
        QFETCH(int, expected);
        QFETCH(int, longAfter);
        QFETCH(int, shortAfter);
        Device d;
        d.settings.mKey_functions = functions;
        d.settings.mKey_functionIndex = index;
        d.settings.mKeyLong_function = longFunction;
        d.settings.mKeyShort_function = shortFunction;
        // The call may write to the settings, so the two stored choices are compared only after
        // it.
        QCOMPARE(d.logic->mKeyFunction(shortPress), expected);
        QCOMPARE(d.settings.mKeyLong_function, longAfter);
        QCOMPARE(d.settings.mKeyShort_function, shortAfter);
    }

    void mouseKeyFunctions()
    {
        Device d;
        d.settings.trKeyLong_function = 8;
        d.settings.trKeyShort_function = 9;
        d.settings.aiKeyLong_function = 22;
        d.settings.aiKeyShort_function = 21;
        QCOMPARE(d.logic->translationKeyFunction(false), 8);
        QCOMPARE(d.logic->translationKeyFunction(true), 9);
        QCOMPARE(d.logic->aiKeyFunction(false), 22);
        QCOMPARE(d.logic->aiKeyFunction(true), 21);

        BaseSetting plain;
        // A plain BaseSetting is not a mouse record, so the mouse keys answer -1.
        d.context.settings = &plain;
        QCOMPARE(d.logic->translationKeyFunction(true), -1);
        QCOMPARE(d.logic->aiKeyFunction(false), -1);
        // Besides setting up the case of no record, this drops the pointer to plain, which is
        // destroyed before d.
        d.context.settings = nullptr;
        QCOMPARE(d.logic->currentMKeyFunction(), -1);
        QCOMPARE(d.logic->mKeyFunction(true), -1);
    }

    void baseAnswers()
    {
        Device d;
        d.info.displayName = QStringLiteral("语音鼠标");
        QCOMPARE(d.logic->productName(), QStringLiteral("语音鼠标"));
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(*d.logic->status(), (DeiveStatus{0, 0, 0}));
        QVERIFY(d.logic->queryInfo(0, nullptr));
        QVERIFY(d.logic->resolveChordKey({}));
        QVERIFY(d.logic->resolveFunctionKey({}));
        QVERIFY(d.logic->handleCombineKey({}));
        // The qualified name bypasses virtual dispatch, so this runs the base version even if
        // TestLogic overrides it. The caller owns the returned record.
        std::unique_ptr<BaseSetting> record(d.logic->IDeviceLogic::createSetting());
        QCOMPARE(record->settingKind(), 2);
        // No input of that name on this machine: the default input.
        d.info.inputDevice = QStringLiteral("no such microphone 4711");
        d.context.device->product = QStringLiteral("no such product 4711");
        QCOMPARE(d.logic->getAudioDevice(), QAudioDeviceInfo::defaultInputDevice());
    }

    // The battery icon drawn onto a device tab: 85 shows the 80 % icon, 90 the
    // full one, 19 the low one, -1 none.
    void batteryIcon_data()
    {
        QTest::addColumn<int>("battery");
        QTest::addColumn<int>("fullColumns");
        QTest::addColumn<int>("lowColumns");
        QTest::newRow("85") << 85 << 17 << 0;
        QTest::newRow("90") << 90 << 21 << 0;
        QTest::newRow("100") << 100 << 21 << 0;
        QTest::newRow("50") << 50 << 13 << 0;
        QTest::newRow("19") << 19 << 0 << 5;
        QTest::newRow("unknown") << -1 << 0 << 0;
    }
    void batteryIcon()
    {
        QFETCH(int, battery);
        QFETCH(int, fullColumns);
        QFETCH(int, lowColumns);
        Device d;
        d.context.device->setStatus(DeiveStatus(), DeiveStatus{battery, -1, 1});
        ZTabBar bar;
        bar.addTab(QStringLiteral("Mouse"));
        QStyleOptionTab option;
        option.rect = QRect(0, 0, 240, 60);

        QImage image(240, 60, QImage::Format_ARGB32);
        // Opaque white holds neither battery colour, so every column counted later was painted by
        // drawControl().
        image.fill(Qt::white);
        QPainter painter(&image);
        QVERIFY(d.logic->drawControl(QStyle::CE_TabBarTab, &option, &painter, &bar, 0));
        painter.end();
        // One column of slack allows for how the icon's edges land on the pixel grid.
        QVERIFY(qAbs(columnsOf(image, kFull) - fullColumns) <= 1);
        QVERIFY(qAbs(columnsOf(image, kLow) - lowColumns) <= 1);
        // The connection icon is there in every case.
        QVERIFY(columnsOf(image, qRgb(0x3b, 0x6e, 0xd8)) > 0);
    }

    void drawsOnlyDeviceTabsOfTheTabBar()
    {
        Device d;
        QStyleOptionTab option;
        option.rect = QRect(0, 0, 240, 60);
        QImage image(240, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        ZTabBar bar;
        QTabBar plain;
        QStyleOption notATab;
        QVERIFY(!d.logic->drawControl(QStyle::CE_TabBarTab, &option, &painter, &plain, 0));
        QVERIFY(!d.logic->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, &bar, 0));
        // A bare QStyleOption has no tab fields, so the option's type must be checked before it is
        // used as a tab option.
        QVERIFY(!d.logic->drawControl(QStyle::CE_TabBarTab, &notATab, &painter, &bar, 0));
        DeviceContext bare;
        TestLogic noDevice(&bare);
        QVERIFY(!noDevice.drawControl(QStyle::CE_TabBarTab, &option, &painter, &bar, 0));
        painter.end();
        // The centre pixel is still white after the four refused calls.
        QCOMPARE(image.pixel(120, 30), qRgb(255, 255, 255));
    }
};

CORVANE_TEST_GUI_MAIN(TestDeviceLogic)
#include "tst_devicelogic.moc"
