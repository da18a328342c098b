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
// applied in the main thread.
class TranslationDialogEffect : public QThread
{
    Q_OBJECT

public:
    explicit TranslationDialogEffect(QObject* parent = nullptr);
    ~TranslationDialogEffect() override;

    // The window whose opacity fades (not owned; may go away meanwhile).
    // Main thread only, like every use of the window.
    void setTarget(QWidget* target) { m_target = target; }
    // The click on the icon: stop fading and show the window fully.
    void cancel() { m_running = false; }
    // A restart: end the loop without touching the window.
    void requestStop() { m_stopRequested = true; }
    // While the loop runs and was not cancelled.
    bool isFading() const { return m_running; }

signals:
    void stopSignal();

protected:
    void run() override;

private:
    void setOpacity(qreal opacity);

    QPointer<QWidget> m_target;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
};
