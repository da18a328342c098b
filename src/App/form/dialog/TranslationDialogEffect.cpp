/*
 * A worker thread lowers an opacity value step by step and posts each step to the main thread,
 * which alone touches the window. Two atomic flags end the loop, and the run number carried by
 * each posted step lets the main thread drop those of an earlier run.
 */
#include "form/dialog/TranslationDialogEffect.h"

#include "ThreadSync.h"

TranslationDialogEffect::TranslationDialogEffect(QObject* parent) : QThread(parent) {}

TranslationDialogEffect::~TranslationDialogEffect()
{
    requestStop();
    ThreadSync::wait(this);
}

void TranslationDialogEffect::start()
{
    if (isRunning())
        return;
    m_running = true;
    m_stopRequested = false;
    m_loopRun = ++m_run;
    QThread::start();
}

void TranslationDialogEffect::setOpacity(qreal opacity, unsigned run)
{
    // Posted to this object, which lives in the main thread: the target is
    // looked at only there.
    ThreadSync::post(this, [this, opacity, run] {
        if (run == m_run && m_target)
            m_target->setWindowOpacity(opacity);
    });
}

void TranslationDialogEffect::run()
{
    const unsigned run = m_loopRun;
    // v counts tenths: falling by 0.2 from 10, it gives opacities 1.0, 0.98, 0.96 and so on, about
    // 50 steps of 100 ms.
    float v = 10.0f;
    while (m_running && !m_stopRequested) {
        msleep(100);
        // Asked while asleep: no further step.
        if (!m_running || m_stopRequested)
            break;
        setOpacity(v / 10, run);
        v -= 0.2f;
        if (v < 0)
            break;
    }
    // Read before m_running is cleared below, or a normal end would look like a cancel.
    const bool cancelled = !m_running;
    const bool restarted = m_stopRequested;
    m_running = false;
    if (cancelled)
        setOpacity(1.0, run);
    else if (!restarted)
        emit stopSignal();
}
