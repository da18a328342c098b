// Keyboard hook on X11: the withheld chords are grabbed on the root window
// (XGrabKey), so the focused application never sees them; every key, grabbed
// or not, is observed through XInput2 raw events and fed to the procedure.
// The grabs sit on a second connection: the server gives a grabbing client no
// raw events of the grabbed keys.
#include "systems/KeyboardHook.h"
#include "systems/linux/X11Session.h"

#include "QsLog.h"

#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

using namespace KeyboardHook;

class X11KeyHook : public IBackend
{
public:
    bool install(bool withhold) override
    {
        if (!m_session.open())
            return false;
        if (!m_grabs.open()) {
            m_session.close();
            return false;
        }
        // The grabbed chords' own core events are withheld and dropped; a new
        // keyboard mapping moves the letters to other keys.
        m_grabs.setEventHandler([this](XEvent& event) {
            if (event.type == MappingNotify)
                onMappingChanged(event);
        });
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
            m_grabs.close();
            return false;
        }
        readHeldKeys();
        findModifierMasks();
        if (withhold)
            setWithholding(true);
        QLOG_DEBUG() << "keyboard hook installed on the X display";
        return true;
    }

    void remove() override
    {
        setWithholding(false);
        m_grabs.close();
        m_session.close();
        m_keys.clear();
    }

    void setWithholding(bool on) override
    {
        if (!m_grabs.isOpen() || on == m_withholding)
            return;
        Display* display = m_grabs.display();
        if (!on) {
            // The keys as they were grabbed: the mapping may have moved the letters since.
            m_grabs.trapped([&] {
                for (const Grab& grab : m_grabbed)
                    XUngrabKey(display, grab.keycode, grab.modifiers, m_grabs.root());
            });
            m_grabbed.clear();
            m_withholding = false;
            return;
        }
        const unsigned int chord = ControlMask | ShiftMask | m_altMask;
        const unsigned int locks[] = {0u, LockMask, m_numLockMask, LockMask | m_numLockMask};
        int count = 0;
        const int* letters = withheldLetters(&count);
        const int error = m_grabs.trapped([&] {
            for (int i = 0; i < count; ++i) {
                const KeyCode keycode = XKeysymToKeycode(display, XK_a + (letters[i] - 0x41));
                if (keycode == 0)
                    continue;
                for (unsigned int lock : locks) {
                    XGrabKey(display, keycode, chord | lock, m_grabs.root(), False, GrabModeAsync,
                             GrabModeAsync);
                    m_grabbed.push_back({keycode, chord | lock});
                }
            }
        });
        if (error != 0) {
            QLOG_WARN() << "keyboard hook: another application holds some Ctrl+Shift+Alt chords, X error"
                        << error;
        }
        m_withholding = true;
    }

private:
    void onMappingChanged(XEvent& event)
    {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingPointer)
            return;
        const bool withholding = m_withholding;
        setWithholding(false);
        findModifierMasks();
        if (withholding)
            setWithholding(true);
    }

    void onEvent(XEvent& event)
    {
        if (event.type != GenericEvent || event.xcookie.extension != m_session.xiOpcode() ||
            !event.xcookie.data)
            return;
        const int type = event.xcookie.evtype;
        if (type != XI_RawKeyPress && type != XI_RawKeyRelease)
            return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const KeySym keysym = XkbKeycodeToKeysym(m_session.display(), KeyCode(raw->detail), 0, 0);
        const int vk = vkFromKeysym(keysym);
        if (vk == 0)
            return;
        KeyEvent key;
        key.vkCode = vk;
        key.message = messageFor(type == XI_RawKeyPress, vk);
        procedure(key, m_keys);
        m_keys.apply(key);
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

    void findModifierMasks()
    {
        m_altMask = Mod1Mask;
        m_numLockMask = Mod2Mask;
        XModifierKeymap* map = XGetModifierMapping(m_session.display());
        if (!map)
            return;
        const KeyCode alt = XKeysymToKeycode(m_session.display(), XK_Alt_L);
        const KeyCode numLock = XKeysymToKeycode(m_session.display(), XK_Num_Lock);
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (code == 0)
                    continue;
                if (code == alt)
                    m_altMask = 1u << mod;
                if (code == numLock)
                    m_numLockMask = 1u << mod;
            }
        }
        XFreeModifiermap(map);
    }

    struct Grab
    {
        KeyCode keycode;
        unsigned int modifiers;
    };

    X11Session m_session{"keyboard hook"};
    X11Session m_grabs{"keyboard hook"};
    TrackedKeyState m_keys;
    unsigned int m_altMask = Mod1Mask;
    unsigned int m_numLockMask = Mod2Mask;
    bool m_withholding = false;
    std::vector<Grab> m_grabbed;
};

} // namespace

std::unique_ptr<IBackend> KeyboardHook::createPlatformBackend()
{
    return std::make_unique<X11KeyHook>();
}
