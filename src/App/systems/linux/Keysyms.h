#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Keysyms, the window systems' names of what a key types (X11's, which
// Wayland keymaps and the desktop portal share), of Qt keys and characters.
namespace Keysyms {

// The keysym of a Qt key code (Qt::Key, the modifiers also as
// Qt::ControlModifier and so on); 0 for keys the table does not hold. It holds
// every key the shortcut editor accepts: letters, digits, the printable
// Latin-1 keys, F1 to F35, the editing, navigation and lock keys, and the
// media keys.
uint32_t ofQtKey(int qtKey);

// The keysym that types a character (a Unicode code point): Return for a
// line break, Tab, the Latin-1 keysyms, else the Unicode keysym.
uint32_t ofChar(uint codePoint);

// The characters of a text as keysyms, in order; "\r\n" is one line break.
std::vector<uint32_t> ofText(const QString& text);

} // namespace Keysyms
