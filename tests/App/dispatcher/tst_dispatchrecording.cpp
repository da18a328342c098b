// The dispatcher's recording cases end to end: a sound server of the test's
// own whose null sink's monitor is the device microphone, the AIUI service,
// Baidu translation, object storage, the backend and the AI hosts on
// 127.0.0.1, the local recording table in SQLite, real windows under Xvfb.
#include "DispatcherFixture.h"
#include "PulseFixture.h"
#include "RecordingFixture.h"
#include "TestMain.h"

#include "device/pointer/PointerDevice.h"
#include "form/dialog/RecordVolumeDialog.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "form/floating/SubtitleWidget.h"
#include "logic/businessLogic/meeting/SpeakerFuncImpl.h"
#include "logic/businessLogic/record/AudioSpeaker.h"
#include "logic/businessLogic/record/HidAudioDevice.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/recording/AudioRecordBL.h"
#include "logic/businessLogic/recording/RecordImp.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/client/QxDbClient.h"
#include "util/AppHelper.h"

#include <QAudioInput>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlQuery>

#include <cstdlib>
#include <cstring>

using namespace RecordingTest;
using DispatcherTest::TypingWindow;

namespace {

QuilletFunctionFlags flags(int bits)
{
    return QuilletFunctionFlags(bits);
}

// "Absolute upper-left X/Y", "Width" and "Height" of xwininfo for a window.
QRect xGeometry(const QWidget* window)
{
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-id", QString::number(window->winId())});
    xwininfo.waitForFinished(10000);
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    auto value = [&](const QString& name) {
        const QRegularExpressionMatch m = QRegularExpression(name + ":\\s*(-?\\d+)").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

} // namespace

class TestDispatchRecording : public QObject
{
    Q_OBJECT

    TestSupport::PulseFixture pulse;
    QString toneFile;
    Services s;
    LoopbackHttpServer ai;
    LoopbackHttpServer chat;
    std::unique_ptr<DispatcherTest::Device> device;
    std::unique_ptr<TypingWindow> window;
    std::unique_ptr<FunctionImpl> functions;

    DeviceContext* context() const { return &device->context; }
    QString recordFolder() const { return s.recordFolder; }
    int rows() const
    {
        QSqlQuery query(QxDbClient::instance()->database());
        query.exec("SELECT COUNT(*) FROM t_record");
        return query.next() ? query.value(0).toInt() : -1;
    }
    // Plays the tone into the microphone; the event loop runs meanwhile.
    void speak()
    {
        QVERIFY(pulse.play(toneFile));
        QTest::qWait(3000);
    }
    // The recorder's cache file holds more than a second: a fresh sound
    // server may take its time before the monitor delivers.
    void speakIntoTheRecorder()
    {
        const QString cache = recordFolder() + "/temp/temp.pcm";
        for (int attempt = 0; attempt < 3 && QFileInfo(cache).size() <= 48000; ++attempt)
            speak();
        QVERIFY2(QFileInfo(cache).size() > 48000, qPrintable(QString::number(QFileInfo(cache).size())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(pulse.start(), qPrintable(pulse.error()));
        toneFile = pulse.makeTone("tone", 2.5, 440);
        QVERIFY(!toneFile.isEmpty());
        QVERIFY(ai.listen() && chat.listen());
        QVERIFY(s.setUp({{"Setting/AiSettingServer", ai.baseUrl()},
                         {"Setting/ChatCompletionServer", chat.baseUrl()},
                         {"Debug/EnableRawFileSave", true}}));
        qRegisterMetaType<DeviceContext*>("DeviceContext*");
        QVERIFY(QxDbClient::instance()->database().isOpen());
    }
    void cleanupTestCase()
    {
        s.f.reset();
        pulse.stop();
    }
    void init()
    {
        s.reset();
        // The microphone's cache folder, which the program makes at its start.
        QDir().mkpath(recordFolder() + "/temp");
        // Short buffers: the null sink's monitor drops much of long ones.
        Configurations::instance().bufferSize = 3200;
        ai.clear();
        chat.clear();
        ai.setReply("/aiSetting/getUrl", HttpScriptedReply::json(R"({"resp_code":"0","datas":{"appKey":"k"}})"));
        chat.setReply("/v1/chat/completions",
                      HttpScriptedReply::json(R"({"choices":[{"message":{"content":"summary"}}]})"));
        s.speech.setScript(aiuiScript({AsrTest::aiuiMessage("rpl", QStringLiteral("，大家")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("好")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("啊"), true)}));
        QSqlQuery(QxDbClient::instance()->database()).exec("DELETE FROM t_record");

        device = std::make_unique<DispatcherTest::Device>(QStringLiteral("SN-REC"), 12,
                                                          std::make_unique<PointerSetting>());
        DeviceContext* c = context();
        c->settings->asr_languageAndAccent = s.asrLanguage;
        auto* pointer = static_cast<PointerSetting*>(c->settings);
        pointer->subtitle_identifyLanguage = "zh";
        pointer->subtitle_transLanguage = "jp";
        pointer->translation_fromLanguage = "zh";
        pointer->translation_toLanguage = "jp";
        device->identification.rawdata = false;
        device->product.info.inputDevice = TestSupport::PulseFixture::MonitorName;
        c->logic = new PointerDevice(c);
        c->audioDevice = new HidAudioDevice(c);
        currentDevice = c;
        window = std::make_unique<TypingWindow>();
        functions = std::make_unique<FunctionImpl>(window.get(), c);
        if (Toast::instance()->dialog())
            Toast::instance()->dialog()->hide();
        s.f->clearLog();
    }
    void cleanup()
    {
        functions.reset();
        window.reset();
        delete context()->audioDevice;
        context()->audioDevice = nullptr;
        delete context()->logic;
        context()->logic = nullptr;
        currentDevice = s.f->device.get();
        device.reset();
    }

    // Recording with subtitles and the volume window: the windows come and
    // go, the WAV is written, uploaded once and recorded once.
    void recordingWithSubtitles()
    {
        const int on = FunctionFlag_On | FunctionFlag_Recognize | FunctionFlag_Translate | FunctionFlag_Subtitle |
                       FunctionFlag_VolumeWindow;
        functions->invokeFunction(ActionType_Recording, flags(on), "Start");
        QCOMPARE(toastText(), QStringLiteral("录音开始!"));
        SubtitleWidget* subtitle = functions->subtitleWindow();
        QVERIFY(subtitle->isVisible());
        QCOMPARE(subtitle->textLabel()->text(), QString());
        QCOMPARE(subtitle->translationLabel()->text(), QString());
        QCOMPARE(subtitle->geometry(),
                 SubtitleWidget::placement(AppHelper::screenAt()->availableGeometry(), subtitle->height()));
        RecordVolumeDialog* volume = functions->volumeWindow();
        QVERIFY(volume->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(volume));
        const QRect area = AppHelper::screenAt()->availableGeometry();
        const QRect placed = xGeometry(volume);
        QCOMPARE(placed.bottomRight(), area.bottomRight());
        QVERIFY(functions->recorder()->isRecording());

        speakIntoTheRecorder();
        // The recognised line without its leading comma, and its translation.
        QTRY_COMPARE_WITH_TIMEOUT(subtitle->translationLabel()->text(), QStringLiteral("T[，大家]T[好啊]"), 10000);
        QCOMPARE(subtitle->textLabel()->text(), QStringLiteral("大家"));

        functions->invokeFunction(ActionType_Recording, flags(FunctionFlag_Off), "Stop");
        QCOMPARE(toastText(), QStringLiteral("字幕结束!"));
        QVERIFY(!subtitle->isVisible());
        QCOMPARE(subtitle->textLabel()->text(), QString());
        QVERIFY(!volume->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(s.requestsTo(kSubmitV1).size(), 1, 10000);
        const QStringList wavs = filesIn(recordFolder(), "*.wav");
        QCOMPARE(wavs.size(), 1);
        QCOMPARE(soxi("-r", wavs.first()), QString("16000"));
        QCOMPARE(soxi("-c", wavs.first()), QString("1"));
        QCOMPARE(s.puts().size(), 1);
        QCOMPARE(s.puts().first().path, "/" + QFileInfo(wavs.first()).fileName());

        // Removing the device afterwards saves nothing again: the recorder is
        // not even asked.
        functions->stopAll();
        QTest::qWait(300);
        QVERIFY(!s.f->logged(QStringLiteral("不再重复保存")));
        QCOMPARE(s.puts().size(), 1);
        QCOMPARE(s.requestsTo(kSubmitV1).size(), 1);
    }

    // No stored user: the on request only shows the login toast (the
    // microphone is opened all the same). A stored user counts as signed in.
    // A recording that runs when the user goes still stops its microphone at
    // the off request, and nothing is sent.
    void withoutLogin()
    {
        LoginBL::instance()->logout();
        functions->invokeFunction(ActionType_Recording, flags(FunctionFlag_On | FunctionFlag_Subtitle), "Start");
        QCOMPARE(toastText(), QStringLiteral("录音 功能请先登录!"));
        QVERIFY(!functions->recorder()->isRecording());
        QVERIFY(!functions->subtitleWindow()->isVisible());
        auto* microphone = static_cast<HidAudioDevice*>(context()->audioDevice);
        QVERIFY(microphone->input());

        // The user file of an earlier run, which nothing has read yet, counts.
        TestSupport::writeFile(ILoginBL::userFilePath(), QByteArray(R"({"id":7,"name":"tester"})"));
        functions->invokeFunction(ActionType_Recording, flags(FunctionFlag_On), "Start");
        QVERIFY(functions->recorder()->isRecording());
        QCOMPARE(microphone->input()->state(), QAudio::ActiveState);
        speakIntoTheRecorder();
        LoginBL::instance()->logout();
        functions->invokeFunction(ActionType_Recording, flags(FunctionFlag_Off), "Stop");
        QCOMPARE(toastText(), QStringLiteral("录音 功能请先登录!"));
        QVERIFY(!functions->recorder()->isRecording());
        QCOMPARE(microphone->input()->state(), QAudio::StoppedState);
        QTest::qWait(300);
        QVERIFY(s.puts().isEmpty());
        QVERIFY(s.requestsTo(kSubmitV1).isEmpty());
    }

    // The device goes while a recording runs: it is saved once.
    void removedWhileRecording()
    {
        functions->invokeFunction(ActionType_Recording, flags(FunctionFlag_On | FunctionFlag_VolumeWindow), "Start");
        speakIntoTheRecorder();
        functions->stopAll();
        QVERIFY(!functions->recorder()->isRecording());
        QVERIFY(!functions->volumeWindow()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(s.requestsTo(kSubmitV1).size(), 1, 10000);
        QCOMPARE(s.puts().size(), 1);
        functions->stopAll();
        QTest::qWait(300);
        QCOMPARE(s.puts().size(), 1);
    }

    // The recognition recording with subtitles and the volume window: the
    // volume window stays for both stop delays, then the record is saved.
    void recognitionRecording()
    {
        const int on = FunctionFlag_On | FunctionFlag_Subtitle | FunctionFlag_VolumeWindow;
        functions->invokeFunction(ActionType_AsrRecording, flags(on), "Start");
        QCOMPARE(functions->workFlow()->runState(), WorkNode::Started);
        QVERIFY(functions->subtitleWindow()->isVisible());
        RecordVolumeDialog* volume = functions->volumeWindow();
        QVERIFY(volume->isVisible());
        QVERIFY(AppHelper::instance()->hasRawDataFile(AppHelper::RawDataPcm));
        QSignalSpy levels(functions->recordHandler().data(), &RecordImp::recordingVol);
        speak();
        QVERIFY(!levels.isEmpty());
        // Each finished sentence and its translation, queued from the engine's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!functions->subtitleWindow()->translationLabel()->text().isEmpty(), 10000);
        QVERIFY(!functions->subtitleWindow()->textLabel()->text().isEmpty());

        QElapsedTimer clock;
        clock.start();
        functions->invokeFunction(ActionType_AsrRecording, flags(FunctionFlag_Off), "Stop");
        QCOMPARE(toastText(), QStringLiteral("录音结束!"));
        QTRY_VERIFY_WITH_TIMEOUT(!volume->isVisible(), 5000);
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!functions->subtitleWindow()->isVisible());
        // Open until the recording is saved.
        QVERIFY(AppHelper::instance()->hasRawDataFile(AppHelper::RawDataPcm));

        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("提交成功!"), 15000);
        QCOMPARE(rows(), 1);
        QVERIFY(!AppHelper::instance()->hasRawDataFile(AppHelper::RawDataPcm));
        QVERIFY(!AppHelper::instance()->hasRawDataFile(AppHelper::RawDataSbc));
    }

    void selectionTranslation()
    {
        functions->invokeFunction(ActionType_SelectionTranslation, flags(FunctionFlag_On), "Start");
        QVERIFY(GetwordTranslateImpl::instance()->isRunningFor(context()));
        functions->invokeFunction(ActionType_SelectionTranslation, flags(0), QString());
        QVERIFY(!GetwordTranslateImpl::instance()->isRunning());
        functions->invokeFunction(ActionType_SelectionTranslation, flags(FunctionFlag_On), "Start");
        functions->invokeFunction(ActionType_SelectionTranslation, flags(FunctionFlag_Off), "Stop");
        QVERIFY(!GetwordTranslateImpl::instance()->isRunning());
    }

    // The meeting starts and stops through its controller, on the record
    // source the dispatcher selected.
    void meeting()
    {
        functions->invokeFunction(ActionType_Chat, flags(FunctionFlag_On), "Start");
        QCOMPARE(context()->actionMsg, QStringLiteral("Start Chat"));
        QCOMPARE(functions->recordDevice()->type(), int(RecordDeviceAdapter::AudioType));
        QCOMPARE(functions->workFlow()->runState(), WorkNode::Started);
        QCOMPARE(functions->meetingAssistant()->speakerRoot()->runState(), WorkNode::Started);
        functions->invokeFunction(ActionType_Chat, flags(FunctionFlag_Off), "Stop");
        QCOMPARE(context()->actionMsg, QStringLiteral("Stop Chat"));
        QCOMPARE(context()->actionFlags, int(FunctionFlag_Off));
        QTRY_VERIFY_WITH_TIMEOUT(functions->workFlow()->runState() == WorkNode::Stopped, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(functions->meetingAssistant()->speakerRoot()->runState() == WorkNode::Stopped, 5000);
    }

    // A meeting with a tone played into the sound server and the stop 0.3 s
    // after the tone ends: the other party's side of the WAV (the right
    // channel) holds the whole tone and everything captured after it up to
    // the stop, also what came after the last whole block of captured audio.
    // A voice-typing press meanwhile is refused and leaves the meeting as it
    // was.
    void meetingHearsThePlaybackToTheEnd()
    {
        // The user's side from the device's voice frames, of which none come:
        // the WAV holds the playback alone.
        device->identification.rawdata = true;
        functions->invokeFunction(ActionType_Chat, flags(FunctionFlag_On), "Start");
        QCOMPARE(functions->recordDevice()->type(), int(RecordDeviceAdapter::RawDataType));
        SpeakerFuncImpl* meeting = functions->meetingAssistant();
        QCOMPARE(meeting->speakerRoot()->runState(), WorkNode::Started);
        // The tone starts about half a second into a block of captured audio.
        QTRY_VERIFY_WITH_TIMEOUT(meeting->audioSpeaker()->buffer.size() >= 32000, 10000);
        QTest::qWait(400);
        functions->invokeFunction(ActionType_VoiceTyping, flags(FunctionFlag_On), "Start");
        QVERIFY(s.f->logged("Failed to start function regarding to voice: the meeting assistant"));
        QVERIFY(functions->speechNode().isNull());
        QVERIFY(pulse.play(toneFile, true));
        functions->invokeFunction(ActionType_VoiceTyping, flags(FunctionFlag_Off), "Stop");
        QTest::qWait(300);
        functions->invokeFunction(ActionType_Chat, flags(FunctionFlag_Off), "Stop");
        QTRY_COMPARE_WITH_TIMEOUT(s.requestsTo(kSubmitV2).size(), 1, 15000);
        QVERIFY(!functions->startTimes.contains(ActionType_VoiceTyping));

        const QStringList wavs = filesIn(recordFolder(), "*.wav");
        QCOMPARE(wavs.size(), 1);
        const QByteArray data = TestSupport::readFile(wavs.first()).mid(44);
        const int frames = data.size() / 4;
        int first = -1;
        int last = -1;
        for (int i = 0; i < frames; ++i) {
            qint16 right;
            memcpy(&right, data.constData() + 4 * i + 2, 2);
            if (std::abs(int(right)) > 3000) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        QVERIFY2(first >= 0, "the tone is not in the WAV");
        const double tone = (last - first) / 16000.0;
        const double after = (frames - 1 - last) / 16000.0;
        QVERIFY2(tone > 2.45, qPrintable(QString::number(tone)));
        // The 0.3 s before the stop request and the 0.5 s before the source stops.
        QVERIFY2(after > 0.6, qPrintable(QString::number(after)));
    }
};

CORVANE_TEST_GUI_MAIN(TestDispatchRecording)
#include "tst_dispatchrecording.moc"
