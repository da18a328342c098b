#include "device/IDeviceLogic.h"

#include "config/setting/BaseSetting.h"

IDeviceLogic::IDeviceLogic(QObject* parent) : QObject(parent) {}

IDeviceLogic::~IDeviceLogic() = default;

BaseSetting* IDeviceLogic::createSetting()
{
    return new BaseSetting();
}
