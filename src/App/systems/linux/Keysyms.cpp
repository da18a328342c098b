/*
 * Translates Qt key codes and text into X keysyms. ofQtKey handles keys by range first and then by
 * a table, while ofText splits a string into code points and passes them through ofChar. Nothing
 * here checks whether a keyboard layout can type the result.
 */
#include "systems/linux/Keysyms.h"

#include <QVector>
#include <Qt>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace Keysyms {

// Returns 0 for a key without a mapping, so callers must treat 0 as no key. The order matters:
// letters lie inside the printable Latin-1 range tested later, which would give their capital
// keysyms.
uint32_t ofQtKey(int key)
{
    // Qt names letter keys by their capitals, but the unshifted keysym is wanted: Key_C is 2 past
    // Key_A and gives XKB_KEY_a + 2, the keysym of c.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XKB_KEY_a + uint32_t(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XKB_KEY_0 + uint32_t(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XKB_KEY_F1 + uint32_t(key - Qt::Key_F1);
    // The printable Latin-1 keys: their Qt codes are their keysyms.
    if ((key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis))
        return uint32_t(key);
    switch (key) {
    case Qt::Key_Super_L:
    case Qt::Key_Meta:
        return XKB_KEY_Super_L;
    case Qt::Key_Super_R:
        return XKB_KEY_Super_R;
    case Qt::Key_Menu:
        return XKB_KEY_Menu;
    case Qt::Key_Insert:
        return XKB_KEY_Insert;
    case Qt::Key_Home:
        return XKB_KEY_Home;
    case Qt::Key_End:
        return XKB_KEY_End;
    case Qt::Key_PageUp:
        return XKB_KEY_Prior;
    case Qt::Key_PageDown:
        return XKB_KEY_Next;
    case Qt::Key_Left:
        return XKB_KEY_Left;
    case Qt::Key_Right:
        return XKB_KEY_Right;
    case Qt::Key_Up:
        return XKB_KEY_Up;
    case Qt::Key_Down:
        return XKB_KEY_Down;
    case Qt::Key_Print:
        return XKB_KEY_Print;
    case Qt::Key_Pause:
        return XKB_KEY_Pause;
    case Qt::Key_ScrollLock:
        return XKB_KEY_Scroll_Lock;
    case Qt::Key_NumLock:
        return XKB_KEY_Num_Lock;
    case Qt::Key_Clear:
        return XKB_KEY_Clear;
    case Qt::Key_VolumeUp:
        return XKB_KEY_XF86AudioRaiseVolume;
    case Qt::Key_VolumeDown:
        return XKB_KEY_XF86AudioLowerVolume;
    case Qt::Key_VolumeMute:
        return XKB_KEY_XF86AudioMute;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return XKB_KEY_XF86AudioPlay;
    case Qt::Key_MediaStop:
        return XKB_KEY_XF86AudioStop;
    case Qt::Key_MediaPrevious:
        return XKB_KEY_XF86AudioPrev;
    case Qt::Key_MediaNext:
        return XKB_KEY_XF86AudioNext;
    case Qt::Key_Calculator:
        return XKB_KEY_XF86Calculator;
    case Qt::Key_HomePage:
        return XKB_KEY_XF86HomePage;
    case Qt::Key_LaunchMail:
        return XKB_KEY_XF86Mail;
    case Qt::Key_Search:
        return XKB_KEY_XF86Search;
    // The modifier flags are accepted beside the key codes, so a single flag from a shortcut can
    // be passed as a key. A combination of flags matches no case and gives 0.
    case Qt::Key_Control:
    case Qt::ControlModifier:
        return XKB_KEY_Control_L;
    case Qt::Key_Shift:
    case Qt::ShiftModifier:
        return XKB_KEY_Shift_L;
    case Qt::Key_Alt:
    case Qt::AltModifier:
        return XKB_KEY_Alt_L;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return XKB_KEY_Return;
    case Qt::Key_Tab:
        return XKB_KEY_Tab;
    case Qt::Key_Backspace:
        return XKB_KEY_BackSpace;
    case Qt::Key_Escape:
        return XKB_KEY_Escape;
    case Qt::Key_CapsLock:
        return XKB_KEY_Caps_Lock;
    case Qt::Key_Space:
        return XKB_KEY_space;
    case Qt::Key_Delete:
        return XKB_KEY_Delete;
    default:
        return 0;
    }
}

// Line breaks and tabs become the keys that type them, and printable Latin-1 characters are their
// own keysyms.
uint32_t ofChar(uint cp)
{
    switch (cp) {
    case '\n':
    case '\r':
        return XKB_KEY_Return;
    case '\t':
        return XKB_KEY_Tab;
    default:
        break;
    }
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    // Other characters use the Unicode keysym form, the code point with 0x01000000 added: U+4E2D
    // becomes 0x01004E2D.
    return 0x01000000 | cp;
}

std::vector<uint32_t> ofText(const QString& text)
{
    std::vector<uint32_t> keysyms;
    // Code points rather than UTF-16 units, so a surrogate pair gives one keysym: U+1F600 becomes
    // 0x0101F600.
    const QVector<uint> cps = text.toUcs4();
    keysyms.reserve(size_t(cps.size()));
    for (int i = 0; i < cps.size(); ++i) {
        // Skips the first half of a Windows line break so that it presses Return once; a \r on its
        // own still gives a Return.
        if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n')
            continue;
        keysyms.push_back(ofChar(cps[i]));
    }
    return keysyms;
}

} // namespace Keysyms
