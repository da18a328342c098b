#include "form/dialog/TranslationDialogEffect.h"

#include "ThreadSync.h"

TranslationDialogEffect::TranslationDialogEffect(QObject* parent) : QThread(parent) {}

TranslationDialogEffect::~TranslationDialogEffect()
{
    requestStop();
    ThreadSync::wait(this);
}

void TranslationDialogEffect::setOpacity(qreal opacity)
{
    // Posted to this object, which lives in the main thread: the target is
    // looked at only there.
    ThreadSync::post(this, [this, opacity] {
        if (m_target)
            m_target->setWindowOpacity(opacity);
    });
}

void TranslationDialogEffect::run()
{
    m_running = true;
    m_stopRequested = false;
    float v = 10.0f;
    while (m_running && !m_stopRequested) {
        msleep(100);
        setOpacity(v / 10);
        v -= 0.2f;
        if (v < 0)
            break;
    }
    const bool cancelled = !m_running;
    const bool restarted = m_stopRequested;
    m_running = false;
    if (cancelled)
        setOpacity(1.0);
    else if (!restarted)
        emit stopSignal();
}
