#pragma once

#include <QString>

#include <memory>

class QSettings;

// Our stand-in for the registry: one INI file, $XDG_CONFIG_HOME/Corvane/os-settings.ini,
// in which a registry key path ("HKEY_CURRENT_USER\\Software\\...\\Run") names a group.
namespace SettingsStore {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or relative (as the XDG
// base-directory rules want); the autostart folder lives there too.
QString configHome();
QString filePath();
QString groupOf(const QString& keyPath);

// A settings object already inside the key's group. Each call reads the file
// anew, so what it shows is what is on disk.
std::unique_ptr<QSettings> open(const QString& keyPath);

} // namespace SettingsStore
