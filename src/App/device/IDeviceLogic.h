#pragma once

#include <QObject>

class BaseSetting;

// The logic of one device type: what the device's reports mean and which
// functions its keys start. This is the part the settings store relies on.
class IDeviceLogic : public QObject
{
    Q_OBJECT

public:
    explicit IDeviceLogic(QObject* parent = nullptr);
    ~IDeviceLogic() override;

    // A new settings record of the device type's class with that type's
    // defaults; the caller owns it. Neither stores the record nor sets its key.
    // The generic logic gives a default BaseSetting.
    virtual BaseSetting* createSetting();
};
