#pragma once

#include "device/DeviceHardwareInfo.h"
#include "util/PublishedPointer.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <functional>

class BaseSetting;
class FunctionImpl;
class IAudioDevice;
class IDeviceFactory;
class IDeviceListener;
class IDeviceLogic;
class Identification;
class KeyAction;
class Product;
class ProductInfo;
class WebWindow;

// The record of one connected device: its hardware, the catalogue product it
// was matched to, its settings, logic, listeners, audio source, function
// dispatcher and the last function it asked for. Created with new by the
// monitors, one per physical device; every per-device object holds it through
// ContextContainer and none but its creator deletes it.
class DeviceContext
{
public:
    enum DeviceType { Pointer = 0, Mouse = 1, Unknown = 2 };

    DeviceContext();
    // Stops being the current device first, so reporters never see it half
    // gone; then stops and releases the listeners, and deletes the logic and
    // the hardware record. Settings, audio source, dispatcher and catalogue
    // entries belong to others.
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The factory serving the device; set by its createDevice (and for BLE
    // devices by the BLE monitor).
    IDeviceFactory* factory = nullptr;

    // 0 pointer, 1 mouse and pod mouse; 2 until a factory made the device
    // logic. Set on the thread that identifies the device, read by reporters
    // on any thread.
    int deviceType() const { return m_deviceType.load(std::memory_order_acquire); }
    void setDeviceType(int type) { m_deviceType.store(type, std::memory_order_release); }

    // Hardware description; owned. Set by the monitor before the context is shared.
    DeviceHardwareInfo* device = nullptr;
    // The matched catalogue entry and its description and identification;
    // they point into the factory's catalogue.
    Product* product = nullptr;
    // Voice typing instead of voice search for the search key (mice of models
    // 22 and 40 without a "searchClick" action).
    bool searchAsTyping = false;
    ProductInfo* productInfo = nullptr;
    Identification* identification = nullptr;
    // The key action the logic selected last; not owned.
    KeyAction* selectedAction = nullptr;
    // From the settings store; not owned.
    BaseSetting* settings = nullptr;
    // Owned.
    IDeviceLogic* logic = nullptr;
    // Owned; released with deleteLater after stopListening.
    IDeviceListener* listener = nullptr;
    IDeviceListener* systemListener = nullptr;
    QString loginToken;
    // Set by the dispatcher from the translation-quota reply.
    bool translationLimited = false;
    // Not deleted here.
    IAudioDevice* audioDevice = nullptr;
    FunctionImpl* functionImpl = nullptr;
    // The last function requested for the device (a QuilletActionType, its
    // QuilletFunctionFlags bits and message); written by the dispatcher.
    int actionType = 0;
    int actionFlags = 0;
    QString actionMsg;

    // The product's feature switch: without a product the default; else on
    // when enableFunctions names it, off when disableFunctions does, else the
    // default. Case-insensitive substring tests; enable wins.
    bool isFunctionEnabled(bool defaultValue, const QString& name) const;
    // A voice function (recording, recording through recognition, voice
    // typing, translation typing, voice search) was started and not stopped.
    bool isVoiceFunctionOn() const;
    // The web windows preloaded for the product's key actions, in catalogue order.
    QList<WebWindow*> actionWindows() const;

    // Holders of a plain pointer to a context that outlive it (a client's
    // device of the last login) drop it here: every handler runs with the
    // context as its destructor starts, on the destroying thread. The id
    // returned removes the handler again.
    using GoneHandler = std::function<void(DeviceContext*)>;
    static int addGoneHandler(GoneHandler handler);
    static void removeGoneHandler(int id);

private:
    std::atomic<int> m_deviceType{Unknown};
};

// The fields a crash or statistics report needs, copied while the device
// cannot go away.
struct DeviceSnapshot
{
    bool valid = false;
    QString serialNumber;
    int model = DeviceHardwareInfo::UnknownModel;
    int deviceType = DeviceContext::Unknown;
};

// The device last added by the main window. Written on the main thread
// (currentDevice = context). The pointer itself is for the main thread, which
// alone removes devices; reporters on other threads use snapshot(), which
// removal of the device cannot free under them.
class CurrentDevice : public PublishedPointer<DeviceContext>
{
public:
    using PublishedPointer::operator=;

    DeviceSnapshot snapshot() const;
    // The snapshot of a given context, or of the current device when null.
    DeviceSnapshot snapshotOf(DeviceContext* context) const;

private:
    friend class DeviceContext;
    using PublishedPointer::forget;
    // No member access through the pointer beside the lock.
    using PublishedPointer::operator->;
};

extern CurrentDevice currentDevice;

Q_DECLARE_METATYPE(DeviceContext*)
