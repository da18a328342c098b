#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>

// The fade of the selected-text dialog's icon: about five seconds from full
// opacity to none in steps of 100 ms, then stopSignal, which has the dialog
// hidden. Cancelling (a click on the icon) brings full opacity back; a stop
// request (a new selection restarts the fade) ends it as it is. The flags are
// written by the main thread and read by the loop; each opacity step is
// applied in the main thread, unless the fade was stopped or started again
// since the step was posted: a late step would dim the window after the
// restart gave it full opacity back.
class TranslationDialogEffect : public QThread
{
    Q_OBJECT

public:
    explicit TranslationDialogEffect(QObject* parent = nullptr);
    ~TranslationDialogEffect() override;

    // The window whose opacity fades (not owned; may go away meanwhile).
    // Main thread only, like every use of the window.
    void setTarget(QWidget* target) { m_target = target; }
    // Main thread: a new run (nothing while one runs). Hides QThread::start:
    // the flags are set here rather than in the loop, so that a stop or
    // cancel asked before the loop begins still counts.
    void start();
    // The click on the icon: stop fading and show the window fully.
    void cancel() { m_running = false; }
    // Main thread. A restart: end the loop without touching the window; steps
    // still queued are dropped.
    void requestStop()
    {
        m_stopRequested = true;
        ++m_run;
    }
    // While the loop runs and was not cancelled.
    bool isFading() const { return m_running; }

signals:
    void stopSignal();

protected:
    void run() override;

private:
    void setOpacity(qreal opacity, unsigned run);

    QPointer<QWidget> m_target;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    // The run whose steps still apply; main thread only.
    unsigned m_run = 0;
    // The run the loop belongs to: set by start before the thread begins.
    unsigned m_loopRun = 0;
};
