#pragma once

#include "systems/IOsHelper.h"

#include <QMap>
#include <QStringList>

#include <atomic>
#include <mutex>

// The recording OS helper of the tests: install it with
// AppHelper::setOsHelperForTesting(). Every answer is one the test set;
// key handlers are kept by name but no hook runs.
class FakeOsHelper : public IOsHelper
{
public:
    void registerKeyHandler(const QString& name, KeyHandler handler) override;
    void unregisterKeyHandler(const QString& name) override;
    void setKeyHookPaused(bool paused) override;
    QVector<SoftwareInfo> installedSoftware() override;
    bool setAutoStart(bool enable, bool notify) override;
    bool isAutoStart() override;
    bool IsMicrophoneMuted() override { return m_microphoneMuted; }
    bool CheckMicrophonePermission() override { return m_microphonePermitted; }
    bool isAudioServiceRunning() override { return m_audioServiceRunning; }
    bool hasRegistryValues(const QString&) override { return false; }
    bool isProcessRunning(const QString& text) override;
    std::optional<QRect> caretRect() override;

    // What caretRect answers from now on; none by default.
    void setCaret(std::optional<QRect> rect);
    int caretQueries() const { return m_caretQueries.load(); }
    void setRunningProcesses(const QStringList& names);
    void setSoftware(const QVector<SoftwareInfo>& software);
    void setMicrophoneMuted(bool muted) { m_microphoneMuted = muted; }
    void setMicrophonePermitted(bool permitted) { m_microphonePermitted = permitted; }
    void setAudioServiceRunning(bool running) { m_audioServiceRunning = running; }

    QStringList handlerNames() const;
    bool isKeyHookPaused() const { return m_paused; }

private:
    mutable std::mutex m_mutex;
    std::optional<QRect> m_caret;
    std::atomic<int> m_caretQueries{0};
    QMap<QString, KeyHandler> m_handlers;
    QStringList m_processes;
    QVector<SoftwareInfo> m_software;
    bool m_paused = false;
    bool m_autoStart = false;
    bool m_microphoneMuted = false;
    bool m_microphonePermitted = true;
    bool m_audioServiceRunning = true;
};
