#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <mutex>

class BaseSetting;
class IDeviceLogic;

// The settings record of every device the program has met, one JSON file per
// record under <appDir>/config/setting. Filled from the files at start-up,
// handed out when a device is created, saved at every field change and at quit.
//
// Devices are created on HID listener threads and on the main thread, so the
// record table and the file writes each have a lock. A record itself has none:
// it is used by its device's threads as before.
//
// The store owns its records and never deletes one it has handed out; those
// live until the process ends, so pointers handed out stay valid.
class DeviceConfigHelper
{
public:
    static DeviceConfigHelper* instance();
    ~DeviceConfigHelper();

    // Reads every file of the settings folder, in name order, into the store,
    // each under the key the file holds. A record a device already holds is
    // filled from its file and stays the record of its key; of two files with
    // one key the later wins. Files that are not settings are skipped with a
    // warning; nothing is written back.
    void loadSettings();

    // The record of the key; made with the logic (and stored) when there is
    // none yet; null when there is none and no logic. The record saves itself
    // at every change from then on; asking again for the same key changes
    // nothing.
    BaseSetting* initDeviceSetting(const QString& key, IDeviceLogic* logic);

    // A record without a key is refused with a warning.
    void saveSetting(BaseSetting* record);
    // Every record, in key order.
    void saveAll();

    // What the change listener does: log the change and rewrite the file.
    void onSettingChanged(BaseSetting* record, const QString& field, const QVariant& oldValue,
                          const QVariant& newValue);

    // The stored records by key, copied under the lock.
    QMap<QString, BaseSetting*> allRecords() const;

    // The file of a key: <key>.json in the settings folder. The key comes from
    // the device (HID strings, a BLE name anyone nearby can pick), so path
    // separators and other characters a file name cannot hold are written as
    // "%XX" (and "%" itself, a leading "." and half a surrogate pair, as
    // "%D800".."%DFFF"), keeping every file inside the
    // folder and visible to the next start. Ordinary keys keep their name; one
    // too long for a file name is cut and gets the hash of the whole key.
    static QString settingFileName(const QString& key);
    static QString settingFilePath(const QString& key);
    static QString settingDir();

    // Tests only: forget (and delete) every record.
    void resetForTesting();

private:
    DeviceConfigHelper() = default;
    DeviceConfigHelper(const DeviceConfigHelper&) = delete;
    DeviceConfigHelper& operator=(const DeviceConfigHelper&) = delete;

    // Call with m_tableMutex held.
    void attachListener(BaseSetting* record);

    mutable std::mutex m_tableMutex;
    std::mutex m_writeMutex;
    QMap<QString, BaseSetting*> records;
    // Records that carry the change listener: one listener per record, however
    // often its device reconnects.
    QSet<BaseSetting*> m_listening;
};
