#pragma once

// The screen word-capture kit of selected-text translation: it reports text
// the user highlights in any program through a callback on a thread of its
// own, and hands the text over when asked. The operations keep the kit's
// shape: bind and unbind load and release it; the rest answer non-zero on
// success. Every operation may be called from any thread once bound.
class IWordCapture
{
public:
    // (packed point: x in the low 16 bits, y in the high 16 bits, unused) -> 0.
    using HighlightCallback = int (*)(unsigned int point, int);

    virtual ~IWordCapture() = default;

    // False where the kit cannot run; nothing is bound then.
    virtual bool bind() = 0;
    // True when it was bound.
    virtual bool unbind() = 0;
    virtual bool isBound() const = 0;

    // How long a highlight must stand before it is reported.
    virtual void setDelay(int ms) = 0;
    // Registering again replaces the callback.
    virtual int setHighlightReadyCallback(HighlightCallback callback) = 0;
    virtual void removeHighlightReadyCallback(HighlightCallback callback) = 0;
    virtual int enableHighlightCapture(int enable) = 0;
    // The last highlighted text as zero-terminated UTF-16, owned by the kit
    // and valid until the next call; 0 when there is none.
    virtual int getHighlightText2(int x, int y, const unsigned short** text) = 0;
};

// The process-wide kit: the platform's, unless a test set one.
IWordCapture* wordCapture();
// Tests: the kit to use from now on (not owned); null restores the platform's.
void setWordCapture(IWordCapture* capture);
// The platform's, chosen by systems/CMakeLists.txt; owned by the caller.
IWordCapture* createPlatformWordCapture();
