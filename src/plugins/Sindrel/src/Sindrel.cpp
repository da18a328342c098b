#include "Sindrel.h"

#include "AppServerTester.h"
#include "PingHost.h"
#include "QsLog.h"

Sindrel::Sindrel() = default;

// The held tester and probe go with their shared pointers; released ones still
// waiting for the event loop go when this object's posted calls are dropped.
Sindrel::~Sindrel() = default;

template <class T> void Sindrel::replace(QSharedPointer<T>& held, T* next)
{
    if (held) {
        held->disconnect(this);
        QSharedPointer<T> released = held;
        QMetaObject::invokeMethod(
            this, [released] {}, Qt::QueuedConnection);
    }
    held.reset(next);
}

void Sindrel::chooseServer(const QStringList& hosts)
{
    QLOG_DEBUG() << "Sindrel::chooseServer:" << hosts;
    replace(tester, new AppServerTester(hosts));
    connect(tester.data(), &AppServerTester::allFinished, this, &Sindrel::allFinished);
}

void Sindrel::checkServer(const QString& host)
{
    replace(pingHost, new PingHost(host));
    connect(pingHost.data(), &PingHost::connectFinished, this, &Sindrel::connectFinished);
}

void Sindrel::allFinished(QString bestServer)
{
    disconnect(tester.data(), &AppServerTester::allFinished, this, &Sindrel::allFinished);
    emit this->bestServer(bestServer);
}

void Sindrel::connectFinished(bool usable)
{
    disconnect(pingHost.data(), &PingHost::connectFinished, this, &Sindrel::connectFinished);
    emit serverUsable(usable);
}
