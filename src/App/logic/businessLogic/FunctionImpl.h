#pragma once

#include "device/ContextContainer.h"

#include <QObject>

class IMainWindow;

// The function dispatcher of one device, made by the main window for each
// device it adds. So far it serves the wheel gestures of the mouse hook; the
// device functions themselves are still to come.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    // Becomes the context's dispatcher.
    FunctionImpl(IMainWindow* window, DeviceContext* context, QObject* parent = nullptr);

public slots:
    // A wheel turn up or down while the left button is held: the device logic
    // resolves it as the synthetic double click of key 113 (up) or 114 (down).
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();

private:
    void resolveWheelKey(int key);

    IMainWindow* m_window = nullptr;
};
