#pragma once

#include "logic/common/IVoiceOutput.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// Speaks a text aloud: pieces of 100 characters, each fetched from the text-to-
// speech service ("/translate_tts" on the host of "/Setting/TtsServer", plain
// HTTP, port 1881 unless the setting names one) and played to its end before
// the next is fetched. A piece that cannot be fetched or played is skipped.
//
// palyVoice blocks its (worker) thread; stopVoice comes from any other thread,
// usually the main one, and ends the whole text of its key.
class VoicePlayer : public QObject
{
    Q_OBJECT

public:
    // (code, message); code 1 with the UI text "yybbwc" once the text is done.
    using Callback = std::function<void(int code, const QString& message)>;
    using OutputFactory = std::function<std::unique_ptr<IVoiceOutput>()>;

    static VoicePlayer& instance();

    // Plays the whole text under the key (a caller's own name: its dialog's
    // and button's object names) and returns when it has been played or
    // stopped; the callback, when given, runs then, once, on this thread.
    void palyVoice(const QString& text, const QString& language, const QString& key, Callback callback = {});
    // Ends the text playing under the key, piece and all that follow; a key
    // that plays nothing is ignored.
    void stopVoice(const QString& key);

    // The output every later piece plays on; an empty factory gives Qt
    // Multimedia again.
    void setOutputFactory(OutputFactory factory);

    // http://<host>[:1881]/translate_tts?txt=<piece, percent-encoded>&language=<language>
    static QString pieceUrl(const QString& host, const QString& piece, const QString& language);

    VoicePlayer(const VoicePlayer&) = delete;
    VoicePlayer& operator=(const VoicePlayer&) = delete;

private:
    class Session;

    VoicePlayer() = default;
    ~VoicePlayer() override = default;

    std::unique_ptr<IVoiceOutput> makeOutput();
    void registerSession(const QString& key, Session* session);
    void unregisterSession(const QString& key, Session* session);

    std::mutex m_mutex;
    // Key -> the text playing under it, for the time of its palyVoice.
    QMap<QString, Session*> m_sessions;
    OutputFactory m_factory;
};
