// HID input reports and BLE notifications as the listeners take them: the
// first valid reply identifies the device (model, serial), voice frames go to
// the device's voice source and its SBC decoder, everything else to the logic
// of the product (voice mouse, pointer, the brand edition's pointer, pod
// mouse), which reads keys, battery, DPI steps and switches.
//
// Input: one set-up byte, then reports, each a length byte and its bytes.
//   bits 0-1  the logic: mouse, pointer, brand pointer, pod mouse
//   bit 2     BLE (notifications of any length) instead of HID (reads of at
//             most 33 bytes)
//   bit 3     the newer report layout (maker or BLE service)
//   bit 4     HID: the serial-only receiver's ids
//   bit 5     HID: the listener's first identification without a reply
#include "FuzzSupport.h"

#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/Product.h"
#include "device/hid/IHidBackend.h"
#include "device/mouse/MouseDevice.h"
#include "device/podmouse/PodMouseDevice.h"
#include "device/pointer/PointerDevice.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/businessLogic/record/IRecordCallback.h"
#include "logic/businessLogic/record/RowDataRecordDevice.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

enum Kind { Mouse, Pointer, BrandPointer, PodMouse };

constexpr int kBle = 0x04;
constexpr int kNewerLayout = 0x08;
constexpr int kSerialOnly = 0x10;
constexpr int kIdentifyAtStart = 0x20;

const char* const kBleId = "BluetoothLE#BluetoothLEc0:ff:ee:00:00:01-aa:bb:cc:dd:ee:01";

// Matches every device and makes the logic the input chose, with a settings
// record of its own.
class FuzzFactory : public IDeviceFactory
{
public:
    QString name() override { return QStringLiteral("Fuzz Factory"); }
    bool match(DeviceContext*) override { return true; }
    void createDevice(DeviceContext* context) override
    {
        context->factory = this;
        IDeviceLogic* logic = nullptr;
        switch (kind) {
        case Mouse:
            logic = new MouseDevice(context);
            break;
        case Pointer:
            logic = new PointerDevice(context);
            break;
        case BrandPointer:
            logic = new HalvetPointerDevice(context);
            break;
        default:
            logic = new PodMouseDevice(context);
            break;
        }
        context->setDeviceType(kind == Pointer || kind == BrandPointer ? DeviceContext::Pointer
                                                                       : DeviceContext::Mouse);
        context->logic = logic;
        settings.reset(logic->createSetting());
        settings->key = context->device->key;
        context->settings = settings.get();
    }

    int kind = Mouse;
    std::unique_ptr<BaseSetting> settings;
};

// The voice source's blocks: whole blocks while recording, the rest at stop.
class BlockCheck : public IRecordCallback
{
public:
    void onData(QByteArray& data) override
    {
        // 16-bit samples.
        FUZZ_CHECK(data.size() > 0 && data.size() % 2 == 0 && data.size() <= RowDataRecordDevice::AreaSize);
        if (!stopping)
            FUZZ_CHECK(data.size() >= RowDataRecordDevice::BlockSize);
        total += data.size();
    }

    bool stopping = false;
    qint64 total = 0;
};

FuzzFactory& factory()
{
    static FuzzFactory f;
    return f;
}

// Battery from byte 3: the voice mouse and the pointers publish it with each
// status report.
bool publishesBattery(int kind)
{
    return kind != PodMouse;
}

DeviceHardwareInfo* hardware(int setup)
{
    const bool newer = setup & kNewerLayout;
    if (setup & kBle) {
        WinRtBleDevice ble;
        ble.id = QString::fromLatin1(kBleId);
        ble.name = QStringLiteral("Quill");
        ble.serviceUuid = newer ? QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}")
                                : QStringLiteral("{0000ffe0-0000-1000-8000-00805f9b34fb}");
        auto* device = new DeviceHardwareInfo(ble);
        device->key = QStringLiteral("bluetooth-Quill-aabbccddee01");
        device->serviceUuid = ble.serviceUuid;
        return device;
    }
    HidDeviceEntry entry;
    entry.path = "/dev/hidraw-fuzz";
    const bool serialOnly = setup & kSerialOnly;
    entry.vendorId = serialOnly ? 0x1EA7 : 0x1234;
    entry.productId = serialOnly ? 0x0066 : 0x5678;
    entry.manufacturer = newer ? QStringLiteral("Velto.AI") : QStringLiteral("Pravik");
    entry.product = QStringLiteral("Voice Mouse");
    entry.usagePage = 0xFF00;
    return new DeviceHardwareInfo(entry);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::init();
    registerDeviceMetaTypes();
    // Keys that type text or shortcuts reach no real program.
    static FakeInputSimulator simulator;
    setInputSimulator(&simulator);
    factory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int setup = data[0];
    const bool ble = setup & kBle;
    factory().kind = setup & 3;

    Product product;
    product.info.device = QStringLiteral("Voice Mouse");
    Identification identification;
    if (ble)
        identification.uuid = QStringLiteral("{0000fff1-0000-1000-8000-00805f9b34fb}");

    auto* context = new DeviceContext;
    context->device = hardware(setup);
    context->product = &product;
    context->productInfo = &product.info;
    context->identification = &identification;
    IDeviceListener* listener = nullptr;
    HidDeviceListener* hid = nullptr;
    WinRtBleListener* bleListener = nullptr;
    if (ble) {
        listener = bleListener = new WinRtBleListener(context);
    } else {
        listener = hid = new HidDeviceListener(context);
    }
    context->listener = listener;

    RowDataRecordDevice voice;
    BlockCheck blocks;
    voice.setCallback(&blocks);
    voice.start();
    QObject::connect(listener, &IDeviceListener::notifyRowdata, &voice, &RowDataRecordDevice::onSbcData,
                     Qt::DirectConnection);

    if (hid && (setup & kIdentifyAtStart))
        hid->identify(nullptr, 0);

    size_t at = 1;
    bool ended = false;
    while (at < size && !ended) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const QByteArray report = Fuzz::bytes(data + at + 1, length);
        at += 1 + length;

        bool toLogic = false;
        unsigned char battery = 0;
        if (hid) {
            unsigned char buffer[HidDeviceListener::ReportSize] = {};
            const int read = std::min<int>(report.size(), HidDeviceListener::ReportSize);
            std::memcpy(buffer, report.constData(), static_cast<size_t>(read));
            // A read of nothing is a device that failed.
            const auto outcome = hid->takeReport(buffer, read > 0 ? read : -1);
            ended = outcome == HidDeviceListener::ReportOutcome::End;
            toLogic = outcome == HidDeviceListener::ReportOutcome::Taken && !hid->isSerialOnly();
            battery = buffer[3];
        } else {
            bleListener->onReceiveBleData(context->device->bleDevice, report);
            const bool voiceData = !report.isEmpty() && (static_cast<unsigned char>(report[0]) == 0x9C ||
                                                         report.size() == WinRtBleListener::VoicePieceSize);
            // An empty notification is dropped.
            toLogic = !report.isEmpty() && !voiceData && context->logic;
            battery = report.size() > 3 ? static_cast<unsigned char>(report[3]) : 0;
        }
        if (toLogic && publishesBattery(factory().kind))
            FUZZ_CHECK(context->device->status().battery == battery);
        QCoreApplication::processEvents();
    }

    blocks.stopping = true;
    voice.stop();
    FUZZ_CHECK(voice.buffer.size() == blocks.total);

    removeDeviceKey(context->device->key);
    delete context;
    factory().settings.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
