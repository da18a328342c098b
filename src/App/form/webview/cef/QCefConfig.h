#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

// The browser-wide configuration that start-up hands to QCefContext.
class QCefConfig
{
public:
    QCefConfig() = default;

    // Cookies, local storage and the HTTP cache live here; empty keeps them in
    // memory only.
    void setCachePath(const QString& path) { m_cachePath = path; }
    QString cachePath() const { return m_cachePath; }

    void setUserAgent(const QString& agent) { m_userAgent = agent; }
    QString userAgent() const { return m_userAgent; }

    // Kept for the configuration's sake; the browser logs what it logs.
    void setLogLevel(int level) { m_logLevel = level; }
    int logLevel() const { return m_logLevel; }

    // The name of the bridge object in every page's main frame.
    void setBridgeObjectName(const QString& name) { m_bridgeObjectName = name; }
    QString bridgeObjectName() const { return m_bridgeObjectName; }

    // 0: no remote debugging.
    void setRemoteDebuggingPort(int port) { m_remoteDebuggingPort = port; }
    int remoteDebuggingPort() const { return m_remoteDebuggingPort; }

    // The background of views whose settings give none.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

    // Kept for the configuration's sake; pages always render into their widget.
    void setWindowlessRenderingEnabled(bool enabled) { m_windowless = enabled; }
    bool windowlessRenderingEnabled() const { return m_windowless; }

    // Chromium switches, without the leading "--"; an empty value adds a bare
    // switch. "lang" also sets the Accept-Language of pages that set none.
    void addCommandLineSwitch(const QString& name) { m_switches.append(qMakePair(name, QString())); }
    void addCommandLineSwitchWithValue(const QString& name, const QString& value)
    {
        m_switches.append(qMakePair(name, value));
    }
    QList<QPair<QString, QString>> commandLineSwitches() const { return m_switches; }

private:
    QString m_cachePath;
    QString m_userAgent;
    int m_logLevel = 0;
    QString m_bridgeObjectName = QStringLiteral("CallBridge");
    int m_remoteDebuggingPort = 0;
    QColor m_backgroundColor;
    bool m_windowless = false;
    QList<QPair<QString, QString>> m_switches;
};
