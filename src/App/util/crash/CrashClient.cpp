/*
 * Turns reports into JSON events and keeps them on disk until the crash service has taken them.
 * capture() completes an event on the reporting thread and queues it to a Sender living on its own
 * thread, which writes the file, posts it and deletes it on success. One State holds the options,
 * user, thread and sender: its mutex guards the fields, while lifecycle keeps init, close and
 * flush apart and is taken before the mutex. A fatal signal takes another path: the handler reads
 * g_crashSetup, writes its event file directly, and the next Sender::start() posts it.
 */
#include "util/crash/CrashClient.h"

#include "ThreadSync.h"
#include "systems/CrashSignals.h"
#include "util/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>

#include <cxxabi.h>
#include <execinfo.h>

namespace CrashClient {

namespace {

// The newest unsent events kept in the database; older ones are dropped.
constexpr int kMaxUnsent = 100;

// Owns the database on a thread of its own, so a report neither waits for the
// disk nor for the network: writes each event as <id>.json, posts it when a
// DSN is set and deletes it once the service took it. Events that were not
// taken (service away, program ended first) are posted at the next start.
class Sender : public QObject
{
public:
    Sender(const QString& database, const QString& endpoint, const QString& auth)
        : m_database(database), m_endpoint(endpoint), m_auth(auth)
    {}

    // What earlier runs left, oldest first.
    void start()
    {
        QDir dir(m_database);
        // QDir::Time puts the newest file first, so Reversed gives the oldest-first order that
        // keepNewest() relies on.
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QFileInfo& file : files)
            m_unsent << file.completeBaseName();
        keepNewest();
        // Walks a copy of the list, because forget() takes ids out of m_unsent. A file that cannot
        // be opened is passed over but still counts towards kMaxUnsent.
        for (const QString& id : QStringList(m_unsent)) {
            QFile file(fileOf(id));
            if (file.open(QIODevice::ReadOnly))
                post(id, file.readAll());
        }
    }

    void store(const QString& id, const QJsonObject& event)
    {
        const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);
        if (SafeFile::write(fileOf(id), body)) {
            // An id stored twice moves to the newest end instead of being listed twice.
            m_unsent.removeAll(id);
            m_unsent << id;
            keepNewest();
        }
        // Posted even when the write failed; the event then exists only in this request.
        post(id, body);
    }

    // Posts still waiting for their reply. Atomic because the sender's thread counts while close()
    // polls from another one.
    static std::atomic<int> posting;

private:
    QString fileOf(const QString& id) const
    {
        return m_database + QLatin1Char('/') + id + QStringLiteral(".json");
    }

    void forget(const QString& id)
    {
        QFile::remove(fileOf(id));
        m_unsent.removeAll(id);
    }

    // Drops from the front, which is the oldest end: with 103 ids the first three lose both their
    // file and their list entry.
    void keepNewest()
    {
        while (m_unsent.size() > kMaxUnsent)
            forget(m_unsent.first());
    }

    void post(const QString& id, const QByteArray& body)
    {
        // Without an endpoint the events simply stay in the database, up to the limit.
        if (m_endpoint.isEmpty())
            return;
        // Created at the first post and not in the constructor, which runs on the thread calling
        // init(): the manager must belong to the thread that uses it.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkRequest request{QUrl(m_endpoint)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Sentry-Auth", m_auth.toUtf8());
        // Ends a stalled transfer after 10 seconds, so finished still arrives and posting goes
        // down again.
        request.setTransferTimeout(10000);
        posting.fetch_add(1);
        QNetworkReply* reply = m_network->post(request, body);
        // With this as the context the handler runs on the sender's thread, where m_unsent may be
        // touched without a lock, and is dropped once the sender is destroyed. On an error the
        // file stays for the next start.
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, id] {
            reply->deleteLater();
            // Taken: it has no business in the database any more.
            if (reply->error() == QNetworkReply::NoError)
                forget(id);
            posting.fetch_sub(1);
        });
    }

    QString m_database;
    QString m_endpoint;
    QString m_auth;
    QNetworkAccessManager* m_network = nullptr;
    QStringList m_unsent; // oldest first
};

std::atomic<int> Sender::posting{0};

struct State
{
    // Guards the fields from here down to sender. It is not recursive, so it must not be held
    // while user callbacks run.
    std::mutex mutex;
    bool initialized = false;
    Options options;
    QJsonObject user;
    // Set together by init() and cleared together by close(); both null means no client is
    // running.
    QThread* thread = nullptr;
    Sender* sender = nullptr;
    // Held by init, close and flush: the thread and its sender stay while one runs.
    std::recursive_mutex lifecycle;
};

State& state()
{
    // Never destroyed: reports may arrive during static destruction.
    static State* const s = new State;
    return *s;
}

// Runs on the sender's thread after everything queued before; a no-op from
// that thread itself.
void waitForSender(QThread* thread, Sender* sender)
{
    // A blocking queued call to the current thread would deadlock, hence the check. The empty
    // function does nothing itself: its return shows that the earlier queue entries are done.
    if (sender && QThread::currentThread() != thread)
        QMetaObject::invokeMethod(
            sender, [] {}, Qt::BlockingQueuedConnection);
}

// For "app(_Z3foov+0x12)" open is 3 and plus is 11, so the seven characters between them, _Z3foov,
// become foo().
QString demangle(const char* symbol)
{
    // "binary(mangled+0x12) [0xaddr]" -> the readable function name when there is one.
    const QByteArray text(symbol);
    const int open = text.indexOf('(');
    const int plus = text.indexOf('+', open);
    // No name between the bracket and the plus sign, as in "app(+0x12)": the whole text is
    // returned.
    if (open < 0 || plus <= open + 1)
        return QString::fromLocal8Bit(text);
    const QByteArray mangled = text.mid(open + 1, plus - open - 1);
    int status = 0;
    // __cxa_demangle allocates the result with malloc, so it is released with free. Plain C names
    // such as main do not demangle and are returned as they stand.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLocal8Bit(name.get()) : QString::fromLocal8Bit(mangled);
}

// What the crash handler needs, kept apart from the state's lock: a crash
// may come while another thread holds it.
struct CrashSetup
{
    QString databasePath;
    QString release;
    std::function<void(QJsonObject&)> onCrash;
};
// Null until an init() with catchCrashes. The pointer is swapped as a whole, so the handler sees
// either the old set of values or the new one, not a mixture.
std::atomic<CrashSetup*> g_crashSetup{nullptr};

// Builds the event without capture(), which would need the state's mutex. The crash event
// therefore carries the release but neither the scope user nor the environment, and beforeSend
// does not see it.
void onCrashSignal(const char* signalName)
{
    CrashSetup* setup = g_crashSetup.load();
    if (!setup)
        return;
    QJsonObject event = newEvent();
    event.insert(QStringLiteral("level"), levelName(Fatal));
    if (!setup->release.isEmpty())
        event.insert(QStringLiteral("release"), setup->release);
    QJsonObject exception = newException(QString::fromLatin1(signalName), QStringLiteral("Fatal signal"));
    setStacktrace(exception);
    addException(event, exception);
    if (setup->onCrash)
        setup->onCrash(event);
    // Read after onCrash, so the file name follows the id the event finally has.
    const QString id = event.value(QStringLiteral("event_id")).toString();
    QFile file(setup->databasePath + QLatin1Char('/') + id + QStringLiteral(".json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

} // namespace

QString levelName(int level)
{
    switch (level) {
    case Debug:
        return QStringLiteral("debug");
    case Info:
        return QStringLiteral("info");
    case Warning:
        return QStringLiteral("warning");
    case Error:
        return QStringLiteral("error");
    case Fatal:
        return QStringLiteral("fatal");
    // Unknown numbers count as errors: 7 gives "error".
    default:
        return QStringLiteral("error");
    }
}

// Both outputs are left untouched when the result is false.
bool parseDsn(const QString& dsn, QString* endpoint, QString* authHeader)
{
    const QUrl url(dsn, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || url.userName().isEmpty())
        return false;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The last path segment is the project and anything before it stays as a prefix: /base/42
    // becomes /base/api/42/store/, and /42 becomes /api/42/store/. A bare / has been chopped to
    // nothing by now and fails as an empty project.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    if (project.isEmpty())
        return false;
    QUrl store;
    store.setScheme(url.scheme());
    store.setHost(url.host());
    if (url.port() != -1)
        store.setPort(url.port());
    store.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/store/"));
    *endpoint = store.toString();
    *authHeader = QStringLiteral("Sentry sentry_version=7, sentry_client=corvane-crash/1.0, sentry_key=%1")
                      .arg(url.userName());
    return true;
}

bool init(const Options& options)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lifecycle(s.lifecycle);
    // A running client is stopped first, without waiting for its posts; events not yet taken are
    // on disk, and start() finds them if the folder is the same. When init() then fails, the
    // client stays closed.
    close(0);
    if (options.databasePath.isEmpty() || !QDir().mkpath(options.databasePath))
        return false;
    QString endpoint;
    QString auth;
    // A malformed DSN does not fail init(): with the endpoint empty, events are only written to
    // files.
    if (!options.dsn.isEmpty() && !parseDsn(options.dsn, &endpoint, &auth))
        endpoint.clear();

    std::lock_guard<std::mutex> lock(s.mutex);
    s.options = options;
    s.thread = new QThread;
    s.thread->setObjectName(QStringLiteral("crash-sender"));
    s.sender = new Sender(options.databasePath, endpoint, auth);
    s.sender->moveToThread(s.thread);
    // The sender belongs to the new thread, so it is deleted there when the thread finishes and
    // not by close().
    QObject::connect(s.thread, &QThread::finished, s.sender, &QObject::deleteLater);
    s.thread->start();
    Sender* sender = s.sender;
    // Posted while the mutex is still held, so it comes ahead of any store() that capture() posts.
    ThreadSync::post(sender, [sender] { sender->start(); });
    s.initialized = true;
    if (options.catchCrashes) {
        // Left in place after close: a crash handler may still read it.
        g_crashSetup.store(
            new CrashSetup{QDir(options.databasePath).absolutePath(), options.release, options.onCrash});
        // Installed after g_crashSetup is filled, so the handler finds its values from the first
        // signal on.
        CrashSignals::install(onCrashSignal);
    }
    return true;
}

// Waits for the disk writes only, not for replies from the service. The mutex is released before
// waiting so that other threads can go on capturing; lifecycle keeps the thread alive meanwhile.
void flush()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lifecycle(s.lifecycle);
    QThread* thread = nullptr;
    Sender* sender = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        thread = s.thread;
        sender = s.sender;
    }
    waitForSender(thread, sender);
}

void close(int timeoutMs)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lifecycle(s.lifecycle);
    QThread* thread = nullptr;
    Sender* sender = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A second close(), or one before init(), ends here.
        if (!s.initialized)
            return;
        // Cleared under the same mutex capture() holds while posting, so no store() can be queued
        // once this block is left.
        s.initialized = false;
        if (s.options.catchCrashes)
            CrashSignals::uninstall();
        thread = s.thread;
        sender = s.sender;
        s.thread = nullptr;
        s.sender = nullptr;
    }
    // Every captured event reaches the database, whatever the time-out.
    waitForSender(thread, sender);
    // The wait above also let each queued store() start its post, so posting already includes
    // them. With timeoutMs 0 the loop body does not run.
    QElapsedTimer timer;
    timer.start();
    while (Sender::posting.load() > 0 && timer.elapsed() < timeoutMs)
        QThread::msleep(10);
    thread->quit();
    ThreadSync::wait(thread);
    delete thread;
    // Posts cut off by the stop never reach their fetch_sub; without this reset the next close()
    // would wait for them in vain.
    Sender::posting.store(0);
}

bool isInitialized()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialized;
}

QString databasePath()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The options outlive close(), so the flag decides whether the path is still valid to report.
    return s.initialized ? s.options.databasePath : QString();
}

void setUser(const QJsonObject& user)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Kept across close() and a later init(). An empty object makes capture() add no user.
    s.user = user;
}

QJsonObject user()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.user;
}

QJsonObject newEvent()
{
    QJsonObject event;
    // Id128 gives 32 lower-case hex digits without braces or dashes, the form capture() accepts.
    event.insert(QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128));
    event.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("platform"), QStringLiteral("native"));
    return event;
}

QJsonObject newMessageEvent(int level, const QString& logger, const QString& message)
{
    QJsonObject event = newEvent();
    event.insert(QStringLiteral("level"), levelName(level));
    if (!logger.isEmpty())
        event.insert(QStringLiteral("logger"), logger);
    event.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}});
    return event;
}

QJsonObject newException(const QString& type, const QString& value)
{
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

void setStacktrace(QJsonObject& exception)
{
    void* addresses[128];
    // A stack deeper than 128 frames loses its outermost ones.
    const int n = ::backtrace(addresses, 128);
    char** symbols = ::backtrace_symbols(addresses, n);
    QJsonArray frames;
    // The service lists the outermost frame first; skip this function itself.
    for (int i = n - 1; i >= 1; --i) {
        QJsonObject frame;
        frame.insert(QStringLiteral("instruction_addr"),
                     QStringLiteral("0x%1").arg(quintptr(addresses[i]), 0, 16));
        // backtrace_symbols returns null when memory runs out; the frames then carry addresses
        // only.
        if (symbols)
            frame.insert(QStringLiteral("function"), demangle(symbols[i]));
        frames.append(frame);
    }
    // The strings lie in the same block as the array, so this one call frees them all.
    std::free(symbols);
    exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});
}

void addException(QJsonObject& event, const QJsonObject& exception)
{
    // Qt hands out JSON values as copies, so the extended array and its container are put back
    // below. On the first call both start out empty; later calls append to what is there.
    QJsonObject container = event.value(QStringLiteral("exception")).toObject();
    QJsonArray values = container.value(QStringLiteral("values")).toArray();
    values.append(exception);
    container.insert(QStringLiteral("values"), values);
    event.insert(QStringLiteral("exception"), container);
}

QString capture(QJsonObject event)
{
    State& s = state();
    std::function<void(QJsonObject&)> beforeSend;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialized)
            return QString();
        // Scope values replace the same keys in the event, but beforeSend can still change them
        // afterwards.
        if (!s.user.isEmpty())
            event.insert(QStringLiteral("user"), s.user);
        if (!s.options.release.isEmpty())
            event.insert(QStringLiteral("release"), s.options.release);
        if (!s.options.environment.isEmpty())
            event.insert(QStringLiteral("environment"), s.options.environment);
        // Copied so that it runs without the mutex: a callback that calls setUser() or user()
        // would otherwise deadlock.
        beforeSend = s.options.beforeSend;
    }
    if (!event.contains(QStringLiteral("event_id")))
        event.insert(QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128));
    if (beforeSend)
        beforeSend(event);

    // The id names the file: nothing but 32 hex digits.
    QString id = event.value(QStringLiteral("event_id")).toString();
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{32}$"));
    if (!idForm.match(id).hasMatch()) {
        // An id with dashes or capital letters, for example, is replaced. The event gets the new
        // one too, so file name and content agree.
        id = QUuid::createUuid().toString(QUuid::Id128);
        event.insert(QStringLiteral("event_id"), id);
    }
    // Written (and posted) on the sender's thread: the reporting thread, often
    // a device's, does not wait for the disk.
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because close() may have run while the mutex was free. Holding it until the
    // post is made keeps the sender from being taken away in between.
    if (s.initialized && s.sender) {
        Sender* sender = s.sender;
        ThreadSync::post(sender, [sender, id, event] { sender->store(id, event); });
    }
    return id;
}

} // namespace CrashClient
