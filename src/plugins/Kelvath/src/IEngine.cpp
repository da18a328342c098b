/*
 * Keeps what the speech engines share: connection data fixed at construction, a proxy and a
 * language text that can still change, the listener and the client identity. The base setters just
 * store; a subclass reads the values or overrides a setter to act on it. Results go out through
 * deliver.
 */
#include "IEngine.h"

#include "AsrProtocol.h"
#include "QsLog.h"

#include <QNetworkInterface>

#include <utility>

IEngine::IEngine(ASREngineType type, QString url, QString appId, QString apiKey, QString apiSecret)
    : m_engineType(type),
      m_url(std::move(url)),
      m_appId(std::move(appId)),
      m_apiKey(std::move(apiKey)),
      m_apiSecret(std::move(apiSecret))
{}

IEngine::~IEngine() = default;

void IEngine::setCallback(IEngineCallback* listener)
{
    // The listener held before is deleted at once, so a listener must not replace itself from its
    // own onResult; null leaves the engine without one.
    m_callback.reset(listener);
}

void IEngine::close() {}

void IEngine::setProxy(const QString& proxy)
{
    m_proxy = proxy;
}

void IEngine::setLanguageParam(const QString& param)
{
    m_languageParam = param;
}

void IEngine::deliver(const AsrResult& signalled, const AsrResult& listened)
{
    // A directly connected slot runs in full before the listener is called, so it must not delete
    // the engine, whose m_callback is read next.
    emit handleResult(signalled);
    if (m_callback)
        m_callback->onResult(this, listened);
}

QString IEngine::authId()
{
    // The plug-in cannot reach the program's helpers; the rule is the program's:
    // the first qualifying interface decides, even without an address.
    QString address;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            address = iface.hardwareAddress();
            break;
        }
    }
    if (address.isEmpty()) {
        QLOG_WARN() << "没有获取到有效的mac地址";
    }
    return AsrProtocol::authIdFromAddress(address);
}
