#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class WaylandConnection;
struct xkb_context;
struct xkb_keymap;

// The keysyms the desktop's keyboard types: those of the compositor's keymap
// (first layout, with and without Shift), which a keysym sent by name must be
// found in. Read from the compositor where this program can reach it, else
// the keymap that the keyboard settings of the environment name.
class CompositorKeymap
{
public:
    // Null, with why, when no keymap could be compiled.
    static std::unique_ptr<CompositorKeymap> read(const std::shared_ptr<WaylandConnection>& connection, QString* source);
    // The keysym of this keymap that types what the keysym types: the keysym
    // itself, or one for the same character (a legacy keysym of a Cyrillic
    // letter for its Unicode keysym); 0 when the keymap has none.
    uint32_t keysymFor(uint32_t keysym) const;

private:
    static std::unique_ptr<CompositorKeymap> fromText(const QByteArray& text);
    static std::unique_ptr<CompositorKeymap> compiled(const std::function<xkb_keymap*(xkb_context*)>& compile);
    static std::unique_ptr<CompositorKeymap> of(xkb_keymap* keymap);

    std::unordered_set<uint32_t> m_keysyms;
    std::unordered_map<uint32_t, uint32_t> m_keysymOfChar;
};
