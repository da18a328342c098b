#include "systems/linux/X11ChordGrabs.h"

#include "systems/KeyboardHook.h"
#include "systems/linux/X11Session.h"

#include "QsLog.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How long a caller waits for the thread to grab or let go.
const auto ApplyTimeout = std::chrono::seconds(2);

} // namespace

bool X11ChordGrabs::start()
{
    if (isRunning())
        return true;
    const QByteArray name = qgetenv("DISPLAY");
    Display* display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
    if (!display) {
        QLOG_WARN() << "keyboard hook not installed: cannot open the X display for the chord grabs";
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        XCloseDisplay(display);
        QLOG_WARN() << "keyboard hook not installed: no event descriptor for the chord grabs";
        return false;
    }
    registerX11Display(display);
    // Without it a held letter's repeats would come as release and press pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    m_display = display;
    m_quit = false;
    m_withholding = false;
    m_want = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void X11ChordGrabs::stop()
{
    if (!isRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    wake();
    m_thread.join();
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

void X11ChordGrabs::setWithholding(bool on)
{
    if (!isRunning())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_want = on;
    const unsigned int ticket = ++m_requested;
    lock.unlock();
    wake();
    lock.lock();
    if (!m_applied.wait_for(lock, ApplyTimeout, [&] { return m_done - ticket < 0x80000000u; })) {
        QLOG_WARN() << "keyboard hook: the chord grabs did not answer within 2 s";
    }
}

void X11ChordGrabs::wake()
{
    const quint64 one = 1;
    (void)::write(m_wakeFd, &one, sizeof one);
}

void X11ChordGrabs::run()
{
    const int xfd = ConnectionNumber(m_display);
    for (;;) {
        bool want;
        unsigned int ticket;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                break;
            want = m_want;
            ticket = m_requested;
        }
        if (want && !m_withholding)
            grab();
        else if (!want && m_withholding)
            ungrab();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = ticket;
        }
        m_applied.notify_all();

        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            onEvent(event);
        }
        XFlush(m_display);
        pollfd fds[2] = {{xfd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            quint64 count;
            (void)::read(m_wakeFd, &count, sizeof count);
        }
    }
    ungrab();
    forgetX11Display(m_display);
    // Closing ends a grab still held: the keyboard is never left frozen.
    XCloseDisplay(m_display);
    m_display = nullptr;
}

void X11ChordGrabs::readTable()
{
    using namespace KeyboardHook;
    Display* display = m_display;
    m_letterCodes.clear();
    int letterCount = 0;
    const int* letters = withheldLetters(&letterCount);
    for (int i = 0; i < letterCount; ++i) {
        const KeyCode code = XKeysymToKeycode(display, XK_a + KeySym(letters[i] - 0x41));
        if (code != 0)
            m_letterCodes.insert(code);
    }

    // The modifier bits each of the table's modifiers sets: those whose keys
    // are that modifier (on either side) in the hook's own key codes.
    int modifierCount = 0;
    const int* modifiers = withheldModifiers(&modifierCount);
    std::vector<unsigned int> bitsOf(size_t(modifierCount), 0);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (code == 0)
                    continue;
                const int vk = plainModifier(vkFromKeysym(XkbKeycodeToKeysym(display, code, 0, 0)));
                for (int i = 0; i < modifierCount; ++i) {
                    if (vk == modifiers[i])
                        bitsOf[size_t(i)] |= 1u << mod;
                }
            }
        }
        XFreeModifiermap(map);
    }
    // Every state in which each modifier is down, whatever else is: the
    // same rule as the hook's decision.
    m_chordStates.clear();
    for (unsigned int state = 0; state < 256; ++state) {
        bool chord = true;
        for (unsigned int bits : bitsOf)
            chord = chord && (state & bits) != 0;
        if (chord)
            m_chordStates.insert(state);
    }
}

// The grabs the table asks for: new ones first, then those no longer asked
// for let go, so a chord is never without its grab in between. (A keymap is
// announced again each time another keyboard is typed on.)
void X11ChordGrabs::grab()
{
    Display* display = m_display;
    readTable();
    std::set<Grab> wanted;
    for (unsigned int code : m_letterCodes) {
        for (unsigned int state : m_chordStates)
            wanted.emplace(code, state);
    }
    const Window root = DefaultRootWindow(display);
    const int error = trapX11Errors(display, [&] {
        for (const Grab& g : wanted) {
            if (!m_grabbed.count(g))
                XGrabKey(display, int(g.first), g.second, root, False, GrabModeAsync, GrabModeSync);
        }
        for (const Grab& g : m_grabbed) {
            if (!wanted.count(g))
                XUngrabKey(display, int(g.first), g.second, root);
        }
    });
    if (error != 0) {
        QLOG_WARN() << "keyboard hook: another application holds some Ctrl+Shift+Alt chords, X error"
                    << error;
    }
    m_grabbed = std::move(wanted);
    m_withholding = true;
}

void X11ChordGrabs::ungrab()
{
    if (!m_display)
        return;
    Display* display = m_display;
    const Window root = DefaultRootWindow(display);
    // The keys as they were grabbed: the mapping may have moved the letters since.
    trapX11Errors(display, [&] {
        for (const Grab& g : m_grabbed)
            XUngrabKey(display, int(g.first), g.second, root);
        if (m_active)
            XUngrabKeyboard(display, CurrentTime);
    });
    m_grabbed.clear();
    m_active = false;
    m_takenDown.clear();
    m_withholding = false;
}

bool X11ChordGrabs::isChord(unsigned int keycode, unsigned int state) const
{
    return m_letterCodes.count(keycode) && m_chordStates.count(state & 0xFF);
}

void X11ChordGrabs::onEvent(XEvent& event)
{
    switch (event.type) {
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request != MappingPointer && m_withholding)
            grab();
        return;
    case KeyPress: {
        // Only a grab brings key events here, and it holds the keyboard
        // frozen until it is answered.
        const unsigned int code = event.xkey.keycode;
        if (isChord(code, event.xkey.state)) {
            if (!m_active) {
                m_active = true;
                m_activator = code;
                m_takenDown.clear();
            }
            m_takenDown.insert(code);
            XAllowEvents(m_display, SyncKeyboard, CurrentTime); // the next event comes here too
        } else {
            m_active = false;
            m_takenDown.clear();
            XAllowEvents(m_display, ReplayKeyboard, CurrentTime); // ends the grab, the key goes on
        }
        return;
    }
    case KeyRelease: {
        const unsigned int code = event.xkey.keycode;
        if (m_takenDown.erase(code)) {
            // The activator's release has ended the grab; otherwise keep going.
            if (code == m_activator)
                m_active = false;
            XAllowEvents(m_display, SyncKeyboard, CurrentTime);
        } else {
            m_active = false;
            m_takenDown.clear();
            XAllowEvents(m_display, ReplayKeyboard, CurrentTime);
        }
        return;
    }
    default:
        return;
    }
}
