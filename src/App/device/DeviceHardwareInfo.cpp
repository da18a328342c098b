#include "device/DeviceHardwareInfo.h"

QString DeviceHardwareInfo::serialNumber() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serialNumber;
}

void DeviceHardwareInfo::setSerialNumber(const QString& serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serialNumber = serial;
}

int DeviceHardwareInfo::model() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model;
}

void DeviceHardwareInfo::setModel(int model)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_model = model;
}
