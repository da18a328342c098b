#pragma once

#include "form/dialog/TranslationDialogEffect.h"

#include <QObject>

class DeviceContext;

// Selected-text translation: picks up text highlighted in any application and
// offers its translation next to the mouse. So far it keeps only its on/off
// state; binding the capture kit is still to come.
class GetwordTranslateImpl : public QObject
{
    Q_OBJECT

public:
    static GetwordTranslateImpl* instance();

    void start(DeviceContext* context);
    // Ends capturing when it runs; does nothing else otherwise.
    void stop();
    bool isRunning() const { return m_context != nullptr; }
    // Capturing for that device.
    bool isRunningFor(const DeviceContext* context) const { return context && m_context == context; }
    // The fade of the selection's dialog: created with the service, not started.
    TranslationDialogEffect* fadeEffect() { return &m_fade; }
    // Stops the fade and shows the dialog fully (a click on its translate icon).
    void cancelFade() { m_fade.cancel(); }

private:
    GetwordTranslateImpl() = default;

    DeviceContext* m_context = nullptr;
    TranslationDialogEffect m_fade;
};
