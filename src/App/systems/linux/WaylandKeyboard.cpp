/*
 * Types text and presses keys through a virtual keyboard whose keymap the program writes itself,
 * so a character needs no place in the user's layout. The public methods take m_mutex and hand the
 * work to the connection's thread with run(); there placeKeys() gives each keysym a slot,
 * sendKeymap() sends a new keymap when the slots changed, and the key events follow. m_keys and
 * m_slotOf are two views of the same assignment and have to change together. A key held down keeps
 * its slot, so its release reaches the keycode that was pressed.
 */
#include "systems/linux/WaylandKeyboard.h"

#include "QsLog.h"
#include "systems/linux/Keysyms.h"
#include "systems/linux/WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Keymap keycodes are evdev codes plus 8. Codes above 255 reach X programs
// (through Xwayland) badly, so the keymap stays below.
constexpr uint32_t kFirstKeycode = 9;
constexpr uint32_t kLastKeycode = 255;
// 247 slots, 0 to 246: four for the modifiers, 243 for everything else.
constexpr size_t kKeyCount = kLastKeycode - kFirstKeycode + 1;

// The modifiers hold the first keys of every keymap, each mapped to its
// modifier; the modifier state goes out with every change.
struct Modifier
{
    uint32_t keysym;
    const char* realModifier;
};
const Modifier kModifiers[] = {
    {0xffe1 /* Shift_L */, "Shift"},
    {0xffe3 /* Control_L */, "Control"},
    {0xffe9 /* Alt_L */, "Mod1"},
    {0xffeb /* Super_L */, "Mod4"},
};
constexpr size_t kModifierCount = sizeof kModifiers / sizeof kModifiers[0];

// Requests sent before the queue goes to the compositor (a full queue would
// fail the connection).
constexpr int kFlushEvery = 64;

// Milliseconds on a clock that never goes back, cut to 32 bits, so the value wraps to 0 about
// every 49.7 days.
uint32_t nowMs()
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

class WaylandKeyboardSimulator : public IInputSimulator
{
public:
    WaylandKeyboardSimulator(std::shared_ptr<WaylandConnection> connection, zwp_virtual_keyboard_v1* keyboard,
                             xkb_context* context)
        : m_connection(std::move(connection)), m_keyboard(keyboard), m_context(context)
    {
        // Fixes the modifiers in slots 0 to 3, keycodes 9 to 12. placeKeys() searches from slot 4
        // on, so these are never given away.
        m_keys.assign(kKeyCount, Key());
        for (size_t i = 0; i < kModifierCount; ++i) {
            m_keys[i].keysym = kModifiers[i].keysym;
            m_slotOf[kModifiers[i].keysym] = i;
        }
    }

    ~WaylandKeyboardSimulator() override
    {
        zwp_virtual_keyboard_v1* keyboard = m_keyboard;
        // Without the release the compositor could go on treating a held key as down. The
        // roundtrip waits until the requests are handled, while this object still exists.
        m_connection->run([this, keyboard] {
            releaseHeld();
            zwp_virtual_keyboard_v1_destroy(keyboard);
            m_connection->roundtrip();
        });
        xkb_context_unref(m_context);
    }

    bool keyDown(int qtKey) override { return sendKey(qtKey, true); }
    bool keyUp(int qtKey) override { return sendKey(qtKey, false); }

    bool typeText(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<uint32_t> keysyms = Keysyms::ofText(text);
        bool sent = false;
        // The captured references stay good because run() returns only when the work has finished
        // or will never start. On a lost connection ran is false even if the work was executed.
        const bool ran = m_connection->run([&] { sent = typeKeysyms(keysyms); });
        return finish(ran && sent, NotSent);
    }

    int lastError() const override { return m_error.load(); }

private:
    struct Key
    {
        uint32_t keysym = 0; // 0: free
        uint64_t lastUse = 0;
        bool held = false;
    };

    bool finish(bool sent, int error)
    {
        // A lost connection overrides the reason given, as later calls on it would fail too. The
        // atomic lets lastError() read without the mutex.
        if (!sent && !m_connection->alive())
            error = NoDisplay;
        m_error.store(sent ? NoError : error);
        return sent;
    }

    bool sendKey(int qtKey, bool press)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint32_t keysym = Keysyms::ofQtKey(qtKey);
        if (!keysym)
            return finish(false, UnknownKey);
        bool sent = false;
        const bool ran = m_connection->run([&] {
            if (!placeKeys({keysym}))
                return;
            const size_t slot = m_slotOf.at(keysym);
            m_keys[slot].held = press;
            m_keys[slot].lastUse = ++m_uses;
            // The request takes evdev codes, 8 below the keymap's: slot 4 is keycode 13 in the
            // keymap and goes out as 5.
            zwp_virtual_keyboard_v1_key(m_keyboard, nowMs(), uint32_t(slot + kFirstKeycode - 8),
                                        press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            if (slot < kModifierCount) {
                // The mask is built from the indexes of the last keymap: Shift at 0 gives 1,
                // Control at 2 gives 4, and both held give 5.
                const uint32_t bit = 1u << m_modifierIndex[slot];
                m_depressed = press ? (m_depressed | bit) : (m_depressed & ~bit);
                sendModifiers();
            }
            sent = m_connection->roundtrip();
        });
        return finish(ran && sent, NotSent);
    }

    // In the connection's thread: the keysyms in order, each pressed and
    // released, the keymap sent anew before a stretch that needs other keys.
    bool typeKeysyms(const std::vector<uint32_t>& keysyms)
    {
        size_t at = 0;
        int queued = 0;
        while (at < keysyms.size()) {
            // The longest stretch whose keys fit beside the held ones.
            std::unordered_set<uint32_t> stretch;
            size_t end = at;
            // Held modifiers do not count, as their slots are outside the 243. With no other key
            // held, 300 different characters go in two stretches, 243 and then 57; a repeated
            // character takes no more room.
            const size_t room = kKeyCount - kModifierCount - heldCount();
            while (end < keysyms.size() && (stretch.count(keysyms[end]) || stretch.size() < room)) {
                stretch.insert(keysyms[end]);
                ++end;
            }
            // Nothing fits when all the other keys are held; giving up here also keeps the loop
            // from turning without progress.
            if (end == at || !placeKeys(std::vector<uint32_t>(stretch.begin(), stretch.end())))
                return false;
            for (; at < end; ++at) {
                const size_t slot = m_slotOf.at(keysyms[at]);
                m_keys[slot].lastUse = ++m_uses;
                const uint32_t code = uint32_t(slot + kFirstKeycode - 8);
                const uint32_t time = nowMs();
                zwp_virtual_keyboard_v1_key(m_keyboard, time, code, WL_KEYBOARD_KEY_STATE_PRESSED);
                zwp_virtual_keyboard_v1_key(m_keyboard, time, code, WL_KEYBOARD_KEY_STATE_RELEASED);
                // Counts keysyms, each a press and a release: a flush comes after 64 of them,
                // which is 128 requests.
                if (++queued % kFlushEvery == 0 && !m_connection->flush())
                    return false;
            }
        }
        // No success is reported before the compositor has handled it all. With nothing to type
        // this only checks the connection.
        return m_connection->roundtrip();
    }

    size_t heldCount() const
    {
        size_t held = 0;
        for (size_t i = kModifierCount; i < m_keys.size(); ++i)
            held += m_keys[i].held ? 1 : 0;
        return held;
    }

    // In the connection's thread: every keysym gets a key, the ones used least
    // lately giving theirs up (never a held one); the keymap goes out when it
    // changed. False when they do not fit or the keymap cannot be sent.
    bool placeKeys(const std::vector<uint32_t>& keysyms)
    {
        std::unordered_set<uint32_t> wanted(keysyms.begin(), keysyms.end());
        // True before the first keymap even if all the keysyms have slots, as the modifiers do:
        // the protocol forbids key events without a keymap.
        bool changed = !m_sent;
        for (uint32_t keysym : keysyms) {
            if (m_slotOf.count(keysym))
                continue;
            size_t best = m_keys.size();
            for (size_t i = kModifierCount; i < m_keys.size(); ++i) {
                const Key& key = m_keys[i];
                // Keys wanted by this same call are passed over, or placing one could evict
                // another that the caller is about to use.
                if (key.held || (key.keysym && wanted.count(key.keysym)))
                    continue;
                // A free slot wins and ends the search; otherwise the smallest lastUse does. Of
                // used slots at 40, 12 and 30 the one at 12 is taken. If best still equals the
                // size afterwards, none was found.
                if (best == m_keys.size() || key.keysym == 0 ||
                    (m_keys[best].keysym != 0 && key.lastUse < m_keys[best].lastUse))
                    best = i;
                if (key.keysym == 0)
                    break;
            }
            if (best == m_keys.size())
                return false;
            // The old keysym leaves the lookup first, or it would still lead to a key that now
            // types something else.
            if (m_keys[best].keysym)
                m_slotOf.erase(m_keys[best].keysym);
            m_keys[best].keysym = keysym;
            m_keys[best].lastUse = ++m_uses;
            m_slotOf[keysym] = best;
            changed = true;
        }
        return !changed || sendKeymap();
    }

    // The keymap of the keys in use, compiled here (so a broken one never
    // reaches the compositor) and sent fully resolved.
    bool sendKeymap()
    {
        // One keysym per key, without levels: a and A take two slots, so typing needs no Shift.
        // Slot 4 gets the name I13 and the code 13.
        QByteArray text = "xkb_keymap {\nxkb_keycodes \"corvane\" {\nminimum = 8;\nmaximum = 255;\n";
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i].keysym)
                text += "<I" + QByteArray::number(uint(i + kFirstKeycode)) + "> = " +
                        QByteArray::number(uint(i + kFirstKeycode)) + ";\n";
        }
        text += "};\nxkb_types \"corvane\" { include \"complete\" };\n"
                "xkb_compat \"corvane\" { include \"complete\" };\nxkb_symbols \"corvane\" {\n";
        char name[64];
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (!m_keys[i].keysym)
                continue;
            if (xkb_keysym_get_name(m_keys[i].keysym, name, sizeof name) < 0)
                std::snprintf(name, sizeof name, "0x%08x", m_keys[i].keysym);
            text += "key <I" + QByteArray::number(uint(i + kFirstKeycode)) + "> { [ " + QByteArray(name) + " ] };\n";
        }
        for (size_t i = 0; i < kModifierCount; ++i)
            text += QByteArray("modifier_map ") + kModifiers[i].realModifier + " { <I" +
                    QByteArray::number(uint(i + kFirstKeycode)) + "> };\n";
        text += "};\n};\n";

        xkb_keymap* keymap =
            xkb_keymap_new_from_buffer(m_context, text.constData(), size_t(text.size()), XKB_KEYMAP_FORMAT_TEXT_V1,
                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) {
            QLOG_ERROR() << "Wayland keyboard: the keymap of the keys in use does not compile";
            return false;
        }
        for (size_t i = 0; i < kModifierCount; ++i)
            m_modifierIndex[i] = xkb_keymap_mod_get_index(keymap, kModifiers[i].realModifier);
        char* resolved = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        xkb_keymap_unref(keymap);
        if (!resolved)
            return false;
        // The terminating null is part of the size, as programs that map the keymap read it as a
        // string.
        const size_t size = std::strlen(resolved) + 1;
        const int fd = memfd_create("corvane-keymap", MFD_CLOEXEC);
        bool written = fd >= 0;
        for (size_t done = 0; written && done < size;) {
            const ssize_t n = ::write(fd, resolved + done, size - done);
            written = n > 0;
            done += written ? size_t(n) : 0;
        }
        std::free(resolved);
        if (!written) {
            if (fd >= 0)
                ::close(fd);
            QLOG_ERROR() << "Wayland keyboard: cannot hand the keymap over:" << std::strerror(errno);
            return false;
        }
        // libwayland duplicates the descriptor when the request is queued, so this one can be
        // closed at once.
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        ::close(fd);
        m_sent = true;
        // A program starts a new keymap with no modifier down, and the
        // compositor passes the state on only when it changes: a modifier held
        // across the new keymap goes out again.
        if (m_depressed) {
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
            sendModifiers();
        }
        return true;
    }

    void sendModifiers() { zwp_virtual_keyboard_v1_modifiers(m_keyboard, m_depressed, 0, 0, 0); }

    void releaseHeld()
    {
        // Before the first keymap no key can be down, and a key event would be a protocol error.
        if (!m_sent)
            return;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (!m_keys[i].held)
                continue;
            m_keys[i].held = false;
            zwp_virtual_keyboard_v1_key(m_keyboard, nowMs(), uint32_t(i + kFirstKeycode - 8),
                                        WL_KEYBOARD_KEY_STATE_RELEASED);
        }
        m_depressed = 0;
        sendModifiers();
    }

    std::mutex m_mutex; // one caller at a time
    std::shared_ptr<WaylandConnection> m_connection;
    std::atomic<int> m_error{NoError};
    // In the connection's thread only.
    zwp_virtual_keyboard_v1* m_keyboard;
    xkb_context* m_context;
    std::vector<Key> m_keys; // by keycode - kFirstKeycode
    std::unordered_map<uint32_t, size_t> m_slotOf;
    // The start values are the usual places of these modifiers in xkb; sendKeymap() overwrites
    // them before sendKey() first uses them.
    uint32_t m_modifierIndex[kModifierCount] = {0, 2, 3, 6};
    uint32_t m_depressed = 0;
    uint64_t m_uses = 0;
    bool m_sent = false;
};

} // namespace

namespace WaylandKeyboard {

std::unique_ptr<IInputSimulator> create(std::shared_ptr<WaylandConnection> connection, QString* why)
{
    if (!connection || !connection->alive()) {
        *why = QStringLiteral("no Wayland connection");
        return nullptr;
    }
    if (!connection->offers(zwp_virtual_keyboard_manager_v1_interface.name)) {
        *why = QStringLiteral("the compositor offers no virtual keyboard");
        return nullptr;
    }
    // The keymap is given in full as text, so the user's XKB_DEFAULT variables are kept out.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) {
        *why = QStringLiteral("no keymap compiler (libxkbcommon)");
        return nullptr;
    }
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    bool seatless = false;
    // The captured variables carry the result out: keyboard stays or becomes null on each failure,
    // and seatless picks the message.
    const bool ran = connection->run([&] {
        if (!connection->seat()) {
            seatless = true;
            return;
        }
        auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            connection->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
        if (!manager)
            return;
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, connection->seat());
        // The manager is needed only to make the keyboard, which stays valid without it.
        zwp_virtual_keyboard_manager_v1_destroy(manager);
        // A compositor that refuses this program the keyboard ends the connection.
        if (!connection->roundtrip())
            keyboard = nullptr;
    });
    if (!ran || !keyboard) {
        xkb_context_unref(context);
        *why = seatless ? QStringLiteral("the compositor has no seat")
                        : QStringLiteral("the compositor gave no virtual keyboard");
        return nullptr;
    }
    // From here the simulator owns the keyboard and the context and releases both in its
    // destructor.
    return std::make_unique<WaylandKeyboardSimulator>(std::move(connection), keyboard, context);
}

} // namespace WaylandKeyboard
