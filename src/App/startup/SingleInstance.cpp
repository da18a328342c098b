/*
 * Decides whether this start becomes the running instance or hands over to one that already runs.
 * acquire() first tries the other instance's socket and then the lock file; listen() belongs after
 * an outcome of First, and watchActivation() after that. An incoming connection ends in
 * onNewConnection, which reads one message and can bring the window forward. The lock guards the
 * socket path, so release() gives it up last.
 */
#include "startup/SingleInstance.h"

#include "qui/control/Toast.h"
#include "systems/SessionUser.h"
#include "util/ErrorReport.h"
#include "util/StaleLock.h"

#include "QsLog.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace {

QString lockErrorText(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::NoError:
        return QStringLiteral("no error");
    case QLockFile::LockFailedError:
        return QStringLiteral("the lock is held by another process");
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to create the lock file");
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("unknown error");
}

QString defaultFolder()
{
    // Only the user can create files there, so nobody else can take the names.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& appName, const QString& folder)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    const QString name = channelName(appName);
    m_socketPath = dir + QLatin1Char('/') + name + QStringLiteral(".socket");
    m_lockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance()
{
    release();
}

// The user id keeps the names of different users apart where they share a folder such as the
// temporary one.
QString SingleInstance::channelName(const QString& appName)
{
    return appName + QLatin1Char('-') + sessionUserId();
}

bool SingleInstance::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

SingleInstance::Outcome SingleInstance::acquire(bool hidden)
{
    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(m_socketPath, QIODevice::ReadWrite);
    if (m_socket->waitForConnected(ConnectTimeoutMs)) {
        if (!hidden) {
            QLOG_INFO() << "Failed to start new app: one app already existed";
            m_socket->write(ActivateMessage);
            // Waits here because write() only buffers, and no event loop need be running yet to
            // send the bytes.
            m_socket->waitForBytesWritten(WriteTimeoutMs);
        }
        m_socket->disconnectFromServer();
        return Answered;
    }

    // An instance killed while it created the lock left it without its id,
    // which Qt would take for a live holder for ever.
    StaleLock::clearIfDead(m_lockPath);
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Held for the whole run: only a dead owner makes the lock stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return First;
    const QLockFile::LockError error = m_lock->error();
    if (error == QLockFile::LockFailedError) {
        QLOG_INFO() << "程序已经在运行，请不要同时开启两个程序! error:" << lockErrorText(error);
        m_lock.reset();
        return Locked;
    }
    REPORT_ERROR() << "无法创建共享内存! error:" << lockErrorText(error) << m_lockPath;
    m_lock.reset();
    return LockFailed;
}

// Call only while holding the lock: removeServer deletes the socket file even if another instance
// is listening on it.
void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Left behind by an instance that died; this process holds the lock.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        QLOG_WARN() << "single-instance socket not listening:" << m_server->errorString();
}

void SingleInstance::watchActivation(QWidget* window)
{
    if (!m_server)
        return;
    // The QPointer turns null when the window is destroyed, so a late connection does not touch a
    // dead widget.
    QPointer<QWidget> target(window);
    connect(
        m_server.get(), &QLocalServer::newConnection, this, [this, target] { onNewConnection(target); },
        Qt::DirectConnection);
}

void SingleInstance::onNewConnection(QWidget* window)
{
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    QPointer<QWidget> target(window);
    // The first message only; later bytes on the connection are not read.
    connect(socket, &QLocalSocket::readyRead, socket, [socket, target] {
        const QString text = QString::fromUtf8(socket->readAll());
        QLOG_DEBUG() << "Local Server Get Message: " + text;
        if (text.compare(QLatin1String(ActivateMessage), Qt::CaseInsensitive) == 0 && target) {
            QLOG_DEBUG() << "Invoke Window: " + text;
            Toast::instance()->setSuppressed(false);
            // show() alone would leave a minimised window minimised.
            if (target->isMinimized())
                target->showNormal();
            else
                target->show();
            target->raise();
            target->activateWindow();
        }
        // Drops every signal connection of the socket, including the one to deleteLater below, so
        // the deletion is requested explicitly.
        socket->disconnect();
        socket->deleteLater();
    });
    // Covers a peer that leaves without writing, as a hidden start does.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

// The lock stays held, so a new start gets no answer on the socket and ends as Locked.
void SingleInstance::stopListening()
{
    m_server.reset();
}

// Unlocking first would let a new instance listen on the same path while this server is still
// closing. Null pointers are skipped, so the destructor can run after an explicit call.
void SingleInstance::release()
{
    m_server.reset();
    m_socket.reset();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}
