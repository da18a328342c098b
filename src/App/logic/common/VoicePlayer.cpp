/*
 * Speaks a text piece by piece on the calling thread, with fetch and playback each waiting in a
 * local event loop. palyVoice() keeps a Session on its stack and registers it under the key, which
 * is how stopVoice() finds it from another thread. The player's mutex guards the session map and
 * the output factory; the session's own pointers belong to the playing thread. A stop therefore
 * travels two ways, as an atomic flag and as a call posted into that thread.
 */
#include "logic/common/VoicePlayer.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "ThreadSync.h"
#include "config/Configurations.h"
#include "logic/common/MediaVoiceOutput.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <atomic>

namespace {

const int kPieceLength = 100;
const int kDefaultPort = 1881;
const int kFetchTimeoutMs = 15000;

} // namespace

// One palyVoice: lives on the playing thread. A stop from another thread sets
// the flag and posts the abort of what runs now (the fetch or the piece) into
// this thread, where it runs inside the local loop that waits for it.
class VoicePlayer::Session : public QObject
{
public:
    bool stopped() const { return m_stopped.load(); }

    // Any thread, under the player's lock (the session cannot go meanwhile).
    void requestStop()
    {
        // The flag comes first: a stop that falls between two waits has nothing to abort, and the
        // flag alone then ends the text. The posted call cuts short a fetch or piece already
        // running.
        m_stopped.store(true);
        ThreadSync::post(this, [this] {
            if (m_reply)
                m_reply->abort();
            if (m_output)
                m_output->stop();
        });
    }

    // The piece's audio; empty when it cannot be fetched.
    QByteArray fetch(const QString& url)
    {
        QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
        request.setTransferTimeout(kFetchTimeoutMs);
        const std::unique_ptr<QNetworkReply> reply(m_manager.get(request));
        m_reply = reply.get();
        // Waiting after finished() has been emitted would block forever, hence the check.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Cleared before the reply is deleted at the end of the scope, so a later stop finds
        // nothing to abort.
        m_reply = nullptr;
        // An aborted fetch lands here as well; its empty result makes palyVoice() go on to its
        // loop condition, which sees the stop.
        if (reply->error() != QNetworkReply::NoError) {
            QLOG_DEBUG() << "palyVoice: the piece is skipped:" << reply->errorString();
            return QByteArray();
        }
        return reply->readAll();
    }

    void play(IVoiceOutput& output, const QByteArray& audio)
    {
        // Catches a stop that arrived after the fetch had succeeded; without it the piece would
        // still start.
        if (stopped())
            return;
        m_output = &output;
        if (!output.play(audio)) {
            QLOG_DEBUG() << "palyVoice: the piece cannot be played and is skipped";
        }
        m_output = nullptr;
    }

private:
    // The one member written from other threads. The pointers below need no lock, as they are
    // touched only on the playing thread.
    std::atomic<bool> m_stopped{false};
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    IVoiceOutput* m_output = nullptr;
};

VoicePlayer& VoicePlayer::instance()
{
    static VoicePlayer player;
    return player;
}

QString VoicePlayer::pieceUrl(const QString& host, const QString& piece, const QString& language)
{
    const QString trimmed = host.trimmed();
    QUrl base(trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("http://") + trimmed);
    if (base.port() < 0)
        base.setPort(kDefaultPort);
    // Keeps scheme, host and port only; a path, query or login in the setting is dropped.
    const QString origin = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                         QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    return origin + QStringLiteral("/translate_tts?txt=") +
           QString::fromLatin1(QUrl::toPercentEncoding(piece)) + QStringLiteral("&language=") + language;
}

void VoicePlayer::setOutputFactory(OutputFactory factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_factory = std::move(factory);
}

std::unique_ptr<IVoiceOutput> VoicePlayer::makeOutput()
{
    OutputFactory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied under the lock but called after it is released, so a slow factory, or one that
        // calls setOutputFactory(), does not block on this non-recursive mutex.
        factory = m_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<MediaVoiceOutput>();
}

void VoicePlayer::registerSession(const QString& key, Session* session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second text under a playing key takes the key over.
    m_sessions.insert(key, session);
}

void VoicePlayer::unregisterSession(const QString& key, Session* session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removes the entry only if it is still this session's. When a second text has taken over the
    // key, the first one's end must leave the second stoppable.
    if (m_sessions.value(key) == session)
        m_sessions.remove(key);
}

void VoicePlayer::palyVoice(const QString& text, const QString& language, const QString& key,
                            Callback callback)
{
    const QString host = Configurations::instance().value(QStringLiteral("/Setting/TtsServer")).toString();
    Session session;
    registerSession(key, &session);
    // The last piece holds the remainder: 250 characters give 250 / 100 + 1 = 3 pieces of 100, 100
    // and 50.
    const int pieces = text.size() / kPieceLength + 1;
    for (int i = 0; i < pieces && !session.stopped(); ++i) {
        const QString url = pieceUrl(host, text.mid(i * kPieceLength, kPieceLength), language);
        QLOG_DEBUG() << "palyVoice : " << i << " : " << language;
        const QByteArray audio = session.fetch(url);
        if (audio.isEmpty())
            continue;
        // A new output for each piece, so a factory set in the middle of a text applies from the
        // next piece on.
        const std::unique_ptr<IVoiceOutput> output = makeOutput();
        session.play(*output, audio);
    }
    // Must happen before the session leaves the stack. It waits for the lock, so a stopVoice()
    // using the pointer finishes first and later ones no longer find it.
    unregisterSession(key, &session);
    // Runs after a stop as well, with the same code 1, so the callback cannot tell a stopped text
    // from a finished one.
    if (callback)
        callback(1, LangHelper::getUIString(QStringLiteral("yybbwc"), QStringLiteral("语音播报完成")));
}

void VoicePlayer::stopVoice(const QString& key)
{
    // Held across requestStop(), because the session lives on another thread's stack and could
    // otherwise vanish after the lookup.
    std::lock_guard<std::mutex> lock(m_mutex);
    Session* session = m_sessions.value(key, nullptr);
    if (!session)
        return;
    session->requestStop();
    QLOG_DEBUG() << qUtf8Printable(key) << "SetVoicePlayStop is delivered";
}
