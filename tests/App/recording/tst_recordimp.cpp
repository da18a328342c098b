// The recognition recording: a flow of the test-file source, a speech node on
// an AIUI service of 127.0.0.1 and the record handler; then the WAV, its
// upload, the AI key and the summary from two more local servers, the
// backend's record and the row in the local SQLite table.

#include "RecordingFixture.h"
#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/QuilletAction.h"
#include "device/pointer/PointerDevice.h"
#include "form/dialog/TypingMicDialog.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/record/FileAudioInput.h"
#include "logic/businessLogic/record/FileDataRecordDevice.h"
#include "logic/businessLogic/record/RecordCallbackAdapter.h"
#include "logic/businessLogic/record/RecordDeviceAdapter.h"
#include "logic/businessLogic/record/RecordWorkHandler.h"
#include "logic/businessLogic/recording/RecordImp.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/client/QxDbClient.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

using namespace RecordingTest;

// Lets a scripted reply travel in a QVariant, which is how the data tables hand it from addColumn
// to QFETCH. The declaration has to stand at global scope, ahead of the first test that uses the
// type.
Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

namespace {

// Plays two parts: the AI settings server hands it out and the chat request must carry it, while
// the log checks search for the same text and must not find it.
const char kApiKey[] = "sk-test-7d1c0f-never-logged";
const char kSummary[] = "概要：大家好。要点：问候。";
// The chat request's body is compared byte for byte, so this text, full-width punctuation
// included, has to match what the handler sends before the recognised text.
const QString kPrompt = QStringLiteral(
    "以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转成的文字，直接分别生成概要和要点。");

// The message is given the caller's own pointer, not a copy made here. The callers keep the result
// on the stack, so it has to live until messageHandle returns.
QSharedPointer<WorkMessage> asrMessage(DeviceContext* context, AsrResult* result)
{
    auto message = QSharedPointer<WorkMessage>::create(context);
    message->type = NodeType_Asr;
    message->payload = result;
    return message;
}

// A whole sentence, marked by finishText and isCorrectFinish together. A result with text alone is
// a partial one: translationSwitch sends one and expects no text signal from it.
AsrResult finished(const QString& finishText)
{
    AsrResult r;
    r.text = finishText;
    r.finishText = finishText;
    r.isCorrectFinish = true;
    return r;
}

// The smallest answer with a summary in it: the content sits in choices[0].message.content.
// summaryFailures takes this path away piece by piece.
QByteArray chatReply(const QString& content)
{
    const QJsonObject choice{{"index", 0}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}};
    return QJsonDocument(QJsonObject{{"id", "cmpl-1"}, {"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// What the record handler's done callback heard.
struct Done
{
    QList<QPair<QString, QString>> calls;
    std::function<void(const QString&, const QString&)> callback()
    {
        // The lambda keeps the address of this Done, so the object must stay in place for as long
        // as a handler may still call recordDone.
        return [this](const QString& message, const QString& text) { calls.append({message, text}); };
    }
};

} // namespace

// The tests share one fixture, one device and two extra servers. init() puts replies, settings and
// the table back before each test and data row, so a test only states what differs for it; what it
// changes on disk or in the settings file it must undo itself.
class TestRecordImp : public QObject
{
    Q_OBJECT

    Services s;
    // The key and the summary come from separate servers, so their requests can be counted apart.
    LoopbackHttpServer ai;
    LoopbackHttpServer chat;
    PointerSetting pointer;
    // A setting that is not a PointerSetting, for the case where the translation switch must have
    // no effect.
    BaseSetting plain;

    QString logFile() const { return s.f->appDir.filePath("/logs/log.txt"); }
    QString rows() const
    {
        // Reads the table through the sqlite3 tool in its own process, so it sees what has reached
        // the file and not what the application's connection holds. Columns are parted by "|": a
        // row without a code starts with that sign, and an empty table gives an empty string. Two
        // rows would be two lines, so an exact match also proves there is a single row.
        QProcess sqlite;
        sqlite.start("sqlite3", {s.f->appDir.filePath("/db/record.db"), "select code, duration, filePath from t_record"});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }
    // One recording straight into the handler: start, the audio, the
    // sentences, stop; then the end step.
    void drive(RecordImp& imp, const QByteArray& pcm, const QStringList& sentences)
    {
        imp.setContext(s.f->device.get());
        // QVERIFY in a helper returns from the helper only. The calling test records the failure
        // but goes on to its next statement.
        QVERIFY(imp.startHandle());
        imp.recordBlock(pcm);
        for (const QString& sentence : sentences) {
            // The result lives for one turn of the loop, which is enough because messageHandle is
            // called directly. The handler is expected to give back no message for the node after
            // it.
            AsrResult r = finished(sentence);
            QVERIFY(imp.messageHandle(asrMessage(s.f->device.get(), &r)).isNull());
        }
        // The end step has not run yet when this returns; it needs the event loop. Callers
        // therefore wait for recordDone, a toast or a log line before they look at the outcome.
        QVERIFY(imp.stopHandle());
    }
    QJsonObject submitted() const
    {
        // Takes the latest submission. Without one the object is empty and its fields read as
        // empty strings.
        const QList<HttpRecordedRequest> submits = s.requestsTo(kSubmitV2);
        return submits.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(submits.last().body).object();
    }

private slots:
    void initTestCase()
    {
        // Both servers must be listening before setUp, since their base addresses, ports included,
        // are written into the settings there.
        QVERIFY(ai.listen() && chat.listen());
        QVERIFY(s.setUp({{"Setting/AiSettingServer", ai.baseUrl()}, {"Setting/ChatCompletionServer", chat.baseUrl()}}));
        // A log file as start-up keeps one, every level in it.
        QDir().mkpath(s.f->appDir.filePath("/logs"));
        // wholeFlow reads this file back to check that the key is not in it. The folder is made
        // first so that the file can be opened.
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFileDestination(logFile()));
        // wholeFlow listens to this object's invokeFunction signal to learn that the test file has
        // ended.
        s.f->device->logic = new PointerDevice(s.f->device.get());
        // Expected again as the Authorization header of the submitted record.
        s.f->device->loginToken = "DEV-TOKEN";
        QVERIFY(QxDbClient::instance()->database().isOpen());
    }
    void cleanupTestCase()
    {
        // The device's settings point at members of this class, so the pointer is taken back
        // before the fixture goes.
        s.f->device->settings = nullptr;
        s.f.reset();
    }
    void init()
    {
        // Request lists and replies are emptied first and the good replies set afterwards; a test
        // that wants a failure overrides them in its own body.
        s.reset();
        ai.clear();
        chat.clear();
        ai.setReply("/aiSetting/getUrl",
                    HttpScriptedReply::json(QByteArray(R"({"resp_code":"0","datas":{"appKey":")") + kApiKey + "\"}}"));
        chat.setReply("/v1/chat/completions", HttpScriptedReply::json(chatReply(kSummary)));
        // A fresh object also undoes the translation switch that translationSwitch may have set.
        pointer = PointerSetting();
        pointer.asr_languageAndAccent = s.asrLanguage;
        pointer.translation_fromLanguage = "zh";
        pointer.translation_toLanguage = "jp";
        plain = BaseSetting();
        // The same target language as the pointer setting, so translationSwitch can expect "jp"
        // for either kind of record.
        plain.translation_toLanguage = "jp";
        s.f->device->settings = &pointer;
        // rows() is compared as a whole, so a row left by an earlier test would break the next
        // one.
        QSqlQuery(QxDbClient::instance()->database()).exec("DELETE FROM t_record");
        if (Toast::instance()->dialog())
            Toast::instance()->dialog()->hide();
    }

    // The whole recognition recording with default settings (no raw-data
    // dump): the handler's own PCM becomes the WAV.
    void wholeFlow()
    {
        QDir().mkpath(s.f->appDir.filePath("/testdata"));
        const QByteArray clip = tone(2.5);
        QVERIFY(TestSupport::writeFile(s.f->appDir.filePath("/testdata/speech.pcm"), clip));
        FileAudioInput::setFileIndex(0);
        // Three messages make two sentences: "大家" alone, then "好" and "啊" joined to "好啊" by the
        // closing message. The signal counts, the translations and the full text "大家好啊" below all
        // follow from this.
        s.speech.setScript(aiuiScript({AsrTest::aiuiMessage("rpl", QStringLiteral("大家")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("好")),
                                       AsrTest::aiuiMessage("apd", QStringLiteral("啊"), true)}));

        // source -> speech node -> record handler, as the dispatcher builds it.
        RecordDeviceAdapter adapter(s.f->device.get());
        // The work handler gets the adapter's bare address, so the adapter is declared before the
        // nodes and outlives this reference to them.
        auto root = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                                QSharedPointer<RecordWorkHandler>::create(&adapter));
        RecordCallbackAdapter callback(root);
        callback.setContext(s.f->device.get());
        adapter.setCallback(&callback);
        adapter.setRecordDevice(RecordDeviceAdapter::FileDataType);
        adapter.fileDataDevice()->input()->setNotifyInterval(5);
        Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::ASR, s.asrLanguage);
        // With deleteLater the engine is destroyed from its own thread's event loop, so the last
        // reference may be dropped even inside one of the engine's calls.
        QSharedPointer<IAsrEngine> engine(AsrEngineHelper::createEngine(setting, s.f->device.get()),
                                          &QObject::deleteLater);
        QVERIFY(engine);
        engine->setContext(s.f->device.get());
        auto asrNode = AsynWorkNodePointer::create(QStringLiteral("Node ASR"), QSharedPointer<AsrHandler>::create(engine));
        // This is how the engine's results get back into the flow: they enter at the speech node
        // and go on to the node behind it.
        engine->setCallback(new AsrCallbackAdapter(s.f->device.get(), asrNode));
        root->addNext(asrNode);
        auto imp = QSharedPointer<RecordImp>::create();
        imp->setContext(s.f->device.get());
        Done done;
        imp->recordDone = done.callback();
        asrNode->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), imp));
        // The handler is tied to the flow twice: as the last node for the recognised text, and
        // here as the record status of the device's callback.
        callback.setRecordStatus(imp);
        // The file's end asks for the stop, as a key release would.
        QWeakPointer<AsynWorkNode> flow = root;
        // The adapter is the connection's context, so the connection ends with this test although
        // the device's logic lives on. The weak pointer keeps the lambdas from holding the flow
        // alive.
        connect(s.f->device->logic, &IDeviceLogic::invokeFunction, &adapter, [flow] {
            // The stop is put off by 50 ms so that it does not run inside the signal the source is
            // still emitting.
            QTimer::singleShot(50, [flow] {
                if (QSharedPointer<AsynWorkNode> node = flow.toStrongRef())
                    node->stop();
            });
        });

        // The spies have to be in place before the start, or early signals would be missed.
        QSignalSpy texts(imp.data(), &RecordImp::text);
        QSignalSpy translated(imp.data(), &RecordImp::translatedText);
        QSignalSpy volume(imp.data(), &RecordImp::recordingVol);
        s.f->device->actionType = ActionType_AsrRecording;
        root->start();
        // Checked without waiting: the dialog must be up by the time start() returns.
        QVERIFY(imp->tipDialog()->isVisible());
        QCOMPARE(imp->tipDialog()->titleLabel()->text(), QStringLiteral("开始录音"));
        // recordDone comes after the upload, the summary, the submission and the table row, so
        // everything below can be checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(done.calls.size(), 1, 20000);
        QVERIFY(!imp->tipDialog()->isVisible());
        QCOMPARE(done.calls.first().first, QStringLiteral("提交成功!"));
        QCOMPARE(done.calls.first().second, QStringLiteral("大家好啊"));
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(0).first().toString(), QStringLiteral("大家"));
        QCOMPARE(texts.at(1).first().toString(), QStringLiteral("好啊"));
        QCOMPARE(translated.size(), 2);
        QVERIFY(volume.size() >= 78);

        const QStringList wavs = filesIn(s.recordFolder, "*.wav");
        QCOMPARE(wavs.size(), 1);
        // One name runs through the whole chain: the file on disk, the path of the upload and the
        // filename, filepath and attr1 of the record must all agree with it.
        const QString name = QFileInfo(wavs.first()).fileName();
        const QString month = QDate::currentDate().toString("yyyy-MM");
        QVERIFY2(QRegularExpression("^" + AppHelper::macAddress().remove(':') + "_\\d{14}\\.wav$").match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(soxi("-c", wavs.first()), QString("1"));
        QCOMPARE(soxi("-r", wavs.first()), QString("16000"));
        QCOMPARE(soxi("-b", wavs.first()), QString("16"));
        // Skips the 44 bytes of a plain PCM WAV header. What follows must equal the source clip
        // byte for byte, so no block was lost, doubled or padded.
        QCOMPARE(TestSupport::readFile(wavs.first()).mid(44), clip);
        // Its own PCM is gone once the WAV holds it.
        QCOMPARE(QDir(s.f->appDir.filePath("/record/temp")).entryList({"asr_*.pcm"}, QDir::Files).size(), 0);

        QCOMPARE(s.puts().size(), 1);
        QCOMPARE(s.puts().first().path, "/" + name);
        // The key, then the summary with it.
        QCOMPARE(ai.requestCount(), 1);
        QCOMPARE(ai.lastRequest().method, QByteArray("GET"));
        QCOMPARE(QString::fromLatin1(ai.lastRequest().target), QString("/aiSetting/getUrl?engines=OPENAI"));
        QCOMPARE(chat.requestCount(), 1);
        const HttpRecordedRequest ask = chat.lastRequest();
        QCOMPARE(ask.method, QByteArray("POST"));
        QCOMPARE(ask.path, QString("/v1/chat/completions"));
        QCOMPARE(ask.header("Authorization"), QByteArray("bearer ") + kApiKey);
        QCOMPARE(ask.header("content-type"), QByteArray("application/json"));
        const QJsonObject expected{
            {"messages", QJsonArray{QJsonObject{{"content", "You are a helpful assistant."}, {"role", "system"}},
                                    QJsonObject{{"content", kPrompt + QStringLiteral("大家好啊")}, {"role", "user"}}}},
            {"model", "gpt-3.5-turbo"}};
        // The bytes can be compared because QJsonObject keeps its keys sorted, whatever the order
        // they were inserted in.
        QCOMPARE(ask.body, QJsonDocument(expected).toJson(QJsonDocument::Compact));

        const HttpRecordedRequest submit = s.requestsTo(kSubmitV2).first();
        QCOMPARE(submit.header("Authorization"), QByteArray("DEV-TOKEN"));
        const QJsonObject record = submitted();
        QCOMPARE(record.value("content").toString(), QStringLiteral("大家好啊"));
        // Each sentence is translated on its own and the answers are joined, hence two T[...]
        // parts and not one around the whole text.
        QCOMPARE(record.value("translatedText").toString(), QStringLiteral("T[大家]T[好啊]"));
        QCOMPARE(record.value("channalname").toString(), QString("1"));
        QCOMPARE(record.value("filename").toString(), name);
        // The record's path has the month folder in front of the name, while the public address in
        // attr1 has the name directly after the base.
        QCOMPARE(record.value("filepath").toString(), "/" + month + "/" + name);
        // Whole seconds, with the rest cut off: the 2.5 s clip counts as 2, as the 1.5 s clip of
        // submitFails counts as 1.
        QCOMPARE(record.value("duration").toString(), QString("2"));
        QCOMPARE(record.value("attr2").toString(), QString("9"));
        QCOMPARE(record.value("attr1").toString(), QString(kPublicBase) + "/" + name);
        QCOMPARE(record.value("bucket").toString(), QString::fromUtf8(kSummary));
        QVERIFY(QDateTime::fromString(record.value("recordTime").toString(), "yyyy-MM-dd hh:mm:ss").isValid());

        QCOMPARE(rows(), "r-42|2|" + wavs.first());
        for (const QString& line : s.f->log())
            QVERIFY2(!line.contains(kApiKey), qPrintable(line));
        // The two lines that must be present show that the key and summary steps did write to this
        // file; only then does the absence of the key mean something.
        const QByteArray logged = TestSupport::readFile(logFile());
        QVERIFY(logged.contains("is getted."));
        QVERIFY(logged.contains(QByteArray("bucket : ") + kSummary));
        QVERIFY(!logged.contains(kApiKey));
    }

    // The summary's failures leave the bucket empty and the record goes on.
    void summaryFailures_data()
    {
        QTest::addColumn<HttpScriptedReply>("keyReply");
        QTest::addColumn<HttpScriptedReply>("chatReply");
        QTest::addColumn<QByteArray>("bearer");
        QTest::addColumn<QString>("bucket");
        // Unlike the reply set in init(), this one has no resp_code, and the key is still expected
        // to be used.
        const HttpScriptedReply key =
            HttpScriptedReply::json(QByteArray(R"({"datas":{"appKey":")") + kApiKey + "\"}}");
        QTest::newRow("no choices") << key << HttpScriptedReply::json(R"({"id":"x"})") << QByteArray(kApiKey)
                                    << QString();
        QTest::newRow("empty choices") << key << HttpScriptedReply::json(R"({"choices":[]})") << QByteArray(kApiKey)
                                       << QString();
        QTest::newRow("the chat service refuses") << key << HttpScriptedReply::json(R"({"error":{}})", 401)
                                                  << QByteArray(kApiKey) << QString();
        // Answered after the handler gave up on it: nothing comes of it.
        HttpScriptedReply silent = HttpScriptedReply::json(chatReply("late"));
        // Must stay longer than the handler itself waits for the summary. The test's own limit of
        // 15 s leaves room for that wait and the steps after it.
        silent.delayMs = 7000;
        QTest::newRow("a silent chat service") << key << silent << QByteArray(kApiKey) << QString();
        // A missing key does not stop the summary: the request is still sent, with a bare
        // "bearer", and its answer "ok" ends up in the bucket.
        QTest::newRow("no key: bearer and nothing")
            << HttpScriptedReply::text("down", 503) << HttpScriptedReply::json(chatReply("ok")) << QByteArray()
            << QString("ok");
        QTest::newRow("a key reply without the key")
            << HttpScriptedReply::json(R"({"datas":{}})") << HttpScriptedReply::json(chatReply("ok")) << QByteArray()
            << QString("ok");
    }
    void summaryFailures()
    {
        QFETCH(HttpScriptedReply, keyReply);
        QFETCH(HttpScriptedReply, chatReply);
        QFETCH(QByteArray, bearer);
        QFETCH(QString, bucket);
        ai.setReply("/aiSetting/getUrl", keyReply);
        chat.setReply("/v1/chat/completions", chatReply);
        RecordImp imp;
        Done done;
        imp.recordDone = done.callback();
        // 1.2 s counts as one second. Anything under a full second would end as in endsEarly,
        // before the key is even asked for.
        drive(imp, tone(1.2), {QStringLiteral("你好")});
        QTRY_COMPARE_WITH_TIMEOUT(done.calls.size(), 1, 15000);
        // Both sides are trimmed because without a key only "bearer" and a space are left, and
        // blanks at the end of a header value do not count in HTTP.
        QCOMPARE(chat.lastRequest().header("Authorization").trimmed(), ("bearer " + bearer).trimmed());
        QCOMPARE(submitted().value("bucket").toString(), bucket);
        QCOMPARE(done.calls.first().first, QStringLiteral("提交成功!"));
        for (const QString& line : s.f->log())
            QVERIFY2(!line.contains(kApiKey), qPrintable(line));
    }

    // A failed submission keeps the row without a code.
    void submitFails_data()
    {
        QTest::addColumn<HttpScriptedReply>("reply");
        // The two ways to fail: a well-formed answer whose resp_code is not "0", and an HTTP error
        // without JSON.
        QTest::newRow("refused") << HttpScriptedReply::json(R"({"resp_code":"3","resp_msg":"bad","datas":{}})");
        QTest::newRow("server error") << HttpScriptedReply::text("oops", 500);
    }
    void submitFails()
    {
        QFETCH(HttpScriptedReply, reply);
        s.backend.setReply(kSubmitV2, reply);
        RecordImp imp;
        Done done;
        imp.recordDone = done.callback();
        drive(imp, tone(1.5), {QStringLiteral("你好")});
        QTRY_COMPARE_WITH_TIMEOUT(done.calls.size(), 1, 15000);
        // recordDone is still called, with the message for a local save and the full text; only
        // the server's part is missing.
        QCOMPARE(done.calls.first().first, QStringLiteral("保存本地成功!"));
        QCOMPARE(done.calls.first().second, QStringLiteral("你好"));
        QVERIFY(s.f->logged("录音记录上传服务器端失败"));
        const QStringList wavs = filesIn(s.recordFolder, "*.wav");
        QCOMPARE(wavs.size(), 1);
        // The empty first column is the missing code. The duration is 1.5 s cut to 1.
        QCOMPARE(rows(), "|1|" + wavs.first());
    }

    // The end steps that stop early: no record, no recordDone.
    void endsEarly()
    {
        RecordImp imp;
        Done done;
        imp.recordDone = done.callback();
        // 0.9 s is cut to 0, which makes the record invalid. The WAV is written all the same, as
        // the count below shows, but it is neither uploaded nor stored in the table.
        drive(imp, tone(0.9), {QStringLiteral("短")});
        QTRY_COMPARE(toastText(), QStringLiteral("录音时长为0, 录音记录无效"));
        QVERIFY(s.f->logged("录音时长为0, 不再上传录音记录!"));
        QCOMPARE(filesIn(s.recordFolder, "*.wav").size(), 1);

        // A cache folder that cannot be made: there is no PCM to convert.
        QVERIFY(QDir(s.f->appDir.filePath("/record/temp")).removeRecursively());
        // A plain file under the folder's name keeps the folder from being created, so the handler
        // has nowhere to put its PCM. The same handler is used again, now for a second recording.
        QVERIFY(TestSupport::writeFile(s.f->appDir.filePath("/record/temp"), "not a folder"));
        drive(imp, tone(1.5), {QStringLiteral("长")});
        QTRY_COMPARE(toastText(), QStringLiteral("PCM文件未生成"));
        QVERIFY(s.f->logged("Pcm fileName not exist!"));
        // Takes the blocking file away, or later tests could not create the cache folder.
        QVERIFY(QFile::remove(s.f->appDir.filePath("/record/temp")));

        // Gives a wrong late request or callback time to arrive; that nothing happens cannot be
        // waited for in any other way.
        QTest::qWait(200);
        QCOMPARE(done.calls.size(), 0);
        QCOMPARE(s.puts().size(), 0);
        QCOMPARE(ai.requestCount() + chat.requestCount(), 0);
        QCOMPARE(s.requestsTo(kSubmitV2).size(), 0);
        QCOMPARE(rows(), QString());
    }

    // The recording's own PCM never stays in the cache folder: not when the
    // WAV cannot be made, nor when the handler goes before its end step.
    void ownPcmNeverStays_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("nothing recorded") << "empty";
        QTest::newRow("the WAV cannot be written") << "unwritable";
        QTest::newRow("the handler goes first") << "released";
    }
    void ownPcmNeverStays()
    {
        QFETCH(QString, ending);
        const QString temp = s.f->appDir.filePath("/record/temp");
        const QString month = s.recordFolder + "/" + QDate::currentDate().toString("yyyy-MM");
        if (ending == "unwritable") {
            // The WAV belongs in a folder named after the month. The folder is replaced by a file
            // of the same name, so it cannot be made again; the parent is created first in case no
            // earlier test left one.
            QVERIFY(QDir(month).removeRecursively());
            QVERIFY(QDir().mkpath(s.recordFolder));
            QFile blocker(month);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("not a folder");
        }
        // Held by pointer so that the "released" case can destroy the handler in the middle of its
        // work.
        auto imp = std::make_unique<RecordImp>();
        Done done;
        imp->recordDone = done.callback();
        drive(*imp, ending == "empty" ? QByteArray() : tone(1.5), {});
        // The PCM exists even when nothing was recorded. It must still be there now, since the end
        // step has not run; otherwise the check for its removal would prove nothing.
        QCOMPARE(QDir(temp).entryList({"asr_*.pcm"}, QDir::Files).size(), 1);
        if (ending == "released") {
            // Destroyed before the event loop turns again, so the end step gets no chance and the
            // removal has to come with the handler's own end.
            imp.reset();
        } else {
            QTRY_VERIFY(s.f->logged("生成wav文件失败"));
            QCOMPARE(toastText(), QStringLiteral("生成音频文件失败"));
        }
        QTRY_COMPARE(QDir(temp).entryList({"asr_*.pcm"}, QDir::Files), QStringList());
        // Frees the month's name for the tests that follow, which need a real folder there.
        if (ending == "unwritable")
            QVERIFY(QFile::remove(month));
        QTest::qWait(100);
        QCOMPARE(done.calls.size(), 0);
        QCOMPARE(s.requestsTo(kSubmitV2).size(), 0);
    }

    // Mended: an error of the translation never reaches the record.
    void errorTranslationStaysOut()
    {
        RecordImp imp;
        Done done;
        imp.recordDone = done.callback();
        QSignalSpy translated(&imp, &RecordImp::translatedText);
        drive(imp, tone(1.2), {QStringLiteral("好"), QStringLiteral("坏")});
        // Both sentences are sent for translation. The fixture's answer to the second one is an
        // error, so one signal and one T[...] part are left, while the content keeps both
        // sentences.
        QTRY_COMPARE(s.translations().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.calls.size(), 1, 15000);
        // Safe to count now, as the record was submitted only after both translations had been
        // settled.
        QCOMPARE(translated.size(), 1);
        QCOMPARE(imp.translation(), QStringLiteral("T[好]"));
        QCOMPARE(submitted().value("translatedText").toString(), QStringLiteral("T[好]"));
        QCOMPARE(submitted().value("content").toString(), QStringLiteral("好坏"));
        QVERIFY(s.f->logged(QStringLiteral("RecordImp: 翻译失败, 不记录: ")));
    }

    // Only a pointer record switches the translation off.
    void translationSwitch_data()
    {
        QTest::addColumn<bool>("pointerRecord");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("requests");
        QTest::newRow("pointer, on") << true << false << 1;
        QTest::newRow("pointer, off") << true << true << 0;
        QTest::newRow("another record") << false << false << 1;
    }
    void translationSwitch()
    {
        QFETCH(bool, pointerRecord);
        QFETCH(bool, disabled);
        QFETCH(int, requests);
        // Set before startHandle, so the whole recording runs under the value of the row.
        pointer.subtitle_ui_identify_disable = disabled;
        s.f->device->settings = pointerRecord ? static_cast<BaseSetting*>(&pointer) : &plain;
        RecordImp imp;
        imp.setContext(s.f->device.get());
        QSignalSpy texts(&imp, &RecordImp::text);
        imp.startHandle();
        // Only the text is filled in. The partial result must leave no trace: no signal, nothing
        // in recordText and no translation request.
        AsrResult partial;
        partial.text = QStringLiteral("部分");
        imp.messageHandle(asrMessage(s.f->device.get(), &partial));
        AsrResult r = finished(QStringLiteral("整句"));
        imp.messageHandle(asrMessage(s.f->device.get(), &r));
        // A fixed wait, because one row expects zero requests and a retrying comparison would pass
        // at once without giving a wrong request time to show.
        QTest::qWait(300);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(imp.recordText(), QStringLiteral("整句"));
        QCOMPARE(s.translations().size(), requests);
        if (requests)
            QCOMPARE(s.translations().first().query.queryItemValue("to"), QStringLiteral("jp"));
    }

    // Results of an engine's own thread: the sentence is kept and shown there,
    // its translation asked and answered in the main thread.
    void resultsOfAnotherThread()
    {
        RecordImp imp;
        imp.setContext(s.f->device.get());
        imp.startHandle();
        QSignalSpy translated(&imp, &RecordImp::translatedText);
        // Each result lives on the worker's stack for one turn, so the handler must be done with
        // it when messageHandle returns, even though the translation is asked for later in the
        // main thread.
        QVERIFY(ReportTest::runOnWorker([&] {
            for (const QString& sentence : {QStringLiteral("一"), QStringLiteral("二")}) {
                AsrResult r = finished(sentence);
                imp.messageHandle(asrMessage(s.f->device.get(), &r));
            }
        }));
        // Compared without waiting: the text must already be complete, and in spoken order, when
        // the worker is done.
        QCOMPARE(imp.recordText(), QStringLiteral("一二"));
        // Waiting here runs the main thread's event loop, which the translations need in order to
        // be sent and answered.
        QTRY_COMPARE(translated.size(), 2);
        // In the order the replies came.
        QVERIFY2(imp.translation() == QStringLiteral("T[一]T[二]") || imp.translation() == QStringLiteral("T[二]T[一]"),
                 qPrintable(imp.translation()));
        imp.stopHandle();
    }

    // The AI settings are a host of the backend and follow the backend
    // client's rule (http unless the setting names its scheme, the
    // application server when unset); the chat-completion host is https
    // unless it names its own.
    void hosts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        // The closing slash of the setting is dropped, so that a path starting with a slash can be
        // appended to the base.
        QTest::newRow("chat completion, a bare host") << "Setting/ChatCompletionServer" << "ai.example.com:8443/"
                                                      << "https://ai.example.com:8443";
        QTest::newRow("chat completion, its own scheme") << "Setting/ChatCompletionServer" << "http://127.0.0.1:9"
                                                         << "http://127.0.0.1:9";
        QTest::newRow("AI settings, a bare host") << "Setting/AiSettingServer" << "ai.example.com:8443/"
                                                  << "http://ai.example.com:8443";
        QTest::newRow("AI settings, its own scheme") << "Setting/AiSettingServer" << "https://ai.example.com/"
                                                     << "https://ai.example.com";
        // An empty setting counts as unset. The expected address is read from the running
        // configuration, which the fixture has filled by the time the rows are built.
        QTest::newRow("AI settings unset: the application server") << "Setting/AiSettingServer" << ""
                                                                   << "http://" + Configurations::instance().appServer;
    }
    void hosts()
    {
        QFETCH(QString, key);
        QFETCH(QString, setting);
        QFETCH(QString, base);
        // The tests after this row need the local servers again, so their address is kept to be
        // written back.
        const QString before = key.contains("Chat") ? chat.baseUrl() : ai.baseUrl();
        s.f->writeSettings({{key, setting}});
        const QString chosen = key.contains("Chat") ? RecordImp::chatCompletionBase() : RecordImp::aiSettingBase();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and would leave the example host in the settings.
        s.f->writeSettings({{key, before}});
        QCOMPARE(chosen, base);
        // Ties the AI settings host to the backend client's rule itself: with "/api/" added it
        // must equal what apiBaseUrlOf makes of the same setting, or of the application server
        // when the setting is empty.
        if (!key.contains("Chat"))
            QCOMPARE(chosen + "/api/",
                     AppHelper::apiBaseUrlOf(setting.isEmpty() ? Configurations::instance().appServer : setting));
    }
};

// The tests show real dialogs and toasts, so they run under a GUI main. The class with Q_OBJECT is
// defined in a .cpp, which is why its moc output is included after it.
CORVANE_TEST_GUI_MAIN(TestRecordImp)
#include "tst_recordimp.moc"
