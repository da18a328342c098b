#pragma once

#include "device/ContextContainer.h"
#include "form/dialog/TranslationDialogEffect.h"

#include <QObject>
#include <QThread>

#include <mutex>

class DeviceContext;
class TranslationDialog;

// Fetches the highlighted text for the point of the last highlight. The kit's
// callback thread stores the point and starts the thread; a highlight that
// comes while a fetch runs replaces the point and starts nothing.
class GetWordThread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;
    void setPoint(int x, int y);
    QPoint point() const;

protected:
    void run() override;

private:
    mutable std::mutex m_mutex;
    int m_x = 0;
    int m_y = 0;
};

// Selected-text translation: picks up text highlighted in any application
// through the word-capture kit and offers its translation next to the mouse.
// start, stop and the dialog belong to the main thread.
class GetwordTranslateImpl : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    static GetwordTranslateImpl* instance();
    ~GetwordTranslateImpl() override;

    // Binds the kit and starts capturing for the device; a kit that cannot
    // be bound is reported and leaves capturing off.
    void start(DeviceContext* context);
    // Stops capturing and unbinds the kit.
    void stop();
    bool isRunning() const { return context() != nullptr; }
    // Capturing for that device.
    bool isRunningFor(const DeviceContext* device) const { return device && context() == device; }
    // The fade of the selection's dialog: created with the service, not started.
    TranslationDialogEffect* fadeEffect() { return &m_fade; }
    // Stops the fade and shows the dialog fully (a click on its translate icon).
    void cancelFade() { m_fade.cancel(); }
    // The selection's dialog; null until the first result.
    TranslationDialog* dialog() const { return m_dialog; }
    const GetWordThread* captureThread() const { return &m_capture; }

    // Where the dialog goes for a highlight at (x, y) over screens that
    // together are totalWidth wide and at most maxHeight high.
    static QPoint dialogPosition(int x, int y, int totalWidth, int maxHeight);

public slots:
    void onResult(int x, int y, QString text, QString translatedText);
    void stopSlot();

private:
    GetwordTranslateImpl();
    void release();
    // Called by the kit on a thread of its own.
    static int highlightReady(unsigned int point, int);

    TranslationDialog* m_dialog = nullptr;
    TranslationDialogEffect m_fade;
    GetWordThread m_capture;
};
