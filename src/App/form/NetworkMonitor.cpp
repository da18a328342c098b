/*
 * Passes two Qt signals, the manager's online state and the default session's state, to one
 * callback, so a single network change can reach the receiver twice.
 */
#include "form/NetworkMonitor.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

NetworkMonitor* NetworkMonitor::instance()
{
    static NetworkMonitor* monitor = new NetworkMonitor;
    return monitor;
}

NetworkMonitor::NetworkMonitor()
{
    m_manager = new QNetworkConfigurationManager(this);
    connect(m_manager, &QNetworkConfigurationManager::onlineStateChanged, this,
            &NetworkMonitor::onNetworkConfigurationChanged);
    m_session = new QNetworkSession(m_manager->defaultConfiguration(), this);
    connect(m_session, &QNetworkSession::stateChanged, this, &NetworkMonitor::onNetworkSessionStateChanged);
    // Opened after the slot is connected, so state changes caused by opening are not missed; until
    // a callback is set they go nowhere.
    m_session->open();
}

void NetworkMonitor::setCallback(std::function<void(bool)> callback)
{
    m_callback = std::move(callback);
}

bool NetworkMonitor::isOnline() const
{
    return m_manager->isOnline();
}

void NetworkMonitor::onNetworkConfigurationChanged(bool online)
{
    if (m_callback)
        m_callback(online);
}

void NetworkMonitor::onNetworkSessionStateChanged(QNetworkSession::State state)
{
    // Every state but Connected counts as offline: a session going through Connecting reports
    // false, then true.
    if (m_callback)
        m_callback(state == QNetworkSession::Connected);
}

QT_WARNING_POP
