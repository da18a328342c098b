#pragma once

#include "systems/IOsHelper.h"

#include <QStringList>

// The operating-system services on a Linux desktop: the X11 keyboard hook,
// auto start as a value in our settings store plus an XDG autostart entry,
// installed programs from desktop entries, microphone and sound server through
// pactl, processes from /proc.
class OsHelperLinux : public IOsHelper
{
public:
    // programPath: what auto start launches; empty for this program's file.
    explicit OsHelperLinux(const QString& programPath = QString());
    ~OsHelperLinux() override;

    void registerKeyHandler(const QString& name, KeyHandler handler) override;
    void unregisterKeyHandler(const QString& name) override;
    void setKeyHookPaused(bool paused) override;
    QVector<SoftwareInfo> installedSoftware() override;
    bool setAutoStart(bool enable, bool notify) override;
    bool isAutoStart() override;
    bool IsMicrophoneMuted() override;
    bool CheckMicrophonePermission() override;
    bool isAudioServiceRunning() override;
    bool hasRegistryValues(const QString& path) override;
    bool isProcessRunning(const QString& text) override;
    // X11 has no caret query: always none.
    std::optional<QRect> caretRect() override;

    // The store key of the auto-start value and what it holds when enabled:
    // the quoted program path followed by " -h".
    static QString runKeyPath();
    QString runValue() const;
    QString programPath() const;

    // The applications folders in precedence order: $XDG_DATA_HOME, then
    // each of $XDG_DATA_DIRS, each with "/applications".
    static QStringList applicationDirs();
    // $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, without a trailing "/".
    static QStringList dataDirs();
    // A desktop entry's Icon as a file: an absolute path as it stands; a name
    // looked up in each data folder's hicolor theme (64 pixels first, then
    // larger, then smaller, then scalable), then in its pixmaps folder.
    // Empty when nothing is found.
    static QString iconFile(const QString& icon);

private:
    QString m_programPath;
};
