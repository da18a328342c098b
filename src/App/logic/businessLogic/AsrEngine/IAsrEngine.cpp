/*
 * Holds what the engines have in common: the connection data fixed at construction, the owned
 * callback, the two-step delivery of a result and the one-time choice of an HTTP proxy. The proxy
 * rule reads the device context, so it has no effect until one is set.
 */
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/RunEnv.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "util/AppHelper.h"

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QWebSocket>

#include <utility>

namespace {

// valueToKey gives a null pointer for a number outside the enumeration, and fromLatin1 turns that
// into an empty string, so callers need no range check. As an AsrModuleAction, 1 gives "ToStart"
// and 7 gives "".
template <typename Enum> QString keyName(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

} // namespace

IAsrEngine::IAsrEngine(Engines::EngineType type, QString url, QString appId, QString appKey,
                       QString appSecret)
    : m_engineType(type),
      m_url(std::move(url)),
      m_appId(std::move(appId)),
      m_appKey(std::move(appKey)),
      m_appSecret(std::move(appSecret))
{}

IAsrEngine::~IAsrEngine() = default;

void IAsrEngine::setCallback(IAsrCallback* callback)
{
    m_callback.reset(callback);
}

QString IAsrEngine::proxyHostName() const
{
    return m_proxy ? m_proxy->hostName() : QString();
}

QString IAsrEngine::moduleActionName(int value)
{
    return keyName<AsrModuleAction>(value);
}

QString IAsrEngine::socketErrorName(int value)
{
    return keyName<QAbstractSocket::SocketError>(value);
}

QString IAsrEngine::socketStateName(int value)
{
    return keyName<QAbstractSocket::SocketState>(value);
}

void IAsrEngine::deliver(AsrResult& result)
{
    // The signal takes a copy, so whatever a slot does with it leaves the object that the callback
    // sees unchanged.
    emit handleResult(result);
    if (m_callback)
        m_callback->onResult(this, &result);
}

void IAsrEngine::applyProxyRule(QWebSocket* socket)
{
    DeviceContext* device = context();
    if (!device || !device->productInfo || !device->productInfo->useProxy || RunEnv::area != 2)
        return;
    const QString setting = Configurations::instance().proxyServer;
    // m_proxy doubles as the mark that the rule has been applied: a later call keeps the first
    // proxy even if the setting has changed since.
    if (m_proxy || setting.isEmpty())
        return;
    const AsrProtocol::ProxyAddress address = AsrProtocol::parseProxySetting(setting);
    QLOG_DEBUG() << "websocket proxy host:" << address.host << ", port:" << address.port;
    m_proxy = std::make_unique<QNetworkProxy>(QNetworkProxy::HttpProxy, address.host, address.port);
    // The socket uses the proxy for connections opened afterwards, so the rule has to run before
    // the socket is opened.
    socket->setProxy(*m_proxy);
}

QString engineAuthId()
{
    return AsrProtocol::authIdFromAddress(AppHelper::macAddress());
}
