/*
 * Drives VoicePlayer::palyVoice against a loopback HTTP server and a recording audio output, so
 * that the fetched pieces, the played pieces and the completions can be compared with the text.
 * Each play runs on its own worker thread, while the test thread polls for its end or stops it by
 * key. The player is a singleton, so init() resets the server's replies, the host in the ini file,
 * the output factory and the log before each test. The record is shared between the test and the
 * outputs the factory makes, and is read once the awaited state has been reached.
 */
#include "AppDirScope.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "logic/common/VoicePlayer.h"
#include "logic/common/fake/RecordingVoiceOutput.h"

#include <QDir>
#include <QHostAddress>
#include <mutex>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

#include <memory>

using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

namespace {

// Comes with code 1 in each completion compared in full here: a text that played through, was
// stopped, or had its pieces skipped.
const char kDone[] = "语音播报完成";

// The completions of one palyVoice, heard on its thread.
struct Completions
{
    // The play thread appends while the test thread reads; mutable lets the const readers take the
    // lock.
    mutable std::mutex mutex;
    QList<QPair<int, QString>> calls;

    // The returned function holds a bare pointer to this object, which therefore has to outlive
    // the palyVoice call it is given to.
    VoicePlayer::Callback callback()
    {
        return [this](int code, const QString& message) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.append({code, message});
        };
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // Returns a copy made under the lock, so a comparison never walks a list that is still
    // growing.
    QList<QPair<int, QString>> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// palyVoice on a thread of its own, as the translation dialogs run it.
class PlayThread
{
public:
    // The lambda uses completions through this. The thread starts only in the body, when the
    // members are built, and text, language and key are captured by value.
    PlayThread(const QString& text, const QString& language, const QString& key)
        : m_thread(QThread::create([this, text, language, key] {
              VoicePlayer::instance().palyVoice(text, language, key, completions.callback());
          }))
    {
        m_thread->start();
    }
    // Joins before the members go, since the running lambda still writes to completions. A play
    // that was not stopped blocks here until palyVoice returns.
    ~PlayThread() { m_thread->wait(); }
    bool isFinished() const { return m_thread->isFinished(); }

    Completions completions;

private:
    std::unique_ptr<QThread> m_thread;
};

// Takes the txt parameter of each request in the order the server lists them. FullyDecoded undoes
// the percent-encoding, so the results compare directly with slices of the source text.
QStringList pieces(const LoopbackHttpServer& server)
{
    QStringList texts;
    for (const HttpRecordedRequest& r : server.requests())
        texts << r.query.queryItemValue("txt", QUrl::FullyDecoded);
    return texts;
}

} // namespace

class TestVoicePlayer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> app;
    LoopbackHttpServer server;
    std::shared_ptr<RecordingVoiceOutput::Record> record;

    // The local QSettings writes its change to disk when it is destroyed, so the new host is in
    // the file when this returns.
    void setHost(const QString& host) const
    {
        QSettings settings(app->filePath("/config/quillet.ini"), QSettings::IniFormat);
        settings.setValue("Setting/TtsServer", host);
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        QVERIFY(server.listen());
        app = std::make_unique<TestSupport::AppDirScope>();
        app->makeDir("/config");
    }
    void cleanupTestCase()
    {
        // The singleton outlives this test object, so the last test's factory, and the record it
        // holds, is dropped here.
        VoicePlayer::instance().setOutputFactory({});
        app.reset();
    }
    void init()
    {
        server.clear();
        server.setReply("/translate_tts", HttpScriptedReply::text("RIFF-audio-of-the-piece"));
        setHost(server.hostAndPort());
        record = std::make_shared<RecordingVoiceOutput::Record>();
        // Each output is new but shares the record captured by value, so what it noted stays
        // readable after the player has let go of it.
        VoicePlayer::instance().setOutputFactory(
            [r = record] { return std::make_unique<RecordingVoiceOutput>(r); });
        // Drops earlier log lines, so the counts in a test cover that test alone.
        TestSupport::takeLog();
    }

    // A text is cut every 100 characters and always ends with a piece shorter than 100, if need be
    // an empty one: length / 100 + 1 pieces. So 250 gives 100, 100, 50, while 100 gives 100 and 0.
    void pieces_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("empty") << 0 << QList<int>{0};
        QTest::newRow("99") << 99 << QList<int>{99};
        QTest::newRow("100: the second piece empty") << 100 << QList<int>{100, 0};
        QTest::newRow("250") << 250 << QList<int>{100, 100, 50};
    }
    void pieces()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, sizes);
        QString text;
        // Each tenth character is a Chinese one (i = 9), the others are letters (i = 10 gives
        // 'k'). Pieces cut by UTF-8 bytes instead of characters would then miss the expected
        // sizes.
        for (int i = 0; i < length; ++i)
            text += i % 10 == 9 ? QChar(0x4F60) : QChar('a' + i % 26);

        PlayThread play(text, "zh-CN", "dlg.btnPlay");
        QTRY_VERIFY(play.isFinished());
        // The :: is needed, as the test method of the same name hides the helper.
        const QStringList sent = ::pieces(server);
        QCOMPARE(sent.size(), sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            QCOMPARE(sent[i].size(), sizes[i]);
            // mid() stops at the end of the text: for 250 characters mid(200, 100) gives 50, and
            // for 100 characters mid(100, 100) gives the empty piece.
            QCOMPARE(sent[i], text.mid(i * 100, 100));
            QCOMPARE(server.requests()[i].method, QByteArray("GET"));
            QCOMPARE(server.requests()[i].path, QStringLiteral("/translate_tts"));
            QCOMPARE(server.requests()[i].query.queryItemValue("language"), QStringLiteral("zh-CN"));
        }
        // The empty piece counts too, because the server answers it with audio like the others.
        QCOMPARE(record->pieces().size(), sizes.size());
        QCOMPARE(play.completions.all(), (QList<QPair<int, QString>>{{1, kDone}}));
    }

    void pieceUrl()
    {
        // A host without a port gets 1881, a given port is kept and a trailing slash is dropped.
        // Characters such as & and = must be escaped inside txt, or they would split the query.
        QCOMPARE(
            VoicePlayer::pieceUrl("tts.example.com", "a b&c=d 你", "en-US"),
            QStringLiteral(
                "http://tts.example.com:1881/translate_tts?txt=a%20b%26c%3Dd%20%E4%BD%A0&language=en-US"));
        QCOMPARE(VoicePlayer::pieceUrl("127.0.0.1:8080", "", "zh"),
                 QStringLiteral("http://127.0.0.1:8080/translate_tts?txt=&language=zh"));
        QCOMPARE(VoicePlayer::pieceUrl("tts.example.com/", "x", "zh"),
                 QStringLiteral("http://tts.example.com:1881/translate_tts?txt=x&language=zh"));
    }

    // A stop in the first piece ends the whole text: no further piece is
    // fetched and the completion comes once.
    void stopEndsTheText()
    {
        // Far longer than the QTRY timeout, so the play can finish in time only through the stop.
        record->playMs = 30000;
        PlayThread play(QString(250, 'x'), "en", "dlg.btnPlay");
        // Stopping earlier could hit the fetch instead of the playback, which is the case of
        // stopWhileFetching.
        QTRY_COMPARE(record->playingNow(), 1);
        VoicePlayer::instance().stopVoice("dlg.btnPlay");
        QTRY_VERIFY(play.isFinished());
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(record->stopCount(), 1);
        QCOMPARE(play.completions.all(), (QList<QPair<int, QString>>{{1, kDone}}));
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(),
                                        "dlg.btnPlay SetVoicePlayStop is delivered") == 1);
    }

    // A stop while a piece is still being fetched ends the text as well.
    void stopWhileFetching()
    {
        HttpScriptedReply slow = HttpScriptedReply::text("audio");
        slow.delayMs = 30000;
        server.setReply("/translate_tts", slow);
        PlayThread play(QString(250, 'x'), "en", "dlg.btnPlay");
        // The request has arrived but its reply is held back for 30 seconds, so the stop is sure
        // to fall into the fetch.
        QVERIFY(server.waitForRequests(1));
        VoicePlayer::instance().stopVoice("dlg.btnPlay");
        QTRY_VERIFY(play.isFinished());
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(record->pieces().size(), 0);
        QCOMPARE(play.completions.count(), 1);
    }

    void twoKeysPlayAndStopApart()
    {
        record->playMs = 30000;
        PlayThread first("first", "en", "dlgA.btnPlay");
        PlayThread second("second", "en", "dlgB.btnPlay");
        QTRY_COMPARE(record->playingNow(), 2);

        VoicePlayer::instance().stopVoice("dlgA.btnPlay");
        QTRY_VERIFY(first.isFinished());
        QCOMPARE(first.completions.count(), 1);
        // Gives the second play time to end, in case the stop for the first key reached it as
        // well.
        QTest::qWait(100);
        QVERIFY(!second.isFinished());
        QCOMPARE(record->playingNow(), 1);
        QCOMPARE(second.completions.count(), 0);

        VoicePlayer::instance().stopVoice("dlgB.btnPlay");
        QTRY_VERIFY(second.isFinished());
        QCOMPARE(second.completions.count(), 1);
        QCOMPARE(record->stopCount(), 2);
    }

    void stopOfAKeyThatPlaysNothing()
    {
        VoicePlayer::instance().stopVoice("never.played");
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "never.played"), 0);
        // After a text has ended its key holds nothing either.
        {
            PlayThread play("done", "en", "dlg.btnPlay");
            QTRY_VERIFY(play.isFinished());
        }
        // Discards what the play itself logged, so that only the stop below can add a line.
        TestSupport::takeLog();
        VoicePlayer::instance().stopVoice("dlg.btnPlay");
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "SetVoicePlayStop"), 0);
    }

    // Pieces that cannot be fetched or played are skipped; the text still
    // completes once.
    void skippedPieces_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("played");
        QTest::newRow("404") << 404 << false << false << 0;
        QTest::newRow("empty body") << 200 << false << false << 0;
        // The last column counts pieces handed to the output, not pieces heard: a failing output
        // still receives all 3, while a 404 or an empty body hands over none.
        QTest::newRow("audio that cannot be played") << 200 << true << false << 3;
        QTest::newRow("unreachable host") << 200 << false << true << 0;
    }
    void skippedPieces()
    {
        QFETCH(int, status);
        QFETCH(bool, failing);
        QFETCH(bool, unreachable);
        QFETCH(int, played);
        // The 404 reply carries a body, so its pieces are skipped for the status and not for being
        // empty. Only 200 without a failing output sends an empty body.
        server.setReply(
            "/translate_tts",
            HttpScriptedReply::text(status == 200 && !failing ? QByteArray() : QByteArray("x"), status));
        record->failing = failing;
        if (unreachable) {
            // A port that was just given up: nothing listens there.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            const quint16 port = gone.serverPort();
            gone.close();
            setHost(QStringLiteral("127.0.0.1:%1").arg(port));
        }

        PlayThread play(QString(250, 'x'), "en", "dlg.btnPlay");
        QTRY_VERIFY(play.isFinished());
        // 250 characters make 3 pieces, and a failed one does not keep the next from being
        // requested. With the unreachable host the requests go to the closed port, so this server
        // sees none.
        QCOMPARE(server.requestCount(), unreachable ? 0 : 3);
        QCOMPARE(record->pieces().size(), played);
        QCOMPARE(play.completions.all(), (QList<QPair<int, QString>>{{1, kDone}}));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the class
// definition.
CORVANE_TEST_MAIN(TestVoicePlayer)
#include "tst_voiceplayer.moc"
