#pragma once

#include "device/ContextContainer.h"

#include <QObject>

// The process-wide selected-text translation service. For now it only keeps
// whether capture is on and for which device: the capture of the highlighted
// text and its translation dialog are not built yet, so nothing is shown.
class GetwordTranslateImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    static GetwordTranslateImpl* instance();

    // Switches capture on for the device; again for another device rebinds it.
    void start(DeviceContext* context);
    // Switches capture off; nothing when it is off.
    void stop();
    bool isCapturing() const { return context() != nullptr; }

private:
    GetwordTranslateImpl() = default;
};
