// Keyboard hook on X11: the withheld chords are grabbed on the root window
// (see X11ChordGrabs), so the focused application never sees them; every key,
// grabbed or not, is observed through XInput2 raw events and fed to the
// procedure. The grabs sit on a connection of their own: the server gives a
// grabbing client no raw events of the grabbed keys.
#include "systems/KeyboardHook.h"
#include "systems/linux/X11ChordGrabs.h"
#include "systems/linux/X11Session.h"

#include "QsLog.h"

#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

using namespace KeyboardHook;

class X11KeyHook : public IBackend
{
public:
    X11KeyHook()
    {
        m_repeat.setSingleShot(true);
        m_repeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_repeat, &QTimer::timeout, [this] { onRepeat(); });
    }

    bool install(bool withhold) override
    {
        if (!m_session.open())
            return false;
        if (!m_grabs.start()) {
            m_session.close();
            return false;
        }
        m_session.setEventHandler([this](XEvent& event) {
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            else
                onEvent(event);
        });

        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof bits;
        mask.mask = bits;
        const int error =
            m_session.trapped([&] { XISelectEvents(m_session.display(), m_session.root(), &mask, 1); });
        if (error != 0) {
            QLOG_WARN() << "keyboard hook not installed: raw key events refused, X error" << error;
            m_session.close();
            m_grabs.stop();
            return false;
        }
        readHeldKeys();
        if (withhold)
            m_grabs.setWithholding(true);
        QLOG_DEBUG() << "keyboard hook installed on the X display";
        return true;
    }

    void remove() override
    {
        m_repeat.stop();
        m_grabs.stop();
        m_session.close();
        m_keys.clear();
    }

    void setWithholding(bool on) override { m_grabs.setWithholding(on); }

private:
    void onEvent(XEvent& event)
    {
        if (event.type != GenericEvent || event.xcookie.extension != m_session.xiOpcode() ||
            !event.xcookie.data)
            return;
        const int type = event.xcookie.evtype;
        if (type != XI_RawKeyPress && type != XI_RawKeyRelease)
            return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const int vk = vkFromKeysym(XkbKeycodeToKeysym(m_session.display(), KeyCode(raw->detail), 0, 0));
        if (vk == 0)
            return;
        const bool press = type == XI_RawKeyPress;
        KeyEvent key;
        key.vkCode = vk;
        key.message = messageFor(press, vk);
        procedure(key, m_keys);
        if (!m_session.isOpen())
            return; // a handler removed the hook
        m_keys.apply(key);
        if (press)
            startRepeat(raw->detail, vk);
        else if (raw->detail == m_repeatCode)
            m_repeat.stop();
    }

    // Raw events carry no repeats; the hook's handlers expect a held key to
    // repeat its key-down as the system's typematic rate does: the last key
    // pressed that the server lets repeat, after the delay, then at the
    // interval. A key that does not repeat (a modifier) leaves the repeat as it is.
    void startRepeat(int keycode, int vk)
    {
        Display* display = m_session.display();
        XKeyboardState state;
        XGetKeyboardControl(display, &state);
        const bool repeats =
            state.global_auto_repeat == AutoRepeatModeOn && keycode >= 0 && keycode < 256 &&
            (static_cast<unsigned char>(state.auto_repeats[keycode / 8]) & (1u << (keycode % 8)));
        unsigned int delay = 0, interval = 0;
        if (!repeats || !XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) || interval == 0)
            return;
        m_repeatCode = keycode;
        m_repeatVk = vk;
        m_repeatInterval = int(interval);
        m_repeat.start(int(delay));
    }

    void onRepeat()
    {
        KeyEvent key;
        key.vkCode = m_repeatVk;
        key.message = messageFor(true, m_repeatVk);
        m_repeat.start(m_repeatInterval);
        procedure(key, m_keys); // removing the hook stops the timer
    }

    // As Windows reports them: the system variants while Alt is held without
    // Ctrl, and for Alt itself.
    int messageFor(bool press, int vk) const
    {
        const bool alt = m_keys.isDown(VkMenu) || vk == VkLMenu || vk == VkRMenu;
        const bool system = alt && !m_keys.isDown(VkControl);
        if (press)
            return system ? WmSysKeyDown : WmKeyDown;
        return system ? WmSysKeyUp : WmKeyUp;
    }

    // Keys already held when the hook starts count as down, as they would
    // for the system's key state.
    void readHeldKeys()
    {
        m_keys.clear();
        char keymap[32] = {};
        XQueryKeymap(m_session.display(), keymap);
        for (int code = 8; code < 256; ++code) {
            if (keymap[code / 8] & (1 << (code % 8))) {
                const int vk = vkFromKeysym(XkbKeycodeToKeysym(m_session.display(), KeyCode(code), 0, 0));
                if (vk != 0)
                    m_keys.press(vk);
            }
        }
    }

    X11Session m_session{"keyboard hook"};
    X11ChordGrabs m_grabs;
    TrackedKeyState m_keys;
    QTimer m_repeat;
    int m_repeatCode = -1;
    int m_repeatVk = 0;
    int m_repeatInterval = 0;
};

} // namespace

std::unique_ptr<IBackend> KeyboardHook::createPlatformBackend()
{
    return std::make_unique<X11KeyHook>();
}
