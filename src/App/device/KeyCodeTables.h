#pragma once

#include <QHash>

// Translations between Qt key codes (Qt::Key, and Qt::KeyboardModifier for the
// modifiers) and Windows virtual-key codes, which device chords and the key
// output speak on every platform. Constant from program start.

// Qt -> virtual key: the modifiers, Enter and Return, Tab, Caps Lock, Escape,
// the letters, the digits and F1 to F12.
extern const QHash<int, int> qtKeyToVirtualKey;
// Virtual key -> Qt: the same without the function keys; VK_RETURN gives Key_Return.
extern const QHash<int, int> virtualKeyToQtKey;
// Virtual key -> Qt for the mouse's function keys: VK_CONTROL and F1 to F12.
extern const QHash<int, int> virtualKeyToQtFunctionKey;
