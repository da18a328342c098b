#pragma once

#include <QString>

#include <string>

// The one start-up shortcut of auto start: on Linux the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Quillet.desktop. No state: every operation
// recomputes the link path.
class ShortcutManager
{
public:
    // Writes (or overwrites) the shortcut; true when it was saved.
    static bool create(const std::wstring& target, const std::wstring& arguments);
    // True when a link existed and was deleted.
    static bool remove();
    static bool exists();

    // Where the link lives.
    static QString linkPath();
};
