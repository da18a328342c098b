#pragma once

#include "contract_global.h"

#include <QObject>
#include <QtPlugin>

// Implemented by the outside screenshot plug-in.
class QUILLET_CONTRACT_EXPORT ScreenShotInterface : public QObject
{
    Q_OBJECT
public:
    ScreenShotInterface();
    ~ScreenShotInterface() override;

    virtual void startScreenShot() = 0;

signals:
    // 8: the captured image is on the clipboard.
    void finish(int exitCode);
};

#define ScreenShotInterface_iid "com.pravik.quillet.plugins.screenshot"
Q_DECLARE_INTERFACE(ScreenShotInterface, ScreenShotInterface_iid)
