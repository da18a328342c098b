/*
 * Types keys and text through the desktop's remote-desktop portal on the session bus.
 * PortalSession lives in a thread of its own and sets up the session as a chain in which each
 * answer triggers the next call. PortalSimulator runs in its callers' threads and waits on the
 * Shared state until the chain ends in Ready or Refused. With a session, characters go out as key
 * presses and releases, and those the keymap lacks are pasted; without one, text goes to the
 * clipboard and single keys to the fallback. Destruction closes the session first and stops the
 * thread after that.
 */
#include "systems/linux/PortalKeyboard.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "systems/linux/CompositorKeymap.h"
#include "systems/linux/Keysyms.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <Qt>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// A bit in the portal's mask of device types: sent as the wanted type, and tested in both the
// offered and the granted types.
constexpr uint kKeyboard = 1;
// The grant lasts until the user takes it back.
constexpr uint kPersistUntilRevoked = 2;
// Limits the wait for a method's own reply. The user's decision is not bound by it, since that
// comes later as a Response signal.
constexpr int kCallTimeoutMs = 10000;
// A character takes two calls, press and release, so typeText pauses for the answers after at most
// 32 characters.
constexpr size_t kMostPendingCalls = 64;

// What the session is at.
enum class Stage { Starting, Ready, Refused };

// The meeting point of the two threads: the session's thread writes stage and session, the callers
// read them, both under the mutex. The session path is filled in together with Ready and emptied
// together with Refused, and each of these changes wakes the waiting callers.
struct Shared
{
    std::mutex mutex;
    std::condition_variable settled;
    Stage stage = Stage::Starting;
    QString session;
};

// Takes off the QDBusVariant wrapper that D-Bus puts around values in a map, so that the type
// tests and conversions after it see the value itself. Other values pass unchanged.
QVariant plain(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Accepts the session handle as an object path or as a string. An absent value gives an empty
// text, which begin treats as no session.
QString pathText(const QVariant& value)
{
    const QVariant v = plain(value);
    if (v.userType() == qMetaTypeId<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// Qt delivers a nested D-Bus map as a QDBusArgument that has not been unpacked. toMap would give
// an empty map for it, hence the cast.
QVariantMap mapOf(const QVariant& value)
{
    const QVariant v = plain(value);
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// The session's set-up in a thread of its own, where the portal's answers
// arrive: CreateSession, SelectDevices (the keyboard, kept until revoked,
// with the previous grant's token), Start.
class PortalSession : public QObject
{
    Q_OBJECT

public:
    // Runs in the creating thread and only stores its parts; the calls to the portal wait for
    // begin, which is posted to the session's own thread.
    PortalSession(std::shared_ptr<Shared> shared, QString restoreToken,
                  std::function<void(const QString&)> keepToken, std::function<void(const QString&)> refused)
        : m_shared(std::move(shared)), m_restoreToken(std::move(restoreToken)), m_keepToken(std::move(keepToken)),
          m_refused(std::move(refused)), m_bus(QDBusConnection::sessionBus())
    {
    }

public slots:
    void begin()
    {
        // Answers count only from the portal itself: any program on the bus
        // may send a signal.
        if (QDBusConnectionInterface* bus = m_bus.interface())
            m_portal = bus->serviceOwner(kService).value();
        // This token names the session object. The request object gets another one, which call
        // adds as handle_token.
        QVariantMap options{{QStringLiteral("session_handle_token"), newToken()}};
        // Returns before the answer is there. The lambda runs later in this thread, when the
        // Response arrives, and code 0 is the only success.
        call(QStringLiteral("CreateSession"), {}, options, [this](uint code, const QVariantMap& results) {
            if (code != 0)
                return refuse(QStringLiteral("the portal did not create a session (answer %1)").arg(code));
            m_session = pathText(results.value(QStringLiteral("session_handle")));
            if (m_session.isEmpty())
                return refuse(QStringLiteral("the portal gave no session"));
            // Possible only now that the session's path is known. The empty service name lets the
            // signal in from whichever sender, which is why onClosed compares the sender with
            // m_portal.
            m_bus.connect(QString(), m_session, kSession, QStringLiteral("Closed"), this,
                          SLOT(onClosed(QDBusMessage)));
            selectDevices();
        });
    }

    // Ends the session with the portal.
    void close()
    {
        // Empty before the portal has made a session and after it closed one itself; in both cases
        // there is nothing to end.
        if (m_session.isEmpty())
            return;
        QDBusMessage message = QDBusMessage::createMethodCall(kService, m_session, kSession, QStringLiteral("Close"));
        // Blocks for two seconds at most, which fits within the three that the destructor of
        // PortalSimulator waits.
        m_bus.call(message, QDBus::Block, 2000);
        m_session.clear();
    }

private slots:
    void onResponse(const QDBusMessage& message)
    {
        if (message.service() != m_portal) {
            QLOG_WARN() << "key output: an answer to the portal's request from" << message.service()
                        << "instead of the portal is ignored";
            return;
        }
        const auto it = m_pending.find(message.path());
        if (it == m_pending.end())
            return;
        // Taken out and erased before it runs, because the handler may start the next call and
        // thereby add to m_pending. A second Response for the same path then finds no entry and is
        // ignored.
        auto handler = std::move(it->second);
        m_pending.erase(it);
        m_bus.disconnect(QString(), message.path(), kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
        const QList<QVariant> args = message.arguments();
        const uint code = args.value(0).toUInt();
        handler(code, mapOf(args.value(1)));
    }

    void onClosed(const QDBusMessage& message)
    {
        if (message.service() != m_portal)
            return;
        // Emptied first, so a later close does not call a session that the portal has already
        // ended. refuse then turns even a Ready stage into Refused, and from there on callers get
        // the clipboard or the fallback.
        m_session.clear();
        refuse(QStringLiteral("the portal closed the remote-desktop session"));
    }

private:
    using Handler = std::function<void(uint code, const QVariantMap& results)>;

    void selectDevices()
    {
        // The restore token of an earlier grant allows the portal to bring that grant back without
        // asking the user again.
        QVariantMap options{{QStringLiteral("types"), kKeyboard}, {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
        if (!m_restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), m_restoreToken);
        call(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(m_session))}, options,
             [this](uint code, const QVariantMap&) {
                 if (code != 0)
                     return refuse(QStringLiteral("the portal did not take the keyboard (answer %1)").arg(code));
                 startSession();
             });
    }

    void startSession()
    {
        call(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {},
             [this](uint code, const QVariantMap& results) {
                 if (code != 0)
                     return refuse(code == 1 ? QStringLiteral("the user refused the keyboard")
                                             : QStringLiteral("the portal did not start the session (answer %1)").arg(code));
                 // A started session may still lack the keyboard. A mask of 3, keyboard and
                 // pointer, passes because 3 & 1 is 1; a mask of 2, the pointer alone, gives 0 and
                 // is refused.
                 if (!(plain(results.value(QStringLiteral("devices"))).toUInt() & kKeyboard))
                     return refuse(QStringLiteral("the keyboard was not granted"));
                 // A restore token is good for one use, so the new one is handed on to replace the
                 // one this session was started with.
                 const QString token = plain(results.value(QStringLiteral("restore_token"))).toString();
                 if (!token.isEmpty() && m_keepToken)
                     m_keepToken(token);
                 QLOG_INFO() << "key output: the remote-desktop portal granted the keyboard"
                             << (token.isEmpty() ? "for this run" : "until revoked");
                 // Path and stage change under one lock, so a caller that sees Ready also sees the
                 // session that belongs to it.
                 std::lock_guard<std::mutex> lock(m_shared->mutex);
                 m_shared->session = m_session;
                 m_shared->stage = Stage::Ready;
                 m_shared->settled.notify_all();
             });
    }

    // Ends the waiting of the callers and reports why. While the stage is already Refused, a
    // further reason is dropped without a log line or callback. The inner block releases the lock
    // before m_refused runs, so the callback cannot hold up or deadlock callers that need the
    // state.
    void refuse(const QString& why)
    {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            if (m_shared->stage == Stage::Refused)
                return;
            m_shared->stage = Stage::Refused;
            m_shared->session.clear();
            m_shared->settled.notify_all();
        }
        QLOG_WARN() << "key output:" << why << "- typed text goes to the clipboard";
        if (m_refused)
            m_refused(why);
    }

    static QString newToken()
    {
        static std::atomic<int> counter{0};
        // The process number and the counter keep tokens apart: process 4711 makes endings 4711_1,
        // 4711_2 and so on. Only letters, digits and underscores are used, as the token becomes
        // part of an object path.
        return QStringLiteral("corvane%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    }

    // The request's object path as the portal makes it from our bus name and the token.
    QString requestPath(const QString& token) const
    {
        QString sender = m_bus.baseService();
        // The bus name :1.42 becomes 1_42, which gives
        // /org/freedesktop/portal/desktop/request/1_42/ followed by the token. If the result
        // differed from the portal's own path, the Response would be missed until the reply names
        // the right one.
        sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
        return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    }

    // A portal call whose answer comes as the Response of its request object:
    // listened to before the call, so no answer is missed.
    void call(const QString& method, const QList<QVariant>& args, QVariantMap options, Handler handler)
    {
        const QString token = newToken();
        options.insert(QStringLiteral("handle_token"), token);
        const QString expected = requestPath(token);
        listen(expected, handler);
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop, method);
        message.setArguments(args + QList<QVariant>{options});
        // The reply to this call carries only the path of the request object; the outcome itself
        // comes by the Response signal, before or after the reply.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, expected, method, handler](QDBusPendingCallWatcher*) {
                    // Deleted later and not at once, because the watcher is still emitting the
                    // signal that runs this lambda.
                    watcher->deleteLater();
                    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                    if (reply.isError()) {
                        // A call that failed brings no Response, so its handler and signal
                        // connection would otherwise stay behind.
                        forget(expected);
                        return refuse(QStringLiteral("the portal's %1 failed: %2").arg(method, reply.error().message()));
                    }
                    // An older portal chose the path itself.
                    const QString path = reply.value().path();
                    // The count test covers a Response that came before this reply: its handler
                    // has already run and must not be registered a second time.
                    if (path != expected && m_pending.count(expected)) {
                        forget(expected);
                        listen(path, handler);
                    }
                });
    }

    void listen(const QString& path, const Handler& handler)
    {
        // Every request uses the same slot, and onResponse tells them apart by this path. The
        // entry is made before the signal is connected, so an answer always finds its handler.
        m_pending[path] = handler;
        m_bus.connect(QString(), path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    }

    void forget(const QString& path)
    {
        m_pending.erase(path);
        m_bus.disconnect(QString(), path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    }

    std::shared_ptr<Shared> m_shared;
    QString m_restoreToken;
    std::function<void(const QString&)> m_keepToken;
    std::function<void(const QString&)> m_refused;
    QDBusConnection m_bus;
    QString m_portal; // the portal's unique bus name
    // Touched only in the session's thread; the callers read the copy in Shared.
    QString m_session;
    std::map<QString, Handler> m_pending;
};

// One character of a text: its keysym and the character itself.
struct Char
{
    uint32_t keysym;
    QString text;
};

std::vector<Char> charsOf(const QString& text)
{
    std::vector<Char> chars;
    // Code points instead of UTF-16 units: an emoji made of two units becomes one Char, and its
    // text holds both units again for pasting.
    const QVector<uint> cps = text.toUcs4();
    for (int i = 0; i < cps.size(); ++i) {
        // Of a "\r\n" pair only the "\n" is kept, so "a\r\nb" gives three entries. A "\r" on its
        // own stays a character.
        if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n')
            continue;
        chars.push_back({Keysyms::ofChar(cps[i]), QString::fromUcs4(&cps[i], 1)});
    }
    return chars;
}

class PortalSimulator : public IInputSimulator
{
public:
    explicit PortalSimulator(PortalKeyboard::Setup setup)
        : m_setup(std::move(setup)), m_shared(std::make_shared<Shared>()), m_bus(QDBusConnection::sessionBus())
    {
        m_thread.setObjectName(QStringLiteral("remote-desktop portal"));
        m_session = new PortalSession(m_shared, m_setup.restoreToken, m_setup.keepToken, m_setup.refused);
        // Needs an object without a parent, which is why none is given above. Tying deleteLater to
        // the end of the thread has the session deleted there and not from a foreign thread.
        m_session->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_session, &QObject::deleteLater);
        m_thread.start();
        PortalSession* session = m_session;
        // The constructor does not wait for the portal: it returns with the stage at Starting, and
        // the first key or text does the waiting.
        ThreadSync::post(session, [session] { session->begin(); });
    }

    ~PortalSimulator() override
    {
        // The session ends with the portal while the bus still serves this program.
        if (QCoreApplication::instance()) {
            struct Closed
            {
                std::mutex mutex;
                std::condition_variable cv;
                bool done = false;
            };
            // Shared between this function and the posted lambda. When the wait below gives up
            // after three seconds, the lambda may still run later and needs the mutex and the flag
            // to exist.
            auto closed = std::make_shared<Closed>();
            PortalSession* session = m_session;
            ThreadSync::post(session, [session, closed] {
                session->close();
                std::lock_guard<std::mutex> lock(closed->mutex);
                closed->done = true;
                closed->cv.notify_all();
            });
            std::unique_lock<std::mutex> lock(closed->mutex);
            // The predicate covers a close that finished before the wait began, whose notification
            // nobody would have heard.
            closed->cv.wait_for(lock, std::chrono::seconds(3), [&] { return closed->done; });
        }
        m_thread.quit();
        // The thread must have ended before the members go, since a QThread must not be destroyed
        // while it runs.
        ThreadSync::wait(&m_thread);
    }

    bool keyDown(int qtKey) override { return sendKey(qtKey, true); }
    bool keyUp(int qtKey) override { return sendKey(qtKey, false); }

    // Sends the text in order, as keys where the keymap has them and as pastes where it does not.
    // A failed call does not stop the rest from being typed; it only makes the result false.
    bool typeText(const QString& text) override
    {
        // Held for the whole text, so keys from another thread cannot land in the middle of it.
        std::lock_guard<std::mutex> lock(m_mutex);
        const QString session = settledSession();
        if (session.isEmpty())
            return clipboardOnly(text);
        const std::vector<Char> chars = charsOf(text);
        std::vector<QDBusPendingCall> calls;
        bool all = true;
        for (size_t at = 0; at < chars.size();) {
            const uint32_t keysym = typable(chars[at].keysym);
            if (keysym) {
                calls.push_back(notify(session, keysym, true));
                calls.push_back(notify(session, keysym, false));
                ++at;
                // A bus takes only so many calls awaiting their answer from one program.
                if (calls.size() >= kMostPendingCalls)
                    all = waitFor(calls) && all;
                continue;
            }
            // The run of characters that the keymap has no key for, pasted.
            QString run;
            // In "ab", two characters without keys and "c", the a and b are typed, the two are
            // pasted together in one go, and the c is typed after the pause in pasteRun.
            while (at < chars.size() && !typable(chars[at].keysym))
                run += chars[at++].text;
            // The keys sent so far are answered before the paste starts. waitFor stands left of &&
            // on purpose: the other way round, an earlier failure would skip the wait.
            all = waitFor(calls) && all;
            all = pasteRun(session, run, at < chars.size()) && all;
        }
        all = waitFor(calls) && all;
        m_error.store(all ? NoError : NotSent);
        return all;
    }

    int typingWaits(const QString& text) override
    {
        // A text with characters beyond the keymap is pasted whole.
        for (uint32_t keysym : Keysyms::ofText(text)) {
            if (!typable(keysym))
                return -1;
        }
        return 0;
    }

    int lastError() const override { return m_error.load(); }

private:
    uint32_t typable(uint32_t keysym) const
    {
        // Gives 0 for a keysym that the keymap cannot produce. Without a keymap each keysym passes
        // as it stands, so nothing is pasted for lack of a key.
        return m_setup.keymap ? m_setup.keymap->keysymFor(keysym) : keysym;
    }

    // The session once the portal answered (waiting for the user at most the
    // set time); empty when there is none.
    QString settledSession()
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        // Returns at once when the stage is settled. While it is still Starting, each call waits
        // the full time again.
        m_shared->settled.wait_for(lock, std::chrono::milliseconds(m_setup.answerWaitMs),
                                   [this] { return m_shared->stage != Stage::Starting; });
        // exchange keeps the warning to one per simulator, and it is reached only while the portal
        // still owes its answer.
        if (m_shared->stage == Stage::Starting && !m_loggedWait.exchange(true)) {
            QLOG_WARN() << "key output: the remote-desktop portal has not answered yet, typed text goes to the clipboard";
        }
        return m_shared->stage == Stage::Ready ? m_shared->session : QString();
    }

    QDBusPendingCall notify(const QString& session, uint32_t keysym, bool press)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktop, QStringLiteral("NotifyKeyboardKeysym"));
        // The types belong to the D-Bus signature: the portal expects a signed keysym and an
        // unsigned state, 1 for pressed and 0 for released. The call only goes out here; waitFor
        // collects its answer.
        message.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap(), int(keysym), uint(press ? 1 : 0)});
        return m_bus.asyncCall(message, kCallTimeoutMs);
    }

    // Waits for each call even after one has failed, logs just the first failure and empties the
    // list, so the caller can go on filling it.
    bool waitFor(std::vector<QDBusPendingCall>& calls)
    {
        bool all = true;
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            if (call.isError()) {
                if (all) {
                    QLOG_WARN() << "key output: the portal refused a key:" << call.error().message();
                }
                all = false;
            }
        }
        calls.clear();
        return all;
    }

    // Characters without a key: onto the clipboard, then Ctrl+V through the portal.
    bool pasteRun(const QString& session, const QString& run, bool moreFollows)
    {
        // Without a clipboard to write to, no key is sent: Ctrl+V would paste whatever was there
        // before.
        if (!m_setup.toClipboard || !m_setup.toClipboard(run))
            return false;
        std::vector<QDBusPendingCall> calls;
        // Control goes down first and comes up last, so that V is pressed and released while it is
        // held.
        calls.push_back(notify(session, XKB_KEY_Control_L, true));
        calls.push_back(notify(session, XKB_KEY_v, true));
        calls.push_back(notify(session, XKB_KEY_v, false));
        calls.push_back(notify(session, XKB_KEY_Control_L, false));
        const bool sent = waitFor(calls);
        // Keys typed before the program read the clipboard would land ahead of the paste.
        if (moreFollows)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_setup.pasteSettleMs));
        return sent;
    }

    // No grant: the text waits on the clipboard for the user (and an X
    // program pastes it on the fallback's keys).
    bool clipboardOnly(const QString& text)
    {
        QString joined = text;
        joined.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const bool kept = m_setup.toClipboard && m_setup.toClipboard(joined);
        // The fallback's key chord is an extra whose outcome is not looked at: the text on the
        // clipboard already counts as success.
        if (kept && m_setup.fallback)
            sendKeyChord(m_setup.fallback.get(), {Qt::Key_Control, Qt::Key_V});
        m_error.store(kept ? NoError : NotSent);
        return kept;
    }

    bool sendKey(int qtKey, bool press)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QString session = settledSession();
        if (session.isEmpty()) {
            if (!m_setup.fallback) {
                m_error.store(NotSent);
                return false;
            }
            // The fallback gets the Qt key code unchanged, and on failure its own error is passed
            // on through lastError.
            const bool sent = press ? m_setup.fallback->keyDown(qtKey) : m_setup.fallback->keyUp(qtKey);
            m_error.store(sent ? NoError : m_setup.fallback->lastError());
            return sent;
        }
        const uint32_t keysym = Keysyms::ofQtKey(qtKey);
        if (!keysym) {
            m_error.store(UnknownKey);
            return false;
        }
        // A keysym that the keymap lacks is sent as it is, unlike in typeText: a single press or
        // release has no text that could be pasted in its place.
        const uint32_t mapped = typable(keysym);
        std::vector<QDBusPendingCall> calls{notify(session, mapped ? mapped : keysym, press)};
        const bool sent = waitFor(calls);
        m_error.store(sent ? NoError : NotSent);
        return sent;
    }

    PortalKeyboard::Setup m_setup;
    std::shared_ptr<Shared> m_shared;
    QDBusConnection m_bus;
    QThread m_thread;
    // Not deleted by this class: the connection to the thread's finished signal does that.
    PortalSession* m_session = nullptr;
    std::mutex m_mutex; // one caller at a time
    std::atomic<int> m_error{NoError};
    std::atomic<bool> m_loggedWait{false};
};

} // namespace

namespace PortalKeyboard {

// Asks the portal which device types it offers and blocks until it answers or the call times out.
// why must point to a string, as each false result writes its reason there; on success it is left
// alone.
bool available(QString* why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *why = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({kRemoteDesktop, QStringLiteral("AvailableDeviceTypes")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = QStringLiteral("no remote-desktop portal on the session bus (%1)").arg(reply.errorMessage());
        return false;
    }
    if (!(plain(reply.arguments().value(0)).toUInt() & kKeyboard)) {
        *why = QStringLiteral("the remote-desktop portal offers no keyboard");
        return false;
    }
    return true;
}

// Returns before the portal has answered. The keepToken and refused callbacks of the setup run
// later in the session's thread, so they must not assume the thread that called create.
std::unique_ptr<IInputSimulator> create(Setup setup)
{
    return std::make_unique<PortalSimulator>(std::move(setup));
}

} // namespace PortalKeyboard

#include "PortalKeyboard.moc"
