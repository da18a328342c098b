/*
 * Hands a settings write to the main thread, copying name and value because the caller may have
 * returned.
 */
#include "device/DeviceSettingWrite.h"

#include "config/setting/BaseSetting.h"
#include "util/MainThread.h"

void writeDeviceSetting(BaseSetting* record, const QString& field, const QVariant& value)
{
    if (!record)
        return;
    MainThread::run([record, field, value] { record->setValue(field, value); });
}
