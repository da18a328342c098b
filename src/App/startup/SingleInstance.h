#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

// One running program per user: a local socket that a second start tells to
// "activate", and a lock file that says a first instance exists even before
// its socket listens. Both are named after the application and the user id
// and live in the user's runtime folder; the socket admits only that user,
// and a lock left by a process that died (kill -9, a crash) is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        // This process holds the lock.
        First,
        // Another instance answered on the socket (and was asked to activate
        // unless this start is hidden).
        Answered,
        // Another instance holds the lock.
        Locked,
        // The lock cannot be made (folder missing, no rights).
        LockFailed,
    };

    // The message a second start writes.
    static constexpr const char* ActivateMessage = "activate";
    static constexpr int ConnectTimeoutMs = 500;
    static constexpr int WriteTimeoutMs = 30000;

    // appName: the application's name; folder: where the socket and the lock
    // live (empty: the user's runtime folder).
    explicit SingleInstance(const QString& appName, const QString& folder = QString());
    ~SingleInstance() override;

    // "<appName>-<user id>"
    static QString channelName(const QString& appName);
    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }

    // Tries the socket for 500 ms, then the lock.
    Outcome acquire(bool hidden);
    // Removes a stale socket and listens; a failure is only logged.
    void listen();
    // "activate" on a new connection shows the window and lifts the toast
    // suppression.
    void watchActivation(QWidget* window);
    // The server stops listening.
    void stopListening();
    // The server, the socket and the lock, in this order.
    void release();

    QLocalServer* server() const { return m_server.get(); }
    bool holdsLock() const;

private:
    void onNewConnection(QWidget* window);

    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<QLocalSocket> m_socket;
    std::unique_ptr<QLockFile> m_lock;
};
