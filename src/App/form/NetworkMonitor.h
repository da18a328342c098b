#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkSession>
QT_WARNING_POP

class QNetworkConfigurationManager;

// Whether the PC is online, with every change reported to one receiver.
// Created on first use in the main thread and kept for the life of the process.
class NetworkMonitor : public QObject
{
    Q_OBJECT

public:
    static NetworkMonitor* instance();

    // Replaces the receiver; an empty one drops the reports.
    void setCallback(std::function<void(bool online)> callback);
    bool isOnline() const;

public slots:
    void onNetworkConfigurationChanged(bool online);

public:
    // Connected as a slot; not in the meta-object, whose generated code would
    // name the deprecated session type.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    void onNetworkSessionStateChanged(QNetworkSession::State state);

private:
    NetworkMonitor();

    QNetworkConfigurationManager* m_manager = nullptr;
    QNetworkSession* m_session = nullptr;
    QT_WARNING_POP
    std::function<void(bool)> m_callback;
};
