/*
 * Exercises the meeting assistant from one side's transcript up to a whole meeting, with loopback
 * servers for speech, translation, storage and the backend. The smaller tests build recognition
 * messages by hand and pass them straight to the chats, or PCM straight to the mixer. The larger
 * ones start a meeting through invokeFunction: scripted playback goes to the speech server, its
 * answers become transcript entries, and stopping leads to a transcript, a WAV, an upload and a
 * submitted record. One fixture, one settings object and the servers are shared by the tests and
 * reset before each row. Settings, speech script and playback have to be in place before a meeting
 * starts, and later results are polled with timeouts.
 */
#include "AsrTestUtil.h"
#include "CloudFixture.h"
#include "RecordingFixture.h"
#include "TestMain.h"

#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/meeting/ChatImp.h"
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"
#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/WorkMessage.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "systems/fake/FakeLoopbackCapture.h"
#include "util/AppHelper.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <memory>

using namespace CloudTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

// Only has to be present in the engine entry: baiduService reads the q parameter alone and never
// checks a signature made with this value.
const char kBaiduSecret[] = "baidu-secret";

// Wraps a recognition result as the message type the chats act on. The payload is the caller's own
// address, so the result has to stay alive while the message is handled; the tests keep it in a
// local variable for that reason.
QSharedPointer<WorkMessage> asrMessage(DeviceContext* context, AsrResult* result)
{
    auto message = QSharedPointer<WorkMessage>::create(context);
    message->type = NodeType_Asr;
    message->payload = result;
    return message;
}

// The text argument drives the live line and finishText the stored sentence. An entry needs both a
// non-empty finishText and correct set to true, as the rows of chatHandler show.
AsrResult result(const QString& text, const QString& finishText, bool correct)
{
    AsrResult r;
    r.text = text;
    r.finishText = finishText;
    r.isCorrectFinish = correct;
    return r;
}

// 16 kHz mono s16le of one steady sample value.
QByteArray steady(double seconds, qint16 value)
{
    // The sample count is cut to a whole number before it is doubled, so the byte count is always
    // even: 0.25 s gives 4000 samples and 8000 bytes. Zero seconds gives an empty array. Leaving
    // the bytes uninitialized is fine because the loop below writes each sample.
    QByteArray pcm(int(seconds * 16000) * 2, Qt::Uninitialized);
    for (int i = 0; i < pcm.size() / 2; ++i)
        std::memcpy(pcm.data() + 2 * i, &value, 2);
    return pcm;
}

// The index counts 16-bit samples, not bytes or frames. In interleaved stereo, frame i has its
// left sample at 2 * i and its right one at 2 * i + 1. Nothing checks the range, so the caller
// must stay inside the data.
qint16 sampleAt(const QByteArray& bytes, int index)
{
    qint16 value;
    std::memcpy(&value, bytes.constData() + 2 * index, 2);
    return value;
}

// Baidu's translation: "译:" and the text, or the service's error for "坏".
HttpScriptedReply baiduService(const HttpRecordedRequest& request)
{
    // Full decoding turns the percent-encoded query back into text; without it neither the search
    // for the failing character nor the echoed sentence would work.
    const QString q = request.query.queryItemValue("q", QUrl::FullyDecoded);
    if (q.contains(QStringLiteral("坏")))
        return HttpScriptedReply::json(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
    const QJsonObject reply{{"from", "zh"},
                            {"to", "jp"},
                            {"trans_result", QJsonArray{QJsonObject{{"src", q}, {"dst", QStringLiteral("译:") + q}}}}};
    HttpScriptedReply answer = HttpScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // The delay holds successful answers back long enough for a test to send a second sentence, or
    // start the next meeting, before the first answer arrives. The error reply above gets no delay
    // from here.
    answer.delayMs = 200;
    return answer;
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test row, and cleanupTestCase
// at the end. A failed check returns from the test function at once, so whatever must be undone in
// any case belongs in init or cleanup and not in a test's last lines.
class TestMeeting : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    // The device context holds a pointer to this member, so a test changes what the device sees
    // just by assigning a field here. The object has to keep its address for the whole run.
    BaseSetting settings;
    // Receives the finished meeting records; submits() picks them out of its requests.
    LoopbackHttpServer backend;
    LoopbackHttpServer baidu;
    // Receives the uploaded WAV, because Oss/UploadBase points here.
    LoopbackHttpServer storage;
    LoopbackWebSocketServer speech;
    // The AIUI language of the speech service above.
    QString aiuiLanguage;
    // The default record path, where the tests look for WAV and JSON files. init deletes it before
    // each row, so a file count covers one row only.
    QString recordFolder;

    // One finished sentence, "大家", on the first audio of each connection;
    // the end marker closes it.
    void answerOnce()
    {
        // The tests expect exactly one transcript entry from these three messages: 大 is replaced
        // by 大家, and the 好 that follows yields no entry of its own. Changing the messages means
        // changing the texts checked in wholeMeeting and meetingOfItsOwnDevice.
        speech.setScript(RecordingTest::aiuiScript({AsrTest::aiuiMessage("apd", "大"),
                                                    AsrTest::aiuiMessage("rpl", "大家"),
                                                    AsrTest::aiuiMessage("apd", "好")}));
    }
    // The meeting records the backend was given.
    QList<HttpRecordedRequest> submits() const
    {
        // Filters by the end of the path, so other requests to the backend do not count as
        // records. The requests keep their order, which makes last() the newest submission.
        QList<HttpRecordedRequest> found;
        for (const HttpRecordedRequest& request : backend.requests())
            if (request.path.endsWith("irecordShare/editiorSaveRecord"))
                found << request;
        return found;
    }
    // A second and a half of a 440 Hz tone from the scripted playback.
    static std::shared_ptr<FakeLoopbackCapture::Script> playTone()
    {
        // The script is shared between the caller and the factory below. That keeps it alive for a
        // capture created later and lets a test change it while the capture is running, as the
        // held-up row does.
        auto script = std::make_shared<FakeLoopbackCapture::Script>();
        QList<FakeLoopbackCapture::Script::Packet> packets;
        for (int i = 0; i < 150; ++i) {
            FakeLoopbackCapture::Script::Packet packet;
            // One packet is 480 frames of two 4-byte floats, 3840 bytes or 10 ms at 48 kHz. The
            // 150 packets make 72000 frames, which is 1.5 s.
            packet.data = QByteArray(480 * 8, '\0');
            auto* samples = reinterpret_cast<float*>(packet.data.data());
            // The loop runs over 960 interleaved floats, and s / 2 gives both channels of a frame
            // the same value. Adding i * 480 carries the phase on from packet to packet: packet 1
            // starts at frame 480, so the tone has no jump at the seams.
            for (int s = 0; s < 960; ++s)
                samples[s] = float(0.3 * std::sin(2 * M_PI * 440 * (i * 480 + s / 2) / 48000.0));
            packets << packet;
        }
        script->batches << packets;
        setLoopbackCaptureFactory([script] { return new FakeLoopbackCapture(script); });
        return script;
    }

private slots:
    void initTestCase()
    {
        // Qt has to know the type by its meta-type to copy it as an argument of a queued signal,
        // such as one that crosses threads.
        qRegisterMetaType<AsrResult>();
        installLogCollector();
        // The servers must be listening before their addresses are read, since the settings and
        // engine entries below store those addresses.
        QVERIFY(backend.listen());
        QVERIFY(baidu.listen());
        QVERIFY(storage.listen());
        f = std::make_unique<Fixture>();
        f->device->settings = &settings;
        Configurations::instance().appServer = backend.hostAndPort();
        recordFolder = f->appDir.filePath("/record");
        Configurations::instance().defaultRecordPath = recordFolder;
        // The upload goes to the loopback storage server, while the public base only serves as a
        // prefix: wholeMeeting expects it in front of the file name in attr1. The access secret is
        // written in enciphered form, unlike the other values.
        f->writeSettings({{"Oss/Bucket", "meetings"},
                          {"Oss/Endpoint", "oss-cn-test.example.com"},
                          {"Oss/AccessKeyId", "key-id"},
                          {"Oss/AccessKeySecret", encipher("storage-secret")},
                          {"Oss/UploadBase", storage.baseUrl()},
                          {"Oss/PublicBaseUrl", "https://public.example/meetings"}});

        Engines::instance()->addEngine("百度翻译", "baidu-app", baidu.url("/api/trans/vip/translate"), "1435660288",
                                       kBaiduSecret, Engines::BAIDU_TRANS, Engines::TRANS);
        // The last argument names the engine added above by its id and type, so the two calls have
        // to be changed together.
        Languages::instance()->addLanguageSetting("日语", "TRANS", 1, "baidu-app,BAIDU_TRANS");
        // Confirms that the target code jp leads to a translation entry. The translation tests use
        // that code, and without the entry they would run into timeouts instead of failing here.
        QVERIFY(Languages::instance()->settingByParam(Engines::TRANS, "jp"));

        QVERIFY(speech.listen());
        EngineConfig* engine = Engines::instance()->addEngine("AIUI meeting", "meeting-app", speech.url("/v2/aiui"),
                                                              "meeting-key", "", Engines::AIUI, Engines::ASR);
        const QString speechUrl = speech.url("/v2/aiui");
        // All the addresses lead to the same loopback server, so it does not matter which of them
        // a connection uses.
        engine->urls = {speechUrl, speechUrl, speechUrl};
        Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "meeting-app,AIUI");
        Languages::LanguageParam* param =
            Languages::instance()->paramByKey(Languages::languageKey(Engines::AIUI, "中文简体,XF普通话"));
        // The lookup has to succeed before the pointer is used. The string taken from it is what
        // the meeting tests put into asr_languageAndAccent to get a side started.
        QVERIFY(param);
        aiuiLanguage = param->fullParam();
    }
    void cleanupTestCase()
    {
        // Members are destroyed in reverse order, so settings would be gone before the fixture.
        // Detaching the pointer and releasing the fixture here keeps the device from outliving the
        // settings it points to.
        f->device->settings = nullptr;
        f.reset();
    }
    void init()
    {
        // meetingOfItsOwnDevice points this at a local object and puts it back in its last line,
        // which a failed check would skip. Setting it here keeps the next test from using an
        // object that no longer exists.
        currentDevice = f->device.get();
        // Assigns defaults by value, so the device's pointer stays valid while the previous test's
        // languages and switches disappear.
        settings = BaseSetting();
        // Clears the recorded requests, because the tests compare exact request counts. The
        // replies are set again afterwards; the translation handler in particular may still be the
        // failing one from wholeMeeting.
        for (LoopbackHttpServer* server : {&backend, &baidu, &storage})
            server->clear();
        backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0","datas":{"id":"r1"}})"));
        baidu.setHandler("/api/trans/vip/translate", baiduService);
        storage.setDefaultReply(HttpScriptedReply::json("", 200));
        QDir(recordFolder).removeRecursively();
        f->clearLog();
    }
    // Runs after a failed test too, so a scripted playback never carries over into the next row.
    void cleanup() { setLoopbackCaptureFactory({}); }

    // Live text moves with every result; finished sentences become records.
    void chatHandler_data()
    {
        QTest::addColumn<AsrResult>("heard");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("recorded");
        // The live column shows the leading comma gone from partial text as well: ，你好 appears as
        // 你好. With no finished sentence the recorded column stays empty, which the test reads as
        // no entry expected.
        QTest::newRow("a partial result only moves the line") << result("，你好", "", false) << "你好" << "";
        QTest::newRow("a finished sentence loses its leading comma")
            << result("，今天", "，今天开会", true) << "今天" << "今天开会";
        QTest::newRow("an empty finish only moves the line") << result("下午", "", true) << "下午" << "";
    }
    void chatHandler()
    {
        QFETCH(AsrResult, heard);
        QFETCH(QString, live);
        QFETCH(QString, recorded);
        // With translation switched off, any request to the translation server or any translated
        // text further down is an error.
        settings.double_subtitle_ui_trans_disable = true;
        ChatImp chat("Me");
        chat.setContext(f->device.get());
        QSignalSpy texts(&chat, &ChatImp::text);
        QSignalSpy translated(&chat, &ChatImp::translatedText);
        QVERIFY(chat.startHandle());
        QVERIFY(chat.isActive());
        // The null return means the chat hands no message on to a following step. The text signal
        // has already been sent when the call returns, so the next check needs no waiting.
        QVERIFY(chat.messageHandle(asrMessage(f->device.get(), &heard)).isNull());
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().first().toString(), live);
        const QVector<ChatInfo> chats = chat.chatInfos();
        QCOMPARE(chats.size(), recorded.isEmpty() ? 0 : 1);
        if (!recorded.isEmpty()) {
            QCOMPARE(chats.first().role, QString("Me"));
            QCOMPARE(chats.first().text, recorded);
            QVERIFY(chats.first().tran.isEmpty());
            QCOMPARE(chats.first().time.size(), 14);
        }
        // Gives the event loop time to bring out a translation that should not have been started;
        // checking at once could miss it.
        QTest::qWait(50);
        QVERIFY(translated.isEmpty());
        QCOMPARE(baidu.requestCount(), 0);

        // Stopped: the transcript stays for the end step; a late result logs
        // the whole text, leading marks and all.
        QVERIFY(chat.stopHandle());
        QCOMPARE(chat.chatInfos().size(), chats.size());
        // Emptied so that the text found below can only come from the late result. The log line
        // joins the finished texts unstripped: for the second row it must read ，今天开会，散会, although
        // the stored entry has lost its comma.
        f->clearLog();
        AsrResult late = result("", "，散会", true);
        chat.messageHandle(asrMessage(f->device.get(), &late));
        QVERIFY(f->logged(QStringLiteral("ChatImp::messageHandle m_strChatText = ") + heard.finishText + "，散会"));
        // Another message type is no result.
        auto other = QSharedPointer<WorkMessage>::create(f->device.get());
        other->type = NodeType_Device;
        QVERIFY(chat.messageHandle(other).isNull());
        // One signal came from the first result and one from the late result, even though its live
        // text is empty. The message of the other type adds none.
        QCOMPARE(texts.size(), 2);
        // The next start empties the transcript.
        QVERIFY(chat.startHandle());
        QVERIFY(chat.chatInfos().isEmpty());
    }

    // Each sentence is kept at once and each translation fills in its own
    // entry, also when both were sent before the first answer came. A failed
    // translation (the service's error) and one that never comes leave the
    // sentence with an empty translation and nothing in the translated row.
    void translatedSentences()
    {
        settings.translation_fromLanguage = "auto";
        settings.translation_toLanguage = "jp";
        ChatImp chat("Others");
        chat.setContext(f->device.get());
        QSignalSpy translated(&chat, &ChatImp::translatedText);
        // Starting empties the transcript, so it comes before the first sentence and is called
        // again below to stand for the next meeting.
        chat.startHandle();
        AsrResult first = result("", "第一句", true);
        AsrResult second = result("", "第二句", true);
        AsrResult broken = result("", "坏句", true);
        chat.messageHandle(asrMessage(f->device.get(), &first));
        chat.messageHandle(asrMessage(f->device.get(), &second));
        // Checked before any answer is due, as the service waits 200 ms. The entries must
        // therefore exist without their translations.
        QCOMPARE(chat.chatInfos().size(), 2);
        QCOMPARE(chat.chatInfos().at(1).text, QString("第二句"));
        QVERIFY(chat.chatInfos().at(1).tran.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(translated.size(), 2, 10000);
        QCOMPARE(chat.chatInfos().at(0).tran, QString("译:第一句"));
        QCOMPARE(chat.chatInfos().at(1).tran, QString("译:第二句"));

        chat.messageHandle(asrMessage(f->device.get(), &broken));
        QCOMPARE(chat.chatInfos().size(), 3);
        QTRY_VERIFY(f->logged("获取翻译出错: 54001 Invalid Sign"));
        // The log line shows that the error was handled; the extra wait gives a wrongly sent
        // translatedText time to arrive before the count is compared.
        QTest::qWait(100);
        const ChatInfo failed = chat.chatInfos().last();
        QCOMPARE(failed.text, QString("坏句"));
        QVERIFY2(failed.tran.isEmpty(), qPrintable(failed.tran));
        QCOMPARE(translated.size(), 2);

        // No language entry for the target: no answer ever comes.
        settings.translation_toLanguage = "no-such-language";
        AsrResult unanswered = result("", "无人翻译", true);
        chat.messageHandle(asrMessage(f->device.get(), &unanswered));
        QCOMPARE(chat.chatInfos().size(), 4);
        QCOMPARE(chat.chatInfos().last().text, QString("无人翻译"));
        QVERIFY(chat.chatInfos().last().tran.isEmpty());

        // A translation of an earlier meeting does not reach the next one.
        settings.translation_toLanguage = "jp";
        // The sentence is sent and the next meeting started within the 200 ms the service takes.
        // The answer thus comes back to an empty transcript and has to be dropped, adding neither
        // an entry nor a signal. The 600 ms wait covers the delay with room to spare.
        chat.messageHandle(asrMessage(f->device.get(), &first));
        chat.startHandle();
        QTest::qWait(600);
        QVERIFY(chat.chatInfos().isEmpty());
        QCOMPARE(translated.size(), 2);
    }

    // Both sides in one channel each; the side that ran out is heard on both.
    void mixToWav_data()
    {
        QTest::addColumn<double>("micSeconds");
        QTest::addColumn<double>("loopSeconds");
        QTest::addColumn<bool>("made");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("warning");
        // The expected duration is that of the longer side in whole seconds. Half a second
        // therefore counts as 0 and makes the call return false, with a different warning from the
        // case with no audio at all.
        QTest::newRow("microphone 3 s, playback 5 s") << 3.0 << 5.0 << true << 5 << "";
        QTest::newRow("playback ends first") << 2.0 << 1.0 << true << 2 << "";
        QTest::newRow("half a second") << 0.5 << 0.25 << false << 0 << "录音时长为0, 不再上传录音记录!";
        QTest::newRow("nothing heard") << 0.0 << 0.0 << false << 0 << "生成wav文件失败";
    }
    void mixToWav()
    {
        QFETCH(double, micSeconds);
        QFETCH(double, loopSeconds);
        QFETCH(bool, made);
        QFETCH(int, duration);
        QFETCH(QString, warning);
        // The capture has nothing to deliver; the audio under test goes into mixToWav as
        // arguments.
        setLoopbackCaptureFactory([] { return new FakeLoopbackCapture(std::make_shared<FakeLoopbackCapture::Script>()); });
        SpeakerFuncImpl meeting({}, {});
        // The two sides get different values and signs, so swapped channels or summed samples
        // would show in the comparison.
        const QByteArray mic = steady(micSeconds, 1000);
        const QByteArray loop = steady(loopSeconds, -2000);
        QString wavPath;
        QCOMPARE(meeting.mixToWav(mic, loop, wavPath), made);
        // Rows that make no file end here: duration, path and contents are checked only after a
        // successful mix.
        if (!warning.isEmpty()) {
            QVERIFY(f->logged(warning));
            return;
        }
        QCOMPARE(meeting.duration, duration);
        const QString mac = AppHelper::macAddress().remove(':');
        QVERIFY2(QFileInfo(wavPath).fileName().startsWith(mac + "_"), qPrintable(wavPath));
        QVERIFY(wavPath.startsWith(recordFolder + "/" + QDate::currentDate().toString("yyyy-MM") + "/"));
        const QByteArray wav = TestSupport::readFile(wavPath);
        // Each input sample becomes one stereo frame and the longer side sets the length. For 3 s
        // and 5 s that is 80000 frames, so the file has 44 + 320000 bytes.
        const int frames = std::max(mic.size(), loop.size()) / 2;
        QCOMPARE(wav.size(), 44 + frames * 4);
        // Bytes 22 and 23 of a WAV header hold the channel count in little-endian order, here 2.
        QCOMPARE(wav.mid(22, 2), QByteArray("\x02\x00", 2));
        const QByteArray data = wav.mid(44);
        const int micCount = mic.size() / 2;
        const int loopCount = loop.size() / 2;
        // Looks at the first frame, the last one with both sides, the first with one side left,
        // and the last of all. For 3 s and 5 s these are 0, 47999, 48000 and 79999. A row that
        // makes a file needs sides of different lengths, otherwise the third index lies behind the
        // last frame.
        for (int i : {0, std::min(micCount, loopCount) - 1, std::min(micCount, loopCount), frames - 1}) {
            const qint16 left = sampleAt(data, 2 * i);
            const qint16 right = sampleAt(data, 2 * i + 1);
            if (i < micCount && i < loopCount) {
                QCOMPARE(left, qint16(1000));
                QCOMPARE(right, qint16(-2000));
            } else {
                QCOMPARE(left, right);
                QCOMPARE(left, i < micCount ? qint16(1000) : qint16(-2000));
            }
        }
        // The raw stereo dump stays beside the other dumps.
        const QString raw = AppHelper::appDir() + "/record/rawdata/" + QFileInfo(wavPath).completeBaseName().section('_', 1) + ".pcm";
        QCOMPARE(TestSupport::readFile(raw), data);
    }

    // The transcript of both sides is in time order, whatever list it came from.
    void transcriptInTimeOrder()
    {
        settings.double_subtitle_ui_trans_disable = true;
        setLoopbackCaptureFactory([] { return new FakeLoopbackCapture(std::make_shared<FakeLoopbackCapture::Script>()); });
        SpeakerFuncImpl meeting({}, {});
        meeting.setContext(f->device.get());
        // The chats are started directly, without the meeting's own start, so no audio or speech
        // connection is involved and the entries are exactly the two sent below.
        meeting.meChat()->startHandle();
        meeting.othersChat()->startHandle();
        AsrResult mine = result("", "我先说", true);
        AsrResult theirs = result("", "他后说", true);
        meeting.meChat()->messageHandle(asrMessage(f->device.get(), &mine));
        // More than a second lies between the two sentences, so their times differ even when only
        // whole seconds are stored.
        QTest::qWait(1100);
        meeting.othersChat()->messageHandle(asrMessage(f->device.get(), &theirs));
        QString json;
        QVERIFY(meeting.writeTranscript(json));
        const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(0).toObject().value("role").toString(), QString("Me"));
        QCOMPARE(array.at(1).toObject().value("text").toString(), QString("他后说"));
        // Compares raw text to fix the key order role, text, time, which parsed JSON would not
        // reveal. It stops before the time value because that depends on the clock.
        const QString opening = QStringLiteral("[{\"role\":\"Me\",\"text\":\"我先说\",\"time\":\"");
        QVERIFY(json.startsWith(opening));
        const QStringList files = RecordingTest::filesIn(recordFolder, "*.json");
        QCOMPARE(files.size(), 1);
        // The file holds the returned string plus one line feed; wholeMeeting trims the file for
        // the same reason.
        QCOMPARE(TestSupport::readFile(files.first()), json.toUtf8() + "\n");
    }

    // Without a language entry neither side starts, each says so, and the
    // stop request then does nothing at all.
    void noLanguageNoMeeting()
    {
        settings.asr_languageAndAccent = "no-such-language";
        setLoopbackCaptureFactory([] { return new FakeLoopbackCapture(std::make_shared<FakeLoopbackCapture::Script>()); });
        SpeakerFuncImpl meeting({}, {});
        meeting.setContext(f->device.get());
        meeting.invokeFunction(ActionType_Chat, FunctionFlag_On, QString());
        // The action type is recorded on the device even though the start fails.
        QCOMPARE(f->device->actionType, int(ActionType_Chat));
        // The language message is expected once for the whole start, the engine message once for
        // each side. The spelling has to match the logged text.
        QCOMPARE(countLines(f->log(), "No Lanuage is Found, Please check setting config!"), 1);
        QCOMPARE(countLines(f->log(), "Failed to create ASR engine. Please check the setting."), 2);
        QVERIFY(meeting.speakerRoot()->runState() != WorkNode::Started);
        QVERIFY(!meeting.subtitleWindow()->isVisible());

        meeting.invokeFunction(ActionType_Chat, FunctionFlag_Off, QString());
        // Leaves time for an end step started by mistake to write files or send a record; without
        // the wait the two checks below would pass too early.
        QTest::qWait(1500);
        QVERIFY(RecordingTest::filesIn(recordFolder, "*").isEmpty());
        QCOMPARE(backend.requestCount(), 0);
    }

    // A whole meeting: the playback is heard and shown in row 1, the end
    // step writes transcript and WAV, uploads the WAV and submits the record.
    // The playback's last half second, after its last whole block, is in the
    // WAV too. A translation that fails leaves the entry's tran empty and
    // nothing in the translated row.
    void wholeMeeting_data()
    {
        QTest::addColumn<bool>("translate");
        QTest::addColumn<bool>("heldUp");
        QTest::newRow("translation off") << false << false;
        QTest::newRow("the translation fails") << true << false;
        // The capture worker is still in a wait of its whole length when the
        // stop comes: its last block comes later than the fixed pauses.
        QTest::newRow("a held-up capture") << false << true;
    }
    void wholeMeeting()
    {
        QFETCH(bool, translate);
        QFETCH(bool, heldUp);
        settings.double_subtitle_ui_trans_disable = !translate;
        settings.translation_toLanguage = "jp";
        // Replaces the working service with one that always refuses, for this row only; init puts
        // baiduService back.
        if (translate)
            baidu.setHandler("/api/trans/vip/translate", [](const HttpRecordedRequest&) {
                return HttpScriptedReply::json(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
            });
        settings.asr_languageAndAccent = aiuiLanguage;
        answerOnce();
        const auto playback = playTone();

        // The objects are built in order of use: the work handler points to the adapter, the
        // callback takes the root, and the adapter gets the callback. Locals are destroyed in
        // reverse, so the meeting goes first and the adapter last, and none of them is left
        // holding a destroyed neighbour.
        RecordDeviceAdapter adapter(f->device.get());
        auto recordRoot = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                                      QSharedPointer<RecordWorkHandler>::create(&adapter));
        RecordCallbackAdapter recordCallback(recordRoot);
        recordCallback.setContext(f->device.get());
        adapter.setCallback(&recordCallback);
        adapter.setRecordDevice(RecordDeviceAdapter::RawDataType);

        SpeakerFuncImpl meeting(recordRoot, {});
        meeting.setContext(f->device.get());
        meeting.invokeFunction(ActionType_Chat, FunctionFlag_On | FunctionFlag_Subtitle, QString());
        QCOMPARE(meeting.speakerRoot()->runState(), int(WorkNode::Started));
        QCOMPARE(recordRoot->runState(), int(WorkNode::Started));
        QVERIFY(meeting.subtitleWindow()->isVisible());
        QVERIFY(f->logged("SpeakerFunc start!"));
        QVERIFY(f->logged("recordFunc start!"));

        // The first argument is the row, 0 for the own side and 1 for the others; the second
        // selects the translated line instead of the original one.
        QLabel* othersLine = meeting.subtitleWindow()->label(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(othersLine->text(), QStringLiteral("大家"), 10000);
        QVERIFY(meeting.subtitleWindow()->label(0, false)->text().isEmpty());
        // The live line can show the text before the sentence is finished, so the entry needs a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(meeting.othersChat()->chatInfos().size(), 1, 5000);
        if (translate) {
            QTRY_COMPARE(baidu.requestCount(), 1);
            QTRY_VERIFY(f->logged("获取翻译出错: 54001 Invalid Sign"));
            QTest::qWait(100);
            QCOMPARE(meeting.subtitleWindow()->label(1, true)->text(), QString());
        }
        // Closing the window leaves the meeting running; texts do not bring it back.
        meeting.subtitleWindow()->exitButton()->click();
        QVERIFY(!meeting.subtitleWindow()->isVisible());
        // Sends a text by hand, since the speech script has no more sentences that could try to
        // reopen the window.
        meeting.subtitle_showText("hidden");
        QVERIFY(!meeting.subtitleWindow()->isVisible());

        // The capture reads this flag from another thread, hence the mutex. The lock ends with the
        // block, before the stop request, so the worker is not kept waiting for it during the
        // stop.
        if (heldUp) {
            std::lock_guard<std::mutex> lock(playback->mutex);
            playback->held = true;
        }
        meeting.invokeFunction(ActionType_Chat, FunctionFlag_Off, QString());
        // The stop call returns before the end step is through. The submission is waited for
        // because it comes last, after the files and the upload checked below.
        QTRY_VERIFY_WITH_TIMEOUT(!submits().isEmpty(), 15000);
        const HttpRecordedRequest submitted = submits().last();
        // The transcript travels as a string inside the record, so it takes a second parse to
        // reach its entries.
        const QJsonObject record = QJsonDocument::fromJson(submitted.body).object();
        const QJsonArray transcript = QJsonDocument::fromJson(record.value("content").toString().toUtf8()).array();
        QCOMPARE(transcript.size(), 1);
        QCOMPARE(transcript.at(0).toObject().value("role").toString(), QString("Others"));
        QCOMPARE(transcript.at(0).toObject().value("text").toString(), QString("大家"));
        QCOMPARE(transcript.at(0).toObject().value("tran").toString(), QString());
        QCOMPARE(record.value("channalname").toString(), QString("1"));
        QCOMPARE(record.value("attr2").toString(), QString("9"));
        // The 72000 captured frames at 48 kHz become 24000 at 16 kHz. That is 1.5 s, submitted as
        // 1 whole second.
        QCOMPARE(record.value("duration").toString(), QString("1"));
        const QString name = record.value("filename").toString();
        QCOMPARE(record.value("filepath").toString(), name);
        QCOMPARE(record.value("attr1").toString(), QString("https://public.example/meetings/") + name);

        const QStringList wavs = RecordingTest::filesIn(recordFolder, "*.wav");
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(QFileInfo(wavs.first()).fileName(), name);
        // All 150 packets of the playback: 1.5 s of stereo frames.
        QCOMPARE(TestSupport::readFile(wavs.first()).size(), 44 + 24000 * 4);
        QCOMPARE(storage.requestCount(), 1);
        // The upload has to match the local file byte for byte, including the last half second.
        QCOMPARE(storage.lastRequest().body, TestSupport::readFile(wavs.first()));
        const QStringList transcripts = RecordingTest::filesIn(recordFolder, "*.json");
        QCOMPARE(transcripts.size(), 1);
        QCOMPARE(TestSupport::readFile(transcripts.first()).trimmed(), record.value("content").toString().toUtf8());
        QCOMPARE(meeting.speakerRoot()->runState(), int(WorkNode::Stopped));
        // Waits until the speech thread reports its end, before the objects of this test go out of
        // scope.
        QTRY_VERIFY(f->logged("QTread SpeakService will terminate."));
    }

    // Two devices, the second one current: the first device's meeting is
    // bound to the first device and recognises and translates in its
    // languages.
    void meetingOfItsOwnDevice()
    {
        settings.asr_languageAndAccent = aiuiLanguage;
        settings.translation_toLanguage = "jp";
        answerOnce();
        playTone();
        // Both languages are unusable here. A meeting that looked at the current device instead of
        // its own could neither start nor translate, so a mix-up cannot go unnoticed.
        BaseSetting otherSettings;
        otherSettings.asr_languageAndAccent = "no-such-language";
        otherSettings.translation_toLanguage = "no-such-language";
        DeviceContext other;
        other.settings = &otherSettings;
        currentDevice = &other;

        FunctionImpl functions(nullptr, f->device.get());
        SpeakerFuncImpl* meeting = functions.meetingAssistant();
        QCOMPARE(meeting->context(), f->device.get());
        functions.invokeFunction(ActionType_Chat, QuilletFunctionFlags(FunctionFlag_On), "Start");
        QCOMPARE(meeting->speakerRoot()->runState(), int(WorkNode::Started));
        QVERIFY(!f->logged("No Lanuage is Found"));
        QTRY_COMPARE_WITH_TIMEOUT(meeting->othersChat()->chatInfos().size(), 1, 10000);
        // The translation is filled into an entry that already exists, so it is waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(meeting->othersChat()->chatInfos().first().tran, QStringLiteral("译:大家"), 5000);
        QCOMPARE(baidu.lastRequest().query.queryItemValue("to"), QString("jp"));

        functions.invokeFunction(ActionType_Chat, QuilletFunctionFlags(FunctionFlag_Off), "Stop");
        // Both waits matter: the meeting stops running first and may still have its record to
        // submit. They also keep this record from turning up among the next test's requests.
        QTRY_VERIFY_WITH_TIMEOUT(!meeting->isRunning(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(submits().size(), 1, 10000);
        // Put back before the other context goes out of scope at the end of the function.
        currentDevice = f->device.get();
    }

    // The meeting and the voice flows of one device share its record root:
    // while one runs the other is refused with a warning and no statistics,
    // and the one that runs goes on undisturbed.
    void rootSharedWithTheMeeting_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("warning");
        // Only the common start of the message is compared; the rest of the logged line is left
        // open.
        const QString meetingRuns = "Failed to start function regarding to voice: the meeting assistant";
        QTest::newRow("voice typing during the meeting") << int(ActionType_Chat) << int(ActionType_VoiceTyping)
                                                         << meetingRuns;
        QTest::newRow("voice search during the meeting") << int(ActionType_Chat) << int(ActionType_VoiceSearch)
                                                         << meetingRuns;
        QTest::newRow("recognition recording during the meeting")
            << int(ActionType_Chat) << int(ActionType_AsrRecording) << meetingRuns;
        QTest::newRow("the meeting during voice typing") << int(ActionType_VoiceTyping) << int(ActionType_Chat)
                                                         << "Failed to start the meeting assistant: ";
    }
    void rootSharedWithTheMeeting()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, warning);
        settings.asr_languageAndAccent = aiuiLanguage;
        settings.double_subtitle_ui_trans_disable = true;
        answerOnce();
        playTone();
        FunctionImpl functions(nullptr, f->device.get());
        SpeakerFuncImpl* meeting = functions.meetingAssistant();
        const auto on = QuilletFunctionFlags(FunctionFlag_On);
        const auto off = QuilletFunctionFlags(FunctionFlag_Off);

        functions.invokeFunction(QuilletActionType(first), on, "Start");
        // The same root runs whichever of the two was started first, which is why the second one
        // has to be refused.
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Started));
        // The dispatcher's own speech node: none while only the meeting ran.
        const QSharedPointer<AsynWorkNode> speechNode = functions.speechNode();
        QCOMPARE(speechNode.isNull(), first == ActionType_Chat);
        // From here on the log holds only what the second start writes, so the warning must belong
        // to it.
        f->clearLog();
        functions.invokeFunction(QuilletActionType(second), on, "Start");
        QVERIFY2(f->logged(warning), qPrintable(f->log().join('\n')));
        // A refusal leaves the device's flags at off and no start time for the refused action, so
        // no usage can be counted for it.
        QCOMPARE(f->device->actionFlags, int(FunctionFlag_Off));
        QVERIFY(!functions.startTimes.contains(second));
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Started));
        QCOMPARE(functions.speechNode(), speechNode);
        // When voice typing came first, the meeting's root must still be in its initial state,
        // showing that the refusal came before any part of the meeting was started.
        QCOMPARE(meeting->speakerRoot()->runState(),
                 first == ActionType_Chat ? int(WorkNode::Started) : int(WorkNode::Created));
        // The refused function's release stops nothing of the one that runs.
        functions.invokeFunction(QuilletActionType(second), off, "Stop");
        // A wrongly accepted stop would take effect with a delay, so the state is read only after
        // a pause.
        QTest::qWait(700);
        QCOMPARE(functions.workFlow()->runState(), int(WorkNode::Started));

        functions.invokeFunction(QuilletActionType(first), off, "Stop");
        QTRY_COMPARE_WITH_TIMEOUT(functions.workFlow()->runState(), int(WorkNode::Stopped), 5000);
        // Waits for the delayed stop as well as the meeting, because both objects are destroyed
        // when the test returns.
        QTRY_VERIFY_WITH_TIMEOUT(!meeting->isRunning() && !functions.isStopPending(), 5000);
        // Only a meeting submits a record. Waiting for it keeps a late request out of the next
        // row, which starts with emptied servers.
        if (first == ActionType_Chat)
            QTRY_COMPARE_WITH_TIMEOUT(submits().size(), 1, 10000);
    }
};

// The include below pulls in moc's output for the class above. It is needed because a class with
// Q_OBJECT is declared in a .cpp file; without it the program would not link.
CORVANE_TEST_GUI_MAIN(TestMeeting)
#include "tst_meeting.moc"
