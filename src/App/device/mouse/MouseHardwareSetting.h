#pragma once

#include <QMetaType>
#include <QString>

// A mouse's hardware state as the web pages read and change it. The switches
// are -1 unset, 0 off, 1 on; a record from a page applies only what is set.
struct MouseHardwareSetting
{
    // One character whose code is the optical sensor's index.
    QString iC;
    int dpi = -1;
    int dpiIndex = -1;
    int enableOpenUrl = -1;
    int enableLight = -1;
    bool isBlueTooth = false;
    int battery = 0;

    // Compact JSON in Qt's key order; "enableLight" is true when the switch is 1.
    QString toJson() const;
};

Q_DECLARE_METATYPE(MouseHardwareSetting)
