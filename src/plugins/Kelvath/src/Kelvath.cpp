#include "Kelvath.h"

#include "ProxySpeedTester.h"
#include "QsLog.h"
#include "TestConfig.h"
#include "TesterProxyDialog.h"

Kelvath::Kelvath() = default;

Kelvath::~Kelvath() = default;

void Kelvath::setProxyList(const QString& proxies)
{
    TestConfig::instance()->setProxyList(proxies);
}

void Kelvath::setEngineConfig(const QString& engineConfig)
{
    TestConfig::instance()->setEngineConfig(engineConfig);
}

void Kelvath::showTester()
{
    // Not tracked: each call opens one more dialog, which lives until exit.
    auto* dialog = new TesterProxyDialog;
    connect(dialog, &TesterProxyDialog::switchProxy, this, &Kelvath::onSwitchProxy);
    dialog->show();
}

void Kelvath::testProxySpeed()
{
    QLOG_DEBUG() << "testProxySpeed";
    if (tester) {
        // Silent at once; released once control is back in the event loop, as it
        // may be delivering its own report (or with this object, at unload).
        tester->disconnect(this);
        const QSharedPointer<ProxySpeedTester> released = tester;
        QMetaObject::invokeMethod(
            this, [released] {}, Qt::QueuedConnection);
    }
    tester.reset(new ProxySpeedTester);
    connect(tester.data(), &ProxySpeedTester::testFinished, this, &Kelvath::testFinished);
}

void Kelvath::onSwitchProxy(QString proxy)
{
    emit switchProxy(proxy);
}

void Kelvath::testFinished(QMap<QString, qint64>& elaps)
{
    emit speedTestFinished(elaps);
}
