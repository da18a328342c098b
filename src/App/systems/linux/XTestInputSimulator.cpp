// Simulated input through the XTest extension of the X server named by
// DISPLAY, on a connection of its own. Characters without a key in the
// keyboard map go out on spare keycodes (every keycode the map leaves without
// symbols), two characters to a spare. A program reads a key's mapping only
// when it gets to the key event, so a spare is mapped again only once the
// focused program had time to read its last use; the characters of a text
// are mapped ahead in one go where the spares hold them, and typing waits
// where no spare is free yet.
#include "QsLog.h"
#include "systems/IInputSimulator.h"
#include "systems/linux/KeyOutput.h"
#include "systems/linux/Keysyms.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The characters of a text as X keysyms, in order; "\r\n" is one line break.
std::vector<KeySym> keysymsOf(const QString& text)
{
    const std::vector<uint32_t> keysyms = Keysyms::ofText(text);
    return std::vector<KeySym>(keysyms.begin(), keysyms.end());
}

using Clock = std::chrono::steady_clock;

// A spare keycode is mapped again no sooner than this after its last key
// event. The focused program looks a key event's mapping up only when it gets
// to the event, from the mapping of that moment, and a busy program gets there
// late: a mapping changed before then types the next character instead.
constexpr std::chrono::milliseconds kSpareReuse{1000};

// A key of the keyboard map: its keycode, and whether Shift selects it.
struct Place
{
    KeyCode code = 0;
    bool shifted = false;
};

// A keycode that the keyboard map leaves without symbols, lent to two
// characters at a time (the second typed with Shift).
struct Spare
{
    KeyCode code = 0;
    KeySym syms[2] = {NoSymbol, NoSymbol};
    // The last key event on it; its mapping stays until the target read it.
    Clock::time_point lastUse;
    bool held = false;
};

class XTestInputSimulator : public IInputSimulator
{
public:
    ~XTestInputSimulator() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_display)
            return;
        // The last characters may still wait in the target's queue.
        Clock::time_point lastUse;
        for (const Spare& spare : m_spares)
            lastUse = std::max(lastUse, spare.lastUse);
        std::this_thread::sleep_until(std::min(lastUse + kSpareReuse, Clock::now() + kSpareReuse));
        for (const Spare& spare : m_spares) {
            if (spare.syms[0] == NoSymbol && spare.syms[1] == NoSymbol)
                continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, spare.code, 1, &none, 1);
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
        readMap(false);
        const std::vector<KeySym> keysyms = keysymsOf(text);
        bool all = true;
        for (size_t i = 0; i < keysyms.size(); ++i)
            all = typeChar(keysyms, i) && all;
        XFlush(m_display);
        drainEvents();
        setError(all ? NoError : NotSent);
        return all;
    }

    int typingWaits(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!open())
            return 0;
        readMap(false);
        const std::vector<KeySym> keysyms = keysymsOf(text);
        const std::vector<KeySym> missing = unmapped(keysyms, 0, keysyms.size());
        if (missing.empty())
            return 0;
        if (m_spares.empty())
            return -1;
        const Clock::time_point now = Clock::now();
        size_t free = 0;
        for (const Spare& spare : m_spares)
            free += reusable(spare, now) ? 2 : 0;
        if (missing.size() <= free)
            return 0;
        const size_t capacity = 2 * m_spares.size();
        return int((missing.size() - free + capacity - 1) / capacity);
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
        readMap(false);
        if (m_spares.empty()) {
            QLOG_WARN()
                << "input simulation: no spare keycode, characters outside the keyboard map cannot be typed";
        } else {
            QLOG_INFO() << "input simulation:" << int(m_spares.size())
                        << "spare keycodes for characters outside the keyboard map";
        }
        return true;
    }

    // Reads the keyboard map: where each keysym has a key, and which keycodes
    // are spare. A layout switch may have changed it since. With adopt, the
    // spares hold what the server says (it may complete a pair of cases);
    // else a spare that another program took is given up.
    void readMap(bool adopt)
    {
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(m_display, &min, &max);
        KeySym* map = XGetKeyboardMapping(m_display, KeyCode(min), max - min + 1, &perCode);
        drainEvents();
        if (!map)
            return;
        m_keys.clear();
        std::vector<Spare> spares;
        for (int code = min; code <= max; ++code) {
            const KeySym* syms = map + (code - min) * perCode;
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && syms[i] == NoSymbol;
            const KeySym level1 = perCode > 0 ? syms[0] : NoSymbol;
            const KeySym level2 = perCode > 1 ? syms[1] : NoSymbol;
            auto known = std::find_if(m_spares.begin(), m_spares.end(),
                                      [code](const Spare& spare) { return spare.code == code; });
            if (known != m_spares.end()) {
                Spare spare = *known;
                const bool ours = spare.syms[0] == level1 && spare.syms[1] == level2;
                if (adopt || ours || empty) {
                    spare.syms[0] = level1;
                    spare.syms[1] = level2;
                    spares.push_back(spare);
                    continue;
                }
                QLOG_WARN() << "input simulation: spare keycode" << code << "was mapped by another program";
            } else if (empty) {
                Spare spare;
                spare.code = KeyCode(code);
                spares.push_back(spare);
                continue;
            }
            if (level1 != NoSymbol)
                m_keys.emplace(level1, Place{KeyCode(code), false});
            if (level2 != NoSymbol)
                m_keys.emplace(level2, Place{KeyCode(code), true});
        }
        XFree(map);
        m_spares = std::move(spares);
        auto shift = m_keys.find(XK_Shift_L);
        m_shift = shift != m_keys.end() ? shift->second.code : 0;
    }

    // Events of this connection are never needed (the mapping notices of our
    // own changes): read and dropped, so that they do not pile up.
    void drainEvents()
    {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    bool reusable(const Spare& spare, Clock::time_point now) const
    {
        return !spare.held && now >= spare.lastUse + kSpareReuse;
    }

    // The spare that holds the keysym, with its level in shifted.
    Spare* spareHolding(KeySym keysym, bool* shifted = nullptr)
    {
        for (Spare& spare : m_spares) {
            for (int level = 0; level < 2; ++level) {
                if (spare.syms[level] == keysym) {
                    if (shifted)
                        *shifted = level == 1;
                    return &spare;
                }
            }
        }
        return nullptr;
    }

    bool sendKey(int qtKey, bool press)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!open())
            return false;
        const KeySym keysym = Keysyms::ofQtKey(qtKey);
        if (!keysym) {
            setError(UnknownKey);
            return false;
        }
        KeyCode code = 0;
        Spare* spare = nullptr;
        auto place = m_keys.find(keysym);
        if (place != m_keys.end()) {
            code = place->second.code;
        } else {
            spare = spareHolding(keysym);
            if (!spare && press && lend({keysym}, 0))
                spare = spareHolding(keysym);
            code = spare ? spare->code : 0;
        }
        if (!code) {
            setError(UnknownKey);
            return false;
        }
        const bool sent = XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime) != 0;
        XFlush(m_display);
        if (spare) {
            spare->held = press;
            spare->lastUse = Clock::now();
        }
        setError(sent ? NoError : NotSent);
        return sent;
    }

    bool tap(KeyCode code, bool shifted)
    {
        bool sent = true;
        if (shifted && m_shift)
            sent = XTestFakeKeyEvent(m_display, m_shift, True, CurrentTime) && sent;
        sent = XTestFakeKeyEvent(m_display, code, True, CurrentTime) && sent;
        sent = XTestFakeKeyEvent(m_display, code, False, CurrentTime) && sent;
        if (shifted && m_shift)
            sent = XTestFakeKeyEvent(m_display, m_shift, False, CurrentTime) && sent;
        return sent;
    }

    // Types keysyms[i]: on its key, else on the spare that holds it, else on
    // a spare lent to it (and to the characters that follow) now.
    bool typeChar(const std::vector<KeySym>& keysyms, size_t i)
    {
        const KeySym keysym = keysyms[i];
        auto place = m_keys.find(keysym);
        if (place != m_keys.end())
            return tap(place->second.code, place->second.shifted);
        bool shifted = false;
        Spare* spare = spareHolding(keysym, &shifted);
        if (!spare && lend(keysyms, i))
            spare = spareHolding(keysym, &shifted);
        if (!spare)
            return false;
        const bool sent = tap(spare->code, shifted);
        XFlush(m_display);
        // Every use counts, also of a character that was mapped already.
        spare->lastUse = Clock::now();
        return sent;
    }

    // The distinct keysyms from keysyms[from] on that neither a key nor a
    // spare holds, at most `most` of them.
    std::vector<KeySym> unmapped(const std::vector<KeySym>& keysyms, size_t from, size_t most)
    {
        std::vector<KeySym> found;
        for (size_t j = from; j < keysyms.size() && found.size() < most; ++j) {
            const KeySym keysym = keysyms[j];
            if (!m_keys.count(keysym) && !spareHolding(keysym) &&
                std::find(found.begin(), found.end(), keysym) == found.end())
                found.push_back(keysym);
        }
        return found;
    }

    // Maps keysyms[i], and the characters after it that lack a key, on the
    // spares that the focused program has read since their last use, two to a
    // spare. Waits while none has. False when there are no spares.
    bool lend(const std::vector<KeySym>& keysyms, size_t i)
    {
        const std::vector<KeySym> wanted = unmapped(keysyms, i, 2 * m_spares.size());
        if (wanted.empty())
            return false;
        const std::set<KeySym> later(keysyms.begin() + static_cast<std::ptrdiff_t>(i), keysyms.end());
        std::vector<Spare*> free;
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point soonest = Clock::time_point::max();
            for (Spare& spare : m_spares) {
                if (reusable(spare, now))
                    free.push_back(&spare);
                else if (!spare.held)
                    soonest = std::min(soonest, spare.lastUse + kSpareReuse);
            }
            if (!free.empty())
                break;
            if (soonest == Clock::time_point::max())
                return false; // every spare is held down
            std::this_thread::sleep_until(soonest);
        }
        // Spares whose characters the rest of the text needs go last, the
        // longest unused first.
        const auto neededLater = [&later](const Spare* spare) {
            return later.count(spare->syms[0]) || later.count(spare->syms[1]);
        };
        std::stable_sort(free.begin(), free.end(), [&](const Spare* a, const Spare* b) {
            if (neededLater(a) != neededLater(b))
                return !neededLater(a);
            return a->lastUse < b->lastUse;
        });
        size_t next = 0;
        for (Spare* spare : free) {
            if (next >= wanted.size())
                break;
            KeySym pair[2] = {wanted[next], next + 1 < wanted.size() ? wanted[next + 1] : wanted[next]};
            next += 2;
            XChangeKeyboardMapping(m_display, spare->code, 2, pair, 1);
        }
        XSync(m_display, False);
        readMap(true);
        return true;
    }

    std::mutex m_mutex;
    Display* m_display = nullptr;
    int m_refused = NoError;
    std::atomic<int> m_error{NoError};
    // The keys of the keyboard map, lowest keycode and level first.
    std::unordered_map<KeySym, Place> m_keys;
    std::vector<Spare> m_spares;
    KeyCode m_shift = 0;
};

} // namespace

IInputSimulator* createXTestInputSimulator()
{
    return new XTestInputSimulator;
}
