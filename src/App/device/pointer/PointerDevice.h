#pragma once

#include "device/IDeviceLogic.h"

class PointerSetting;

// The logic of presenter pointers: every key code maps to one function
// request, whatever its click count, and status reports carry the battery.
// Keeps no state beyond the base's.
class PointerDevice : public IDeviceLogic
{
    Q_OBJECT

public:
    explicit PointerDevice(DeviceContext* context);

    // False without a record; else the record's product name, unless skip.
    bool queryInfo(int skip, AudioRecordVO* record) override;
    // A default PointerSetting, owned by the caller.
    BaseSetting* createSetting() override;
    // Emits the key's request; always false, so the click count keeps growing.
    bool resolveKey(const DeviceKeyEvent& event) override;
    // Battery from byte 3 and the connection fields of the link.
    void updateStatus(const unsigned char* report, int length) override;
    // The hidden window of the product's "searchClick" page.
    void preloadSearchPage() override;
    virtual QString deviceTypeName();

protected:
    virtual QString recordProductName() const;
    // The pointer's settings; null when the record is of another class.
    const PointerSetting* pointerSetting() const;
    // The M key's function started (press) or stopped, with its log line.
    void emitMKey(bool press);
};

// The brand edition's logic: keys act on their first click, a double click of
// key 113 switches the M key's function, and the M key's list holds presenter
// effects (0 spotlight, 1 magnifier, 2 laser).
class HalvetPointerDevice : public PointerDevice
{
    Q_OBJECT

public:
    using PointerDevice::PointerDevice;

    bool resolveKey(const DeviceKeyEvent& event) override;
    int currentMKeyFunction() override;
    QString deviceTypeName() override;

protected:
    QString recordProductName() const override;

private:
    void switchMKeyFunction();
};
