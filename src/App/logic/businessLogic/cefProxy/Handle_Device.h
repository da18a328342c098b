#pragma once

#include <QString>

// The routes of the device pages, all on the current device (currentDevice):
// status check, product description with its pictures, serial number, the
// settings record, and a mouse's DPI choices, hardware state and M-key
// functions. One global instance registers them while globals are made.
class Handle_Device
{
public:
    Handle_Device();

    // The picture file (format from the file) as standard Base64 of its PNG
    // form; empty when it is missing or does not decode.
    QString imageFileToBase64(const QString& filePath) const;
};
