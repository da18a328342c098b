#pragma once

#include "device/Product.h"

#include <QString>
#include <QVector>

class DeviceContext;
class IDeviceListener;
struct HidDeviceEntry;
struct WinRtBleDevice;

// The owner of one family's product catalogue: decides whether a HID or BLE
// device belongs to the family, which product and identification entry a
// connected device is, and which listener and device logic serve it.
// Factories are objects that live until exit; each registers itself in
// factories() when built, and monitors and listeners take the first one that
// answers yes.
class IDeviceFactory
{
public:
    IDeviceFactory();

    // The registered factories, in registration order.
    static QVector<IDeviceFactory*>& factories();

    // Loads the catalogue; the base loads nothing.
    virtual void init();
    // "## 工厂 : <name>" and every product's dump, numbered from 1.
    virtual QString toMarkdown();
    virtual QString name();
    // Chooses the product and identification entry of the context's device;
    // the first accepted entry wins. False leaves the context as it was.
    virtual bool match(DeviceContext* context);
    // The uuid of the first BLE entry whose name occurs in the device's name.
    virtual QString bleServiceUuid(const WinRtBleDevice& device);
    // Whether a HID interface belongs to this factory: an ignore entry, or an
    // entry with its ids and a negative or equal usage page.
    virtual bool supportsHid(const HidDeviceEntry* entry);
    // A new listener for the context's device: the BLE listener for a BLE
    // device, the gaming-mouse listener for the gaming mouse, else a HID
    // listener thread. Not started; the caller stores it. Null without a device.
    virtual IDeviceListener* createListener(DeviceContext* context);
    // Creates the device logic, the settings record and the audio source, and
    // sets the context's factory and device type.
    virtual void createDevice(DeviceContext* context) = 0;
    // Appends the products of <appDir>/config/device/<folder>, in name order,
    // the "common" folder last.
    virtual void loadProducts(const QString& folder);

    // The catalogue. Read under catalogueLock() by match and the look-ups; it
    // changes only while the factories (re)load.
    ProductCatalogue products;

protected:
    // Factories outlive every device; a factory made for a while (a test's)
    // leaves the list when it goes.
    ~IDeviceFactory();
};

// Start-up: init on every factory, in list order.
void initAllFactories();
// After a device-configuration upgrade: every catalogue emptied, then init on
// every factory in list order. Contexts of devices still connected keep
// pointing into the old entries, which stay alive.
void reloadAllFactories();
// The BLE plug-in's device filter: some product of some factory has a BLE entry
// for the name and service text (Product::getIdentify).
bool isKnownBleDevice(const QString& deviceName, const QString& serviceText);
