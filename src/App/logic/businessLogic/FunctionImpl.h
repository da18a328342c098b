#pragma once

#include "device/ContextContainer.h"
#include "device/QuilletAction.h"

#include <QObject>
#include <QString>

#include <functional>

class IMainWindow;

// The function dispatcher of one device, made by the main window for each
// device it adds. So far it records the requests in the context and serves
// the wheel gestures of the mouse hook; the device functions themselves are
// still to come.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    // Becomes the context's dispatcher.
    FunctionImpl(IMainWindow* window, DeviceContext* context, QObject* parent = nullptr);

    // Stops every running function of the device and hides its windows; done
    // (may be empty) runs once they stopped.
    void stopAll(std::function<void()> done = {});
    // The device goes: everything stops, later requests are refused, and the
    // dispatcher is deleted once the events queued for it are handled.
    void release();
    bool isReleased() const { return m_released; }

public slots:
    // Records the request in the context (type, flags, message).
    void invokeFunction(QuilletActionType type, QuilletFunctionFlags flags, QString message);
    // A wheel turn up or down while the left button is held: the device logic
    // resolves it as the synthetic double click of key 113 (up) or 114 (down).
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();

private:
    void resolveWheelKey(int key);

    IMainWindow* m_window = nullptr;
    bool m_released = false;
};
