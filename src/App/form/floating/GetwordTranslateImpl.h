#pragma once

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

private:
    GetwordTranslateImpl() = default;

    DeviceContext* m_context = nullptr;
};
