/*
 * Runs a private D-Bus daemon and a Python process that plays org.bluez on it, and turns the
 * test's calls into D-Bus calls to that process. startBus() writes the daemon's configuration,
 * reads the bus address from its output and puts it into the process's environment; startService()
 * then launches the script and waits for its ready line. The test methods go through control(),
 * which sends over one named connection and keeps the last error. stop() takes things down in
 * reverse: service, connection, daemon, environment, folder. Code under test must open its system
 * bus after startBus(), as the address is read from the environment.
 */
#include "BluezStandIn.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <atomic>

#ifndef BLUEZ_STANDIN_SCRIPT
#error "BLUEZ_STANDIN_SCRIPT names the stand-in's script"
#endif

namespace TestSupport {

namespace {

// The control object answers under the name org.bluez too, but on a path and interface of its own,
// apart from the BlueZ ones.
const QString kControlPath = QStringLiteral("/standin");
const QString kControl = QStringLiteral("org.corvane.BluezStandIn");
// Debian's interpreter: the modules dbus and gi come with it.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A bus that lets every client talk to every other and own any name.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    %2
  </policy>
</busconfig>
)";

// One line of the process's output, waiting for it at most ms.
QByteArray readLine(QProcess& process, int ms)
{
    // Waits in slices of 50 ms so that a process that ends early is noticed at once, not after the
    // full ms. A complete line already buffered is still returned after the process has ended; an
    // empty result means no line came.
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || timer.elapsed() > ms)
            return QByteArray();
        process.waitForReadyRead(50);
    }
    return process.readLine().trimmed();
}

// Asks the process to end, kills it after 5 s and always leaves the pointer null, so callers can
// use the pointer as their "is running" flag.
void end(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

} // namespace

BluezStandIn::BluezStandIn() = default;

BluezStandIn::~BluezStandIn()
{
    stop();
}

bool BluezStandIn::startBus(const QString& policy)
{
    // A running bus is kept as it is, so a policy passed to a second call has no effect until
    // stop().
    if (m_daemon)
        return true;
    // A short folder: the socket's path must fit a unix address.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/bus-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir->errorString();
        return false;
    }
    const QString config = m_dir->filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the folder or the
    // policy is not taken for a placeholder.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(kBusConfig).arg(m_dir->path(), policy).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Closing flushes the text to disk; the daemon reads the file as soon as it starts.
    file.close();

    m_daemon = std::make_unique<QProcess>();
    // The address is read from standard output, so error text must stay out of it; it goes into
    // m_error instead.
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // With unix:dir the daemon picks the socket's name itself, so its printed address is the only
    // way to learn it. Without --nofork the daemon could detach, and end() would no longer reach
    // it.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    m_address = QString::fromUtf8(readLine(*m_daemon, 10000));
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString() + QLatin1Char(' ') +
                  QString::fromLocal8Bit(m_daemon->readAllStandardError());
        end(m_daemon);
        return false;
    }
    // qgetenv() gives an empty array for both an unset and an empty variable, so the flag keeps
    // them apart. Saved only once the daemon is up: until then m_daemon is null again and stop()
    // leaves the environment alone.
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    m_savedAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    static std::atomic<int> connections{0};
    // Qt hands back an existing connection when a name is reused, so each start takes a new one:
    // standin-control-1, then standin-control-2.
    m_connectionName = QStringLiteral("standin-control-%1").arg(++connections);
    const QDBusConnection own = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!own.isConnected()) {
        m_error = QStringLiteral("cannot reach the test bus: ") + own.lastError().message();
        stop();
        return false;
    }
    return true;
}

QDBusConnection BluezStandIn::bus() const
{
    // Looks the connection up by name; before startBus() and after stop() the result is not
    // connected.
    return QDBusConnection(m_connectionName);
}

bool BluezStandIn::startService(bool withAdapter, bool powered)
{
    // The bus started here has no extra policy; a test that needs one calls startBus() first.
    if (!m_daemon && !startBus())
        return false;
    stopService();
    QStringList args{QStringLiteral(BLUEZ_STANDIN_SCRIPT)};
    if (!withAdapter)
        args << QStringLiteral("--no-adapter");
    if (!powered)
        args << QStringLiteral("--powered-off");
    m_service = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    // Keeps Python from leaving compiled files beside the sources.
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_service->setProcessEnvironment(env);
    m_service->start(kPython, args);
    // Any other first line, an early exit or 15 s of silence counts as failure. errorString()
    // explains a missing interpreter, standard error a script that broke off.
    if (readLine(*m_service, 15000) != "ready") {
        m_error = QStringLiteral("the BlueZ stand-in did not start: ") + m_service->errorString() +
                  QLatin1Char(' ') + QString::fromLocal8Bit(m_service->readAllStandardError());
        end(m_service);
        return false;
    }
    return true;
}

void BluezStandIn::stopService()
{
    if (!m_service)
        return;
    end(m_service);
    // Gone from the bus, not only ended: what asks for it next finds nobody.
    QElapsedTimer timer;
    timer.start();
    // Asks the daemon every 10 ms, for about 5 s at most, whether the name still has an owner. A
    // failed call ends the wait too.
    while (bus().isConnected() && timer.elapsed() < 5000) {
        const QDBusMessage reply =
            bus().call(QDBusMessage::createMethodCall(
                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                       << QStringLiteral("org.bluez"));
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            return;
        QThread::msleep(10);
    }
}

void BluezStandIn::stop()
{
    // Needs the control connection to watch the name go, so it comes before the disconnect.
    stopService();
    if (!m_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
    }
    // m_daemon is set only while the environment is replaced, so a second stop() cannot restore it
    // twice.
    if (m_daemon) {
        end(m_daemon);
        restoreEnvironment();
    }
    m_address.clear();
    m_dir.reset();
}

void BluezStandIn::restoreEnvironment()
{
    if (m_hadAddress)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedAddress);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

QDBusMessage BluezStandIn::control(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), kControlPath, kControl, method);
    message.setArguments(arguments);
    // Blocks for up to 10 s without running the event loop, so the test's timers and queued slots
    // wait meanwhile. m_callError is not cleared by a later success.
    const QDBusMessage reply = bus().call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        m_callError = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return reply;
}

QString BluezStandIn::addDevice(const QJsonObject& desc)
{
    // The description travels as one JSON string, which spares a nested D-Bus type.
    const QDBusMessage reply = control(
        QStringLiteral("AddDevice"), {QString::fromUtf8(QJsonDocument(desc).toJson(QJsonDocument::Compact))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

QJsonObject BluezStandIn::characteristic(const QString& uuid, const QStringList& flags)
{
    return QJsonObject{{"uuid", uuid}, {"flags", QJsonArray::fromStringList(flags)}};
}

QJsonObject BluezStandIn::service(const QString& uuid, const QJsonArray& characteristics)
{
    return QJsonObject{{"uuid", uuid}, {"chars", characteristics}};
}

bool BluezStandIn::removeDevice(const QString& address)
{
    return control(QStringLiteral("RemoveDevice"), {address}).type() == QDBusMessage::ReplyMessage;
}

bool BluezStandIn::dropConnection(const QString& address)
{
    return control(QStringLiteral("DropConnection"), {address}).type() == QDBusMessage::ReplyMessage;
}

bool BluezStandIn::notify(const QString& address, const QString& characteristic, const QByteArray& value)
{
    const QDBusMessage reply = control(QStringLiteral("Notify"), {address, characteristic, value});
    // A reply alone is not enough: its boolean tells whether the notification had a subscriber.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// An empty list stands for a failed call as well as for no writes.
QList<BluezStandIn::Write> BluezStandIn::writes(const QString& address)
{
    QList<Write> out;
    const QDBusMessage reply = control(QStringLiteral("Writes"), {address});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    // Must be const: on a non-const QDBusArgument, beginStructure() picks the overload that
    // writes. The fields are read in the order in which they were sent.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Write write;
        list.beginStructure();
        list >> write.characteristic >> write.type >> write.bytes;
        list.endStructure();
        out << write;
    }
    list.endArray();
    return out;
}

QString BluezStandIn::characteristicPath(const QString& address, const QString& characteristic)
{
    const QDBusMessage reply = control(QStringLiteral("Path"), {address, characteristic});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

QJsonObject BluezStandIn::state()
{
    const QDBusMessage reply = control(QStringLiteral("State"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QJsonObject();
    // Text that is not a JSON object gives an empty object, the same as a failed call.
    return QJsonDocument::fromJson(reply.arguments().constFirst().toString().toUtf8()).object();
}

bool BluezStandIn::addAdapter(const QString& name, const QString& address, bool powered)
{
    return control(QStringLiteral("AddAdapter"), {name, address, powered}).type() ==
           QDBusMessage::ReplyMessage;
}

bool BluezStandIn::removeAdapter(const QString& name)
{
    return control(QStringLiteral("RemoveAdapter"), {name}).type() == QDBusMessage::ReplyMessage;
}

// Changes the power of an adapter while the service runs; startService() sets it only for the
// start.
bool BluezStandIn::setPowered(const QString& name, bool powered)
{
    return control(QStringLiteral("SetPowered"), {name, powered}).type() == QDBusMessage::ReplyMessage;
}

} // namespace TestSupport
