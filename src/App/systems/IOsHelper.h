#pragma once

#include <QString>
#include <QVector>

#include <functional>

// One installed program.
struct SoftwareInfo
{
    QString name;
    // The program's executable (or icon) path; from a desktop entry, its whole
    // command (field codes removed), which Processes::startCommand starts.
    QString path;
    QString installLocation; // possibly empty
};

// Called with (message, virtual-key code, modifier bits) for every key message
// the keyboard hook sees; see systems/KeyboardHook.h.
using KeyHandler = std::function<void(int, int, int)>;

// The operating-system services that have nothing to do with devices: handlers
// on the keyboard hook, start with the user's session, installed programs,
// microphone and audio service state, running processes.
// Reached through AppHelper::osHelper(); every operation runs in the caller's
// thread.
class IOsHelper
{
public:
    virtual void registerKeyHandler(const QString& name, KeyHandler handler) = 0;
    // An empty name removes every handler.
    virtual void unregisterKeyHandler(const QString& name) = 0;
    virtual void setKeyHookPaused(bool paused) = 0;
    virtual QVector<SoftwareInfo> installedSoftware() = 0;
    // True when the requested state is in place; notify shows a toast.
    virtual bool setAutoStart(bool enable, bool notify) = 0;
    virtual bool isAutoStart() = 0;
    virtual bool IsMicrophoneMuted() = 0;
    virtual bool CheckMicrophonePermission() = 0;
    virtual bool isAudioServiceRunning() = 0;
    // Whether the settings-store path holds at least one value, below it included.
    virtual bool hasRegistryValues(const QString& path) = 0;
    // Whether a process with exactly this executable name runs.
    virtual bool isProcessRunning(const QString& text) = 0;

    // Virtual, so the instance can be owned through this interface.
    virtual ~IOsHelper() = default;
};

// The platform's implementation, chosen by systems/CMakeLists.txt. A new
// instance each call; AppHelper::osHelper() keeps the process-wide one.
IOsHelper* createPlatformOsHelper();
