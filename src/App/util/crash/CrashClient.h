#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// Our crash-report client. Events are JSON objects. A captured event is handed
// to the client's own thread, which writes it as <database>/<event_id>.json
// and, when a DSN is set, posts it to the DSN's store endpoint; an event the
// service took is deleted, and at most the 100 newest unsent events are kept
// (posted at the next start). Calls before init() or after close() are
// harmless and drop the event.
namespace CrashClient {

// Event levels as the crash service numbers them.
enum Level { Debug = -1, Info = 0, Warning = 1, Error = 2, Fatal = 3 };

struct Options
{
    // "http://<public key>@<host>[:port]/<project id>"; empty: files only.
    QString dsn;
    // Folder the events are written to; created when missing.
    QString databasePath;
    QString release;
    QString environment;
    // Runs on every event before it is stored and sent; may modify it. What it
    // throws leaves capture().
    std::function<void(QJsonObject& event)> beforeSend;
    // Catch crashes: the crash becomes a fatal event with the crashing
    // thread's stack, written straight into the database (posted at the next
    // start), and the process then ends as it would have.
    bool catchCrashes = false;
    // Runs in the crashing thread on the crash event before it is written;
    // may change it. Keep it to reading and building strings.
    std::function<void(QJsonObject& event)> onCrash;
};

bool init(const Options& options);
// Writes what was captured, waits up to timeoutMs for posts, then stops the
// client.
void close(int timeoutMs = 2000);
// Returns when every event captured so far is in the database.
void flush();
bool isInitialized();
QString databasePath();

// Scope user, added to every later event.
void setUser(const QJsonObject& user);
QJsonObject user();

QJsonObject newEvent();
QJsonObject newMessageEvent(int level, const QString& logger, const QString& message);
QJsonObject newException(const QString& type, const QString& value);
// Attaches the calling thread's stack trace.
void setStacktrace(QJsonObject& exception);
void addException(QJsonObject& event, const QJsonObject& exception);

// Hands the event over to be stored and sent; returns its id, empty when dropped.
QString capture(QJsonObject event);

QString levelName(int level);
// The store endpoint and the auth header value for a DSN; false when malformed.
bool parseDsn(const QString& dsn, QString* endpoint, QString* authHeader);

} // namespace CrashClient
