#pragma once

#include <QString>

class DeviceContext;
class HttpClient;

// The body of the device-login request: what the backend registers a device
// by. Every value travels as text.
class DeviceLoginInfo
{
public:
    // Filled from a device context: serial number, model (99999 until the device
    // reported one), the BLE uuid and address of a BLE identification or else
    // the identification's vendor and product ids as "0x"-prefixed lower-case
    // hex (the device's own where the entry takes any), "Windows", the product
    // text, the application version and an empty category.
    static DeviceLoginInfo fromContext(const DeviceContext& context);

    // Adds the fields as body parameters: sn, model, then uuid and bleMac (when
    // uuid is set) or vid and pid, then platform, product, version, category.
    void addTo(HttpClient& client) const;

    QString sn;
    int model = 0;
    QString vid;
    QString pid;
    QString uuid;
    QString bleMac;
    QString platform;
    QString product;
    QString version;
    QString category;
};
