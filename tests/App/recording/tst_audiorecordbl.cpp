// Recording with live subtitles: a test microphone plays PCM through the real
// cache file, an AIUI service on 127.0.0.1 recognises it, Baidu translates,
// the WAV goes to object storage and the record to the backend.

#include "../record/RecordTestUtil.h"
#include "RecordingFixture.h"
#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/pointer/PointerDevice.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/record/AudioFile.h"
#include "logic/businessLogic/record/IAudioDevice.h"
#include "logic/businessLogic/recording/AudioRecordBL.h"
#include "orm/data/AudioRecordVO.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

using namespace RecordingTest;

namespace {

// The device microphone of the tests: plays its PCM through the real
// AudioFile, so the cache file is written as the device's would be.
class PlayingMicrophone : public IAudioDevice
{
public:
    // A 3200-byte block is 100 ms of 16 kHz mono 16-bit sound, and one leaves about every 5 ms, so
    // a clip plays roughly twenty times faster than real time. The timer needs a running event
    // loop, so nothing is fed until the test waits.
    PlayingMicrophone()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { feed(); });
    }

    // Runs on attach and must come before startRecord, which uses the file without a null test.
    // Blocks reach the recorder through the file's data callback, not straight from feed().
    void init() override
    {
        ++inits;
        file = std::make_unique<AudioFile>();
        file->setDataCallback([this](const char* data, qint64 len) { emit handleData(data, len); });
    }
    void startRecord(QString name) override
    {
        file->setFileName(name);
        file->start();
        // Back to the beginning, so a new start replays the whole clip and played() turns false
        // again for a clip that is not empty.
        offset = 0;
        timer.start();
    }
    void stopRecord() override
    {
        ++stops;
        // The timer stops first, so feed() cannot write to a file that is already stopped.
        timer.stop();
        file->stop();
    }
    QString pcmFilePath() override { return file ? file->fileName() : QString(); }

    // True once the last byte went into the file; it says nothing about answers from the speech
    // service. With an empty clip it is true from the outset.
    bool played() const { return offset >= pcm.size(); }

    QByteArray pcm;
    int blockSize = 3200;
    // Set when a case must see whether the microphone really stops: the cache file then grows for
    // as long as the timer runs.
    bool padWithSilence = false;
    int inits = 0;
    int stops = 0;

private:
    void feed()
    {
        if (offset >= pcm.size() && !padWithSilence)
            return;
        // Padded, it runs on until stopped as a real one does.
        const QByteArray block = offset < pcm.size() ? pcm.mid(offset, blockSize) : QByteArray(blockSize, '\0');
        // mid() shortens the last block to what is left, so counting real sizes ends exactly at
        // pcm.size() for an unpadded clip.
        offset += block.size();
        file->write(block);
    }

    std::unique_ptr<AudioFile> file;
    QTimer timer;
    int offset = 0;
};

// A correctly finished recognition result, for handing to the recorder without a speech
// connection; isFinish decides how its translation joins the subtitle line.
AsrResult result(const QString& finishText, int isFinish)
{
    AsrResult r;
    r.finishText = finishText;
    r.isCorrectFinish = true;
    r.isFinish = isFinish;
    return r;
}

} // namespace

// The servers and the device live for the whole program, while the microphone and the recorder are
// made anew for each case and each data row. Most cases start a recording, wait for the clip to
// play, stop, and then compare what the servers, the record folder and the signals hold.
class TestAudioRecordBL : public QObject
{
    Q_OBJECT

    Services s;
    // The device keeps this member's address, so init() assigns fresh values to it instead of
    // making another object.
    PointerSetting settings;
    // Owned by the test; the device holds a plain pointer to it, which cleanup() clears before the
    // delete.
    PlayingMicrophone* microphone = nullptr;
    std::unique_ptr<AudioRecordBL> recorder;

    // Starts and waits until the clip is played.
    void record(const QByteArray& pcm, bool recognise, bool translate = true, bool subtitle = true)
    {
        microphone->pcm = pcm;
        recorder->start("temp", recognise, translate, subtitle);
        // A timeout here returns from this helper alone; the calling case carries on with its own
        // checks.
        QTRY_VERIFY(microphone->played());
    }
    QString cachePath() const { return s.f->appDir.filePath("/record/temp/temp.pcm"); }

private slots:
    void initTestCase()
    {
        // QSignalSpy can store a signal's argument only if the meta-type system knows its type, so
        // this comes before the first spy.
        qRegisterMetaType<AudioRecordVO*>("AudioRecordVO*");
        QVERIFY(s.setUp());
        s.f->device->settings = &settings;
        s.f->device->logic = new PointerDevice(s.f->device.get());
        QDir().mkpath(s.f->appDir.filePath("/record/temp"));
    }
    void cleanupTestCase()
    {
        // The settings belong to this object, so the device lets go of them before the fixture is
        // destroyed. The reset() below is the unique_ptr's, not the one of Services that prepares
        // a case.
        s.f->device->settings = nullptr;
        s.f.reset();
    }
    void init()
    {
        s.reset();
        // s.reset() has just removed the record folder with everything in it, so the cache file's
        // folder is made again.
        QDir().mkpath(s.f->appDir.filePath("/record/temp"));
        settings = PointerSetting();
        settings.asr_languageAndAccent = s.asrLanguage;
        settings.subtitle_identifyLanguage = "zh";
        settings.subtitle_transLanguage = "jp";
        // All three messages answer the first audio frame of a connection. A new script per case
        // also starts with an empty set of answered connections.
        s.speech.setScript(aiuiScript({AsrTest::aiuiMessage("rpl", QStringLiteral("，大家")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("好")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("啊"), true)}));
        microphone = new PlayingMicrophone;
        // The microphone has to be in the device before attach(), which calls its init().
        s.f->device->audioDevice = microphone;
        recorder = std::make_unique<AudioRecordBL>();
        recorder->setContext(s.f->device.get());
        recorder->attach();
    }
    void cleanup()
    {
        // The recorder goes first, while the microphone it is attached to still exists.
        recorder.reset();
        s.f->device->audioDevice = nullptr;
        delete microphone;
        microphone = nullptr;
    }

    // A recognising subtitle recording from start to the backend's record.
    void wholeRecording()
    {
        // The spies are set up before the start because startRecord is expected to have fired by
        // the time record() returns.
        QSignalSpy started(recorder.get(), &AudioRecordBL::startRecord);
        QSignalSpy stopped(recorder.get(), &AudioRecordBL::stopRecord);
        QSignalSpy texts(recorder.get(), &AudioRecordBL::text);
        QSignalSpy lines(recorder.get(), &AudioRecordBL::translatedText);
        QSignalSpy doing(recorder.get(), &AudioRecordBL::SaveRecord_Doing);
        QSignalSpy finished(recorder.get(), &AudioRecordBL::SaveRecord_Finish);
        const QByteArray clip = tone(2.5);
        record(clip, true);
        QCOMPARE(started.size(), 1);
        // This variable hides the helper of the same name for the rest of the case. The pointer is
        // read again after the stop, so the record must outlive it.
        AudioRecordVO* record = recorder->record();
        QCOMPARE(record->userid, kUserId);
        QVERIFY2(QRegularExpression(QStringLiteral("^字幕 \\d{14}$")).match(record->recordTitle).hasMatch(),
                 qPrintable(record->recordTitle));
        // The subtitles lose their leading comma; the finished sentence's
        // translation ends the line.
        QTRY_COMPARE(lines.size(), 2);
        QCOMPARE(texts.first().first().toString(), QStringLiteral("大家"));
        // The comma is stripped for display but still goes to the translator. The fake service
        // answers the sentence ending in "啊" after 300 ms and others after 50 ms, so the two parts
        // arrive in order.
        QCOMPARE(lines.last().first().toString(), QStringLiteral("T[，大家]T[好啊]"));
        QCOMPARE(s.translations().first().query.queryItemValue("from"), QStringLiteral("zh"));

        // An empty callback selects the stop that tests the login and reports progress by signals.
        // stopRecord fires at once, whereas the outcome has to wait for the upload and the
        // submission.
        recorder->stop({});
        QCOMPARE(stopped.size(), 1);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toInt(), 0);
        QCOMPARE(finished.first().at(2).toString(), QString());
        QCOMPARE(doing.size(), 2);
        QCOMPARE(doing.at(0).at(1).toString(), QStringLiteral("上传音频文件到云端..."));
        QCOMPARE(doing.at(1).at(1).toString(), QStringLiteral("保存录音记录数据..."));

        // The WAV holds the cache file.
        const QStringList wavs = filesIn(s.recordFolder, "*.wav");
        QCOMPARE(wavs.size(), 1);
        const QString name = QFileInfo(wavs.first()).fileName();
        const QString mac = AppHelper::macAddress().remove(':');
        QVERIFY2(QRegularExpression("^" + mac + " \\d{14}\\.wav$").match(name).hasMatch(), qPrintable(name));
        const QString month = QFileInfo(QFileInfo(wavs.first()).path()).fileName();
        QCOMPARE(month, QDate::currentDate().toString("yyyy-MM"));
        const QByteArray cache = TestSupport::readFile(cachePath());
        QCOMPARE(cache, clip);
        QCOMPARE(soxi("-c", wavs.first()), QString("1"));
        QCOMPARE(soxi("-r", wavs.first()), QString("16000"));
        QCOMPARE(soxi("-b", wavs.first()), QString("16"));
        // Two bytes make a sample: 2.5 s are 80000 bytes, hence 40000 samples.
        QCOMPARE(soxi("-s", wavs.first()).toInt(), cache.size() / 2);
        // The samples follow a 44-byte WAV header unchanged.
        QCOMPARE(TestSupport::readFile(wavs.first()).mid(44), cache);

        QCOMPARE(s.puts().size(), 1);
        // The object in storage is named by the file alone, while the submitted filepath below
        // also carries the month folder.
        QCOMPARE(s.puts().first().path, "/" + name);
        QCOMPARE(s.puts().first().body, TestSupport::readFile(wavs.first()));
        const QList<HttpRecordedRequest> submits = s.requestsTo(kSubmitV1);
        QCOMPARE(submits.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(submits.first().body).object();
        QCOMPARE(body.value("channalname").toString(), QString("1"));
        QCOMPARE(body.value("attr2").toString(), QString("9"));
        QCOMPARE(body.value("filename").toString(), name);
        QCOMPARE(body.value("filepath").toString(), "/" + month + "/" + name);
        // Whole seconds, rounded down: 80000 bytes at 32000 per second are 2.5 s, sent as "2".
        QCOMPARE(body.value("duration").toString(), QString("2"));
        QCOMPARE(body.value("attr1").toString(), QString(kPublicBase) + "/" + name);
        QCOMPARE(body.value("productname").toString(), QStringLiteral("翻页笔"));
        QCOMPARE(body.value("content").toString(), recorder->content());
        QVERIFY(!recorder->content().isEmpty());
        // The transcript puts a space before the line, which the line shown on screen does not
        // have.
        QCOMPARE(body.value("translatedText").toString(), QStringLiteral(" T[，大家]T[好啊]"));
        QCOMPARE(body.value("recordTitle").toString(), record->recordTitle);
        QCOMPARE(body.value("userid").toVariant().toLongLong(), kUserId);
        // The engine's stream was ended.
        QTRY_VERIFY(endedStream(s.speech.connection(0)));
    }

    // Blocks at 5 dB or less never reach the engine.
    void quietBlocksStayHome()
    {
        QByteArray clip = RecordTest::constantPcm(3200 * 4, 1); // 0 dB
        // 20·log10(3) is 9.54, reported as 9, which lies above the limit of 5.
        clip += RecordTest::constantPcm(3200 * 3, 3);           // 9 dB
        clip += tone(0.5);
        microphone->pcm = clip;
        QSignalSpy levels(recorder.get(), &AudioRecordBL::recording);
        recorder->start("temp", true, false, false);
        QTRY_VERIFY(microphone->played());
        // Four quiet blocks, three louder ones and the five that half a second of tone (16000
        // bytes) fills. Levels are reported for the quiet blocks too.
        QVERIFY(levels.size() >= 4 + 3 + 5);
        QCOMPARE(levels.first().at(1).toInt(), 0);
        QCOMPARE(levels.at(4).at(1).toInt(), 9);
        // 9600 bytes of the louder blocks and 16000 of the tone, 25600 in all.
        QTRY_COMPARE(audioBytes(s.speech.connection(0)), clip.size() - 3200 * 4);
        recorder->stop({});
        QTRY_COMPARE(s.requestsTo(kSubmitV1).size(), 1);
        QCOMPARE(s.translations().size(), 0);
        // Without the subtitle flag the title begins with "录音" instead of "字幕".
        QVERIFY(QJsonDocument::fromJson(s.requestsTo(kSubmitV1).first().body)
                    .object()
                    .value("recordTitle")
                    .toString()
                    .startsWith(QStringLiteral("录音 ")));
    }

    // Shorter than a second: a WAV but no upload and no record.
    void shortRecording()
    {
        QSignalSpy finished(recorder.get(), &AudioRecordBL::SaveRecord_Finish);
        record(tone(0.9), false);
        recorder->stop({});
        // 0.9 s at 32000 bytes per second, which makes 0 whole seconds.
        QCOMPARE(QFileInfo(cachePath()).size(), 28800);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toInt(), 1);
        QCOMPARE(finished.first().at(2).toString(), QStringLiteral("录音时长为0, 录音记录无效"));
        QVERIFY(s.f->logged("录音时长为0, 不再上传录音记录!"));
        const QStringList wavs = filesIn(s.recordFolder, "*.wav");
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(soxi("-r", wavs.first()), QString("16000"));
        // Gives a request sent by mistake time to arrive before the counts are taken.
        QTest::qWait(100);
        QCOMPARE(s.puts().size(), 0);
        QCOMPARE(s.requestsTo(kSubmitV1).size(), 0);
        QVERIFY(s.speech.connectionCount() == 0);
    }

    // The second subtitle line over results that end with isFinish 0, 0, 1
    // or with another mark; an error reply changes nothing.
    void translationLine_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("transcript");
        QTest::newRow("0, 0, 1") << QStringList{"a", "，b", "c"} << QList<int>{0, 0, 1}
                                 << QStringList{"T[a]", "T[a]T[，b]", "T[a]T[，b]T[c]"} << " T[a]T[，b]T[c]";
        // Marks 0 and 1 append to the line; -1 drops "T[a]" and begins again with "T[b]", in the
        // transcript as well.
        QTest::newRow("another mark replaces the line")
            << QStringList{"a", "b"} << QList<int>{0, -1} << QStringList{"T[a]", "T[b]"} << " T[b]";
        // The failed sentence carries mark 1, yet "T[a]" stays in the line and "T[c]" is appended
        // to it.
        QTest::newRow("an error reply") << QStringList{"a", "坏", "c"} << QList<int>{0, 1, 1}
                                        << QStringList{"T[a]", "T[a]T[c]"} << " T[a]T[c]";
    }
    void translationLine()
    {
        QFETCH(QStringList, sentences);
        QFETCH(QList<int>, marks);
        QFETCH(QStringList, shown);
        QFETCH(QString, transcript);
        // Recognition is off, so the results fed in below are the only ones.
        record(tone(0.1), false);
        QSignalSpy lines(recorder.get(), &AudioRecordBL::translatedText);
        for (int i = 0; i < sentences.size(); ++i) {
            recorder->asrModule_result(result(sentences[i], marks[i]));
            QTRY_COMPARE(s.translations().size(), i + 1);
            // Longer than the fake service's 50 ms delay, so each reply is handled before the next
            // sentence is sent.
            QTest::qWait(120);
        }
        QStringList heard;
        for (const QList<QVariant>& line : lines)
            heard << line.first().toString();
        QCOMPARE(heard, shown);
        QCOMPARE(recorder->translationTranscript(), transcript);
        recorder->stop({});
    }

    // Mended: without a user the microphone and the engine stop all the
    // same; only the upload and the submission are left out.
    void offWithoutLogin()
    {
        QSignalSpy finished(recorder.get(), &AudioRecordBL::SaveRecord_Finish);
        microphone->padWithSilence = true;
        record(tone(1.5), true);
        // The connection must be there before the stop, or there would be no stream whose end
        // could be checked.
        QTRY_VERIFY(s.speech.connectionCount() == 1);
        LoginBL::instance()->logout();
        recorder->stop({});
        QCOMPARE(toastText(), QStringLiteral("用户未登录或者登录状态不对!"));
        QVERIFY(s.f->logged("用户未登录或者登录状态不对, 记录不上传"));
        QCOMPARE(microphone->stops, 1);
        const qint64 size = QFileInfo(cachePath()).size();
        // A microphone still running would add about forty blocks of silence in this time.
        QTest::qWait(200);
        QCOMPARE(QFileInfo(cachePath()).size(), size);
        QTRY_VERIFY(endedStream(s.speech.connection(0)));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toInt(), 1);
        QCOMPARE(filesIn(s.recordFolder, "*.wav").size(), 1);
        QTest::qWait(100);
        QCOMPARE(s.puts().size(), 0);
        QCOMPARE(s.requestsTo(kSubmitV1).size(), 0);
    }

    // Mended: a stop after the recording was saved (each device removal
    // asks again) submits nothing; done hears that nothing runs.
    void secondStopSubmitsNothing()
    {
        record(tone(1.2), false);
        recorder->stop({});
        QTRY_COMPARE(s.requestsTo(kSubmitV1).size(), 1);
        QVERIFY(!recorder->isRecording());
        QSignalSpy finished(recorder.get(), &AudioRecordBL::SaveRecord_Finish);
        recorder->stop({});
        QStringList heard;
        // Given a callback, the message goes to it before stop() returns.
        recorder->stop([&heard](QString message) { heard << message; });
        QCOMPARE(heard, QStringList{QStringLiteral("字幕在软件打开前已经开始, 请再次点击开始字幕")});
        QTest::qWait(300);
        QCOMPARE(s.requestsTo(kSubmitV1).size(), 1);
        QCOMPARE(s.puts().size(), 1);
        QCOMPARE(filesIn(s.recordFolder, "*.wav").size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(microphone->stops, 1);
    }

    // With done: no login test, no progress signals; done hears the outcome.
    void stopWithDone_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<int>("code");
        QTest::newRow("stored") << QByteArray(R"({"resp_code":"0","datas":{"id":"r-1"}})")
                                << QStringLiteral("提交成功!") << 0;
        QTest::newRow("refused") << QByteArray(R"({"resp_code":"5","resp_msg":"no","datas":{}})")
                                 << QStringLiteral("录音记录保存失败") << -1;
    }
    void stopWithDone()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, heard);
        QFETCH(int, code);
        s.backend.setReply(kSubmitV1, HttpScriptedReply::json(reply));
        record(tone(1.1), false);
        // Logged out on purpose: the submission is still expected, because this way of stopping
        // skips the login test.
        LoginBL::instance()->logout();
        QSignalSpy stopped(recorder.get(), &AudioRecordBL::stopRecord);
        QSignalSpy doing(recorder.get(), &AudioRecordBL::SaveRecord_Doing);
        QSignalSpy finished(recorder.get(), &AudioRecordBL::SaveRecord_Finish);
        QStringList messages;
        recorder->stop([&messages](QString message) { messages << message; });
        QTRY_COMPARE(messages, QStringList{heard});
        QCOMPARE(stopped.size(), 0);
        QCOMPARE(doing.size(), 0);
        // A stored record still emits SaveRecord_Finish; a refused one reaches the callback alone.
        QCOMPARE(finished.size(), code == 0 ? 1 : 0);
        QCOMPARE(s.requestsTo(kSubmitV1).size(), 1);
        QCOMPARE(s.f->logged(QStringLiteral("录音记录上传服务器端失败")), code != 0);
    }

    // A failed upload still submits the record, with an empty link.
    void failedUploadStillSubmits()
    {
        s.storage.setDefaultReply(HttpScriptedReply::text("denied", 403));
        record(tone(1.1), false);
        recorder->stop({});
        QTRY_COMPARE(s.requestsTo(kSubmitV1).size(), 1);
        QCOMPARE(QJsonDocument::fromJson(s.requestsTo(kSubmitV1).first().body).object().value("attr1").toString(),
                 QString());
        QVERIFY(s.f->logged(QStringLiteral("上传云端失败。")));
    }

    // A recorder that was never attached or started has no record, so stop() must leave no file
    // and send no request.
    void stopBeforeAnyStart()
    {
        AudioRecordBL fresh;
        fresh.setContext(s.f->device.get());
        fresh.stop({});
        QCOMPARE(toastText(), QStringLiteral("字幕在软件打开前已经开始, 请再次点击开始字幕"));
        QVERIFY(s.f->logged("记录无效： record为空"));
        QTest::qWait(100);
        QCOMPARE(filesIn(s.recordFolder, "*").size(), 0);
        QCOMPARE(s.backend.requestCount(), 0);
    }

    // A context without a microphone makes start() give up before it creates a record or emits
    // startRecord.
    void startWithoutMicrophone()
    {
        AudioRecordBL lonely;
        DeviceContext empty;
        lonely.setContext(&empty);
        QSignalSpy started(&lonely, &AudioRecordBL::startRecord);
        lonely.start("temp", true, true, true);
        QCOMPARE(toastText(), QStringLiteral("没有设备或者设备没有准备好!"));
        QCOMPARE(started.size(), 0);
        QVERIFY(!lonely.record());
        QVERIFY(!lonely.isRecording());
    }

    // attach takes effect once until detach; detached, blocks go nowhere.
    void attachOnce()
    {
        QSignalSpy levels(recorder.get(), &AudioRecordBL::recording);
        recorder->attach();
        QCOMPARE(microphone->inits, 1);
        // One block by direct call and one by signal make two levels. Had the second attach()
        // connected again, the signal would count twice and give three.
        recorder->audioSource_handleData("\0\0", 2);
        emit microphone->handleData("\0\0", 2);
        QCOMPARE(levels.size(), 2);
        recorder->detach();
        emit microphone->handleData("\0\0", 2);
        QCOMPARE(levels.size(), 2);
        recorder->attach();
        // Attaching after a detach prepares the microphone afresh, with a new AudioFile.
        QCOMPARE(microphone->inits, 2);
        emit microphone->handleData("\0\0", 2);
        QCOMPARE(levels.size(), 3);
    }
};

CORVANE_TEST_GUI_MAIN(TestAudioRecordBL)
#include "tst_audiorecordbl.moc"
