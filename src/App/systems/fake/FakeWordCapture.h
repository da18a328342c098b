#pragma once

#include "systems/IWordCapture.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// The recording word-capture kit of the tests: highlight() plays the kit's
// callback thread, bind fails on demand, and every call is written down.
class FakeWordCapture : public IWordCapture
{
public:
    bool bind() override;
    bool unbind() override;
    bool isBound() const override;
    void setDelay(int ms) override;
    int setHighlightReadyCallback(HighlightCallback callback) override;
    void removeHighlightReadyCallback(HighlightCallback callback) override;
    int enableHighlightCapture(int enable) override;
    int getHighlightText2(int x, int y, const unsigned short** text) override;

    // The next text a capture hands out, and a highlight at (x, y) reported
    // from a thread of its own (joined before this returns) while capture is
    // enabled and a callback is registered. False when nothing was reported.
    bool highlight(int x, int y, const QString& text);

    // While held, GetHighlightText2 waits (a slow kit); release lets it go on.
    void holdGet();
    void releaseGet();

    std::mutex mutex;
    bool failBind = false;
    bool bound = false;
    bool enabled = false;
    HighlightCallback callback = nullptr;
    QStringList calls;
    QString text;
    QString handedOut;

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_held = false;
};
