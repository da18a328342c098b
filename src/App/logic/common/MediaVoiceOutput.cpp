/*
 * Turns the signal-driven QMediaPlayer into a blocking call. play() keeps the player and an event
 * loop on its own stack and lends both to stop() through the member pointers while it waits. End
 * of media, an error and a stop all meet in one finish step that quits the loop; only a failure
 * makes the result false.
 */
#include "logic/common/MediaVoiceOutput.h"

#include "QsLog.h"

#include <QBuffer>
#include <QEventLoop>
#include <QMediaPlayer>

bool MediaVoiceOutput::play(const QByteArray& audio)
{
    // Bytes and buffer are declared before the player, so they are destroyed after it and the
    // player never reads from a dead device.
    QByteArray bytes = audio;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    QMediaPlayer player;
    if (player.availability() != QMultimedia::Available) {
        QLOG_WARN() << "MediaVoiceOutput: no media service to play the speech";
        return false;
    }
    QEventLoop loop;
    bool failed = false;
    bool finished = false;
    const auto finish = [&] {
        finished = true;
        loop.quit();
    };
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                     [&](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::InvalidMedia)
                             failed = true;
                         if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                             finish();
                     });
    QObject::connect(&player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), &loop,
                     [&](QMediaPlayer::Error error) {
                         QLOG_WARN() << "MediaVoiceOutput:" << error << player.errorString();
                         failed = true;
                         finish();
                     });
    // Also the end of a stop().
    QObject::connect(&player, &QMediaPlayer::stateChanged, &loop, [&](QMediaPlayer::State state) {
        if (state == QMediaPlayer::StoppedState)
            finish();
    });

    player.setMedia(QMediaContent(), &buffer);
    player.play();
    m_player = &player;
    m_loop = &loop;
    // A signal may already have fired inside setMedia() or play(). A quit() before exec() has no
    // effect, so without this flag the loop could wait for an end that has passed.
    if (!finished)
        loop.exec();
    m_player = nullptr;
    m_loop = nullptr;
    return !failed;
}

void MediaVoiceOutput::stop()
{
    if (m_player)
        m_player->stop();
    if (m_loop)
        m_loop->quit();
}
