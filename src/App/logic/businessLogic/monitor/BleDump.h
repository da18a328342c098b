#pragma once

#include <QString>

class QIODevice;

// The developer's BLE dump: while it is open the BLE monitor and listeners
// only write what they see into it and set nothing up. The dump's owner opens
// the file and hands it over; the monitor's plug-in thread and the main thread
// write whole lines, serialised here.
namespace BleDump {

// Starts writing UTF-8 lines to the device (not owned); null ends the dump.
void setDevice(QIODevice* device);
bool isOpen();
// Appends the text and a line end; nothing while the dump is closed.
void writeLine(const QString& text);

} // namespace BleDump

// The name the BLE code asks by.
inline bool isBleDumpOpen()
{
    return BleDump::isOpen();
}
