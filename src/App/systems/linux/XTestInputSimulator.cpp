// Simulated input through the XTest extension of the X server named by
// DISPLAY, on a connection of its own. Characters without a key in the
// keyboard map go out through spare keycodes (keycodes without symbols),
// mapped one after the other in rotation: a program reads a changed mapping
// late, so one keycode reused at once would type the previous character (a
// single remapped keycode loses most of a Chinese sentence). Each character
// typed that way is followed by a short wait, and a keycode is mapped again
// only once the target had time to read its last character.
#include "QsLog.h"
#include "systems/IInputSimulator.h"
#include "systems/linux/KeyOutput.h"

#include <QByteArray>
#include <Qt>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The keysym of a Qt key code; 0 for keys the table does not hold. It holds
// every key the shortcut editor accepts: letters, digits, the printable
// Latin-1 keys (whose Qt codes are their keysyms), F1 to F35, the editing,
// navigation and lock keys, and the media keys.
KeySym keysymForQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + KeySym(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + KeySym(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + KeySym(key - Qt::Key_F1);
    if ((key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis))
        return KeySym(key);
    switch (key) {
    case Qt::Key_Super_L:
    case Qt::Key_Meta:
        return XK_Super_L;
    case Qt::Key_Super_R:
        return XK_Super_R;
    case Qt::Key_Menu:
        return XK_Menu;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_ScrollLock:
        return XK_Scroll_Lock;
    case Qt::Key_NumLock:
        return XK_Num_Lock;
    case Qt::Key_Clear:
        return XK_Clear;
    case Qt::Key_VolumeUp:
        return 0x1008FF13; // XF86XK_AudioRaiseVolume
    case Qt::Key_VolumeDown:
        return 0x1008FF11; // XF86XK_AudioLowerVolume
    case Qt::Key_VolumeMute:
        return 0x1008FF12; // XF86XK_AudioMute
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return 0x1008FF14; // XF86XK_AudioPlay
    case Qt::Key_MediaStop:
        return 0x1008FF15; // XF86XK_AudioStop
    case Qt::Key_MediaPrevious:
        return 0x1008FF16; // XF86XK_AudioPrev
    case Qt::Key_MediaNext:
        return 0x1008FF17; // XF86XK_AudioNext
    case Qt::Key_Calculator:
        return 0x1008FF1D; // XF86XK_Calculator
    case Qt::Key_HomePage:
        return 0x1008FF18; // XF86XK_HomePage
    case Qt::Key_LaunchMail:
        return 0x1008FF19; // XF86XK_Mail
    case Qt::Key_Search:
        return 0x1008FF1B; // XF86XK_Search
    case Qt::Key_Control:
    case Qt::ControlModifier:
        return XK_Control_L;
    case Qt::Key_Shift:
    case Qt::ShiftModifier:
        return XK_Shift_L;
    case Qt::Key_Alt:
    case Qt::AltModifier:
        return XK_Alt_L;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return XK_Return;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_CapsLock:
        return XK_Caps_Lock;
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Delete:
        return XK_Delete;
    default:
        return 0;
    }
}

// The keysym that types a character (a Unicode code point).
KeySym keysymForChar(uint cp)
{
    switch (cp) {
    case '\n':
    case '\r':
        return XK_Return;
    case '\t':
        return XK_Tab;
    default:
        break;
    }
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return KeySym(cp);
    return KeySym(0x01000000 | cp);
}

using Clock = std::chrono::steady_clock;

// How many spare keycodes the rotation uses: up to 16; fewer than 8 is warned of.
constexpr size_t kSpareCount = 16;
constexpr size_t kSpareWanted = 8;
// After each character typed on a spare keycode, so the target keeps up with
// the mapping changes.
constexpr std::chrono::milliseconds kSpareSettle{8};
// A spare keycode is mapped again no sooner than this after its last character.
constexpr std::chrono::milliseconds kSpareReuse{150};

class XTestInputSimulator : public IInputSimulator
{
public:
    ~XTestInputSimulator() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_display)
            return;
        for (KeyCode code : m_mappedSpares) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, code, 1, &none, 1);
        }
        XCloseDisplay(m_display);
    }

    bool keyDown(int qtKey) override { return sendKey(qtKey, true); }
    bool keyUp(int qtKey) override { return sendKey(qtKey, false); }

    bool typeText(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!open())
            return false;
        bool all = true;
        for (uint cp : text.toUcs4())
            all = typeChar(keysymForChar(cp)) && all;
        XFlush(m_display);
        setError(all ? NoError : NotSent);
        return all;
    }

    int lastError() const override { return m_error.load(); }

private:
    void setError(int error) { m_error.store(error); }

    // Call with the mutex held.
    bool open()
    {
        if (m_display)
            return true;
        if (m_refused != NoError) {
            setError(m_refused);
            return false;
        }
        const QByteArray name = qgetenv("DISPLAY");
        Display* display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
        if (!display) {
            m_refused = NoDisplay;
            QLOG_WARN() << "input simulation off: no X display" << QString::fromLocal8Bit(name);
            setError(m_refused);
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
            XCloseDisplay(display);
            m_refused = NoExtension;
            QLOG_WARN() << "input simulation off: the X server has no XTest extension";
            setError(m_refused);
            return false;
        }
        m_display = display;
        findSpareKeycodes();
        return true;
    }

    bool sendKey(int qtKey, bool press)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!open())
            return false;
        const KeySym keysym = keysymForQtKey(qtKey);
        KeyCode code = keysym ? XKeysymToKeycode(m_display, keysym) : 0;
        if (keysym && !code)
            code = mapSpare(keysym);
        if (!code) {
            setError(UnknownKey);
            return false;
        }
        const bool sent = XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime) != 0;
        XFlush(m_display);
        setError(sent ? NoError : NotSent);
        return sent;
    }

    bool tap(KeyCode code, bool shifted)
    {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        bool sent = true;
        if (shifted && shift)
            sent = XTestFakeKeyEvent(m_display, shift, True, CurrentTime) && sent;
        sent = XTestFakeKeyEvent(m_display, code, True, CurrentTime) && sent;
        sent = XTestFakeKeyEvent(m_display, code, False, CurrentTime) && sent;
        if (shifted && shift)
            sent = XTestFakeKeyEvent(m_display, shift, False, CurrentTime) && sent;
        return sent;
    }

    bool typeChar(KeySym keysym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code) {
            if (XkbKeycodeToKeysym(m_display, code, 0, 0) == keysym)
                return tap(code, false);
            if (XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym)
                return tap(code, true);
        }
        const KeyCode spare = mapSpare(keysym);
        if (!spare)
            return false;
        const bool sent = tap(spare, false);
        XSync(m_display, False);
        m_spareUsed[m_lastSpare] = Clock::now();
        std::this_thread::sleep_for(kSpareSettle);
        return sent;
    }

    void findSpareKeycodes()
    {
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(m_display, &min, &max);
        KeySym* map = XGetKeyboardMapping(m_display, KeyCode(min), max - min + 1, &perCode);
        if (!map)
            return;
        for (int code = max; code >= min && m_spares.size() < kSpareCount; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - min) * perCode + i] == NoSymbol;
            if (empty)
                m_spares.push_back(KeyCode(code));
        }
        XFree(map);
        m_spareUsed.assign(m_spares.size(), Clock::time_point());
        if (m_spares.empty()) {
            QLOG_WARN()
                << "input simulation: no spare keycode, characters outside the keyboard map are dropped";
        } else if (m_spares.size() < kSpareWanted) {
            QLOG_WARN() << "input simulation: only" << int(m_spares.size())
                        << "spare keycodes, characters outside the keyboard map may be lost";
        }
    }

    // The next spare keycode of the rotation, mapped to the keysym; 0 when
    // there is none. Waits while that keycode's last character is recent.
    KeyCode mapSpare(KeySym keysym)
    {
        if (m_spares.empty())
            return 0;
        m_lastSpare = m_nextSpare;
        const KeyCode code = m_spares[m_nextSpare];
        m_nextSpare = (m_nextSpare + 1) % m_spares.size();
        const Clock::time_point free = m_spareUsed[m_lastSpare] + kSpareReuse;
        if (Clock::now() < free)
            std::this_thread::sleep_until(free);
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, code, 2, both, 1);
        XSync(m_display, False);
        if (std::find(m_mappedSpares.begin(), m_mappedSpares.end(), code) == m_mappedSpares.end())
            m_mappedSpares.push_back(code);
        return code;
    }

    std::mutex m_mutex;
    Display* m_display = nullptr;
    int m_refused = NoError;
    std::atomic<int> m_error{NoError};
    std::vector<KeyCode> m_spares;
    std::vector<KeyCode> m_mappedSpares;
    // When each spare keycode last typed a character.
    std::vector<Clock::time_point> m_spareUsed;
    size_t m_nextSpare = 0;
    size_t m_lastSpare = 0;
};

} // namespace

IInputSimulator* createXTestInputSimulator()
{
    return new XTestInputSimulator;
}
