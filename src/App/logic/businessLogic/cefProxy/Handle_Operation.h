#pragma once

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QMap>
#include <QString>
#include <QVariant>

// The routes of the settings, service and status pages that only a desktop
// program can serve: file and folder choosers, the record folder, the
// shortcut capture, a new device search, the one-key check and the status
// list, the firmware and update checks and the AI page list. One global
// instance registers them while globals are made; it keeps no state.
class Handle_Operation
{
public:
    using Params = QMap<QString, QVariant>;

    Handle_Operation();

    CefResult oneKeyDetect();
    CefResult shortcutKey();
    CefResult btnSearchDevice();
    CefResult checkStatusList();
    CefResult upgradeFirmware();
    CefResult findFirmware();
    CefResult checkUpdate();
    CefResult aiPageList();
    CefResult setAiPageList(Params* params);
};
