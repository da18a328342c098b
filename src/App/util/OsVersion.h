#pragma once

#include <QOperatingSystemVersion>

namespace OsVersion {

// Whether the system offers what needs Windows 10 on Windows: BLE devices,
// firmware upgrades, the screenshot plug-in and the quick device rescan.
// Every other system does.
inline bool isModern()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return current.type() != QOperatingSystemVersion::Windows ||
           current >= QOperatingSystemVersion::Windows10;
}

} // namespace OsVersion
