/*
 * Learns which keysyms the keyboard layout can produce and maps a wanted keysym to one it has.
 * read() compiles the keymap text the compositor sends, or else the environment's default, and
 * of() copies the keysyms into a set and a map by character. keysymFor() looks only in those
 * copies, so a finished object needs neither the connection nor the xkb keymap.
 */
#include "systems/linux/CompositorKeymap.h"

#include "systems/linux/WaylandConnection.h"

#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

struct KeymapRead
{
    QByteArray text;
    bool done = false;
};

// Owns fd and closes it whatever the format or outcome; text stays empty when the keymap cannot be
// used.
void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto* read = static_cast<KeymapRead*>(data);
    // Set even when no text comes of it, so that the wait ends on any answer.
    read->done = true;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // Private, because newer versions of the protocol let a shared mapping of this descriptor
        // fail.
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            read->text = QByteArray(static_cast<const char*>(map), int(size));
            munmap(map, size);
            // The size counts the terminating zero, which is not part of the keymap's text.
            if (read->text.endsWith('\0'))
                read->text.chop(1);
        }
    }
    ::close(fd);
}

// libwayland aborts on an event whose listener entry is null, so the events not wanted here need
// empty handlers.
void ignoreEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void ignoreLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void ignoreKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ignoreModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ignoreRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {onKeymap, ignoreEnter, ignoreLeave, ignoreKey, ignoreModifiers,
                                                ignoreRepeat};

// The compositor sends a new keyboard its keymap at once.
QByteArray keymapOfCompositor(const std::shared_ptr<WaylandConnection>& connection)
{
    // The listener writes into this local, so the keyboard must be gone before the function
    // returns.
    KeymapRead read;
    connection->run([&] {
        if (!connection->seat())
            return;
        wl_keyboard* keyboard = wl_seat_get_keyboard(connection->seat());
        wl_keyboard_add_listener(keyboard, &kKeyboardListener, &read);
        // Bounded, so a compositor that sends no keymap leaves the text empty and does not keep
        // the caller here for good.
        for (int i = 0; i < 2 && !read.done; ++i)
            connection->roundtrip();
        // Older keyboards have no release request and can only be destroyed on the client's side.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(keyboard)) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard);
        else
            wl_keyboard_destroy(keyboard);
    });
    return read.text;
}

} // namespace

std::unique_ptr<CompositorKeymap> CompositorKeymap::read(const std::shared_ptr<WaylandConnection>& connection,
                                                         QString* source)
{
    if (connection && connection->alive()) {
        const QByteArray text = keymapOfCompositor(connection);
        if (!text.isEmpty()) {
            // Text that does not compile falls through to the default as well. source is written
            // only when a keymap is returned, and must not be null.
            if (auto keymap = fromText(text)) {
                *source = QStringLiteral("the compositor's keymap");
                return keymap;
            }
        }
    }
    // XKB_DEFAULT_LAYOUT and its kin, else the system's default layout.
    auto keymap = compiled([](xkb_context* context) {
        return xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    });
    if (keymap)
        *source = QStringLiteral("the default keymap of the environment");
    return keymap;
}

std::unique_ptr<CompositorKeymap> CompositorKeymap::fromText(const QByteArray& text)
{
    return compiled([&text](xkb_context* context) {
        return xkb_keymap_new_from_buffer(context, text.constData(), size_t(text.size()), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS);
    });
}

std::unique_ptr<CompositorKeymap> CompositorKeymap::compiled(const std::function<xkb_keymap*(xkb_context*)>& compile)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_keymap* keymap = compile(context);
    // The keymap holds its own reference to the context.
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    // Everything needed is copied out, so the keymap can be let go right after.
    auto result = of(keymap);
    xkb_keymap_unref(keymap);
    return result;
}

std::unique_ptr<CompositorKeymap> CompositorKeymap::of(xkb_keymap* keymap)
{
    auto result = std::unique_ptr<CompositorKeymap>(new CompositorKeymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= last; ++code) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, 0);
        // Layout 0 and its first two levels only, commonly the plain key and Shift: a character
        // that needs AltGr or a second layout is not recorded.
        for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            for (int i = 0; i < count; ++i) {
                result->m_keysyms.insert(syms[i]);
                // emplace keeps the first keysym met for a character, so the lowest keycode wins.
                // 0 means the keysym is no character, as with Shift.
                if (const uint32_t cp = xkb_keysym_to_utf32(syms[i]))
                    result->m_keysymOfChar.emplace(cp, syms[i]);
            }
        }
    }
    return result;
}

uint32_t CompositorKeymap::keysymFor(uint32_t keysym) const
{
    if (m_keysyms.count(keysym))
        return keysym;
    // The same character may have two keysyms: 0x10000E9 stands for U+00E9, so a layout that has
    // it as 0xE9 yields 0xE9. The result is 0 when the layout lacks the character too.
    const uint32_t cp = xkb_keysym_to_utf32(keysym);
    const auto it = cp ? m_keysymOfChar.find(cp) : m_keysymOfChar.end();
    return it != m_keysymOfChar.end() ? it->second : 0;
}
