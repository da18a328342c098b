#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QPointer>

class ScreenShotInterface;
class TranslationDialog;

// Runs the screenshot plug-in's capture tool on a thread of its own.
class Worker : public QObject
{
    Q_OBJECT

public slots:
    // Blocks while the user works; then ends its thread, which deletes both.
    void runExternalProgram();
};

// Screenshot translation through the outside plug-in: one capture at a time;
// when the plug-in's verdict is 8 the image it left on the clipboard is read,
// recognised and shown translated. Main thread only, apart from the plug-in
// call.
class ExternalScreenShot : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    // Created on the first call, which loads the plug-in and throws the
    // loader's error when that fails (the next call tries again).
    static ExternalScreenShot* instance();

    // The first call also makes the dialog, bound to that device for good.
    void setContext(DeviceContext* context) override;
    void start();
    bool isRunning() const { return m_running; }
    TranslationDialog* dialog() const { return m_dialog; }

public slots:
    void processSnapshot(int actionCode);

private:
    ExternalScreenShot();

    ScreenShotInterface* m_plugin;
    TranslationDialog* m_dialog = nullptr;
    QPointer<Worker> m_worker;
    bool m_running = false;
};
