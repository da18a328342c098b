/*
 * Drives voice typing from a scripted engine through the device's dispatcher and checks what comes
 * out: the typing signals, the keys that reach the fake input, the tip and translation windows,
 * and the whole text sent to a companion program. A test sets up a Device, starts a Run on it,
 * pushes partial and final results into the engine and then releases the key. The stop goes on
 * after release() returns, so its effects are waited for. Translations are answered by a loopback
 * server that lives as long as the class, which is why its requests are counted from a starting
 * value.
 */
#include "DispatcherFixture.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "form/dialog/TypingMicDialog.h"
#include "form/dialog/TypingTransDialog.h"
#include "device/mouse/CompanionNotice.h"
#include "logic/businessLogic/TypeImp.h"
#include "systems/fake/FakeOsHelper.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>
#include <QUdpSocket>

using namespace DispatcherTest;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::LoopbackHttpServer;

// Needed so that a list of results can be a QTest column.
Q_DECLARE_METATYPE(QList<AsrResult>)

namespace {

// One typing signal as "new|old|whole|isFinish".
QStringList typings(const QSignalSpy& spy)
{
    // Expects a spy on typingSignal with its five arguments; the first, the device context, is
    // left out. The three-argument arg() fills %1 to %3 in one pass and leaves %4 for the number.
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(args.at(1).toString(), args.at(2).toString(), args.at(3).toString())
                   .arg(args.at(4).toInt());
    return out;
}

} // namespace

class TestTypeImp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<InputScope> input;
    std::unique_ptr<ScriptedEngines> engines;
    std::unique_ptr<TypingWindow> window;
    FakeOsHelper os;
    LoopbackHttpServer backend;
    LoopbackHttpServer baidu;

    // The device's dispatcher with its voice typing started.
    struct Run
    {
        // The spy is connected before the function is switched on, so it misses no signal of the
        // start. The engine can be fetched only afterwards, as the start creates it. The device
        // passed in has to outlive the Run, because its context is kept by address.
        Run(TestTypeImp* test, Device& device, int type = ActionType_VoiceTyping)
            : functions(test->window.get(), &device.context),
              spy(functions.typeHandler().data(),
                  QOverload<DeviceContext*, QString, QString, QString, int>::of(&TypeImp::typingSignal))
        {
            functions.invokeFunction(static_cast<QuilletActionType>(type), QuilletFunctionFlags(FunctionFlag_On),
                                     QString());
            engine = test->engines->last();
        }
        void release()
        {
            // Switches off whatever action the context holds, so the same call ends plain and
            // translation typing.
            functions.invokeFunction(static_cast<QuilletActionType>(context()->actionType),
                                     QuilletFunctionFlags(FunctionFlag_Off), QString());
        }
        DeviceContext* context() const { return functions.context(); }
        TypeImp* handler() const { return functions.typeHandler().data(); }

        // Must stay declared before spy: members are built in this order, and the spy attaches to
        // the handler that functions owns.
        FunctionImpl functions;
        QSignalSpy spy;
        ScriptedEngine* engine = nullptr;
    };

private slots:
    void initTestCase()
    {
        installLogCollector();
        // The signal carries this pointer type, and QSignalSpy can store the argument only when it
        // is registered.
        qRegisterMetaType<DeviceContext*>("DeviceContext*");
        AppHelper::setOsHelperForTesting(&os);
        QVERIFY(backend.listen());
        QVERIFY(baidu.listen());
        registerAiui("ws://127.0.0.1:9/v2/aiui");
        // Points the translation engine at the loopback server. The language line below refers to
        // this engine by "baidu-app,BAIDU_TRANS", so the id and type in both calls have to agree.
        Engines::instance()->addEngine("百度翻译", "baidu-app", baidu.url("/trans"), "salt", "secret",
                                       Engines::BAIDU_TRANS, Engines::TRANS);
        Languages::instance()->addLanguageSetting("日语", "TRANS", 1, "baidu-app,BAIDU_TRANS");
        QVERIFY(Languages::instance()->settingByParam(Engines::TRANS, "jp"));
        // The service puts the text in brackets.
        baidu.setHandler("/trans", [](const HttpRecordedRequest& r) {
            // The text is echoed in brackets, so "[你好]" in a later check proves that the text went
            // through the service, while a bare "你好" would have bypassed it.
            const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded);
            const QJsonObject reply{{"from", "zh"},
                                    {"to", "jp"},
                                    {"trans_result", QJsonArray{QJsonObject{{"src", q}, {"dst", "[" + q + "]"}}}}};
            return HttpScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        });
    }
    // Withdraws the pointer to the member os before the test object goes away.
    void cleanupTestCase() { AppHelper::setOsHelperForTesting(nullptr); }
    void init()
    {
        // Writes the loopback server's address into the settings of the new app folder, so that
        // requests to the application server stay on this machine.
        app = std::make_unique<AppFolder>(QVariantMap{{"Setting/AppServer", backend.hostAndPort()}});
        input = std::make_unique<InputScope>();
        engines = std::make_unique<ScriptedEngines>();
        window = std::make_unique<TypingWindow>();
        os.setCaret(std::nullopt);
    }
    void cleanup()
    {
        // Takes the objects down in the reverse order of init(), the window first and the app
        // folder last.
        window.reset();
        engines.reset();
        input.reset();
        app.reset();
    }

    void outputs_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QList<AsrResult>>("results");
        QTest::addColumn<QStringList>("signals_");
        QTest::addColumn<QString>("typed");
        // The second argument of final() is the isFinish value that the last signal of the row
        // carries.
        const QList<AsrResult> sentence{partial("你"), partial("你好"), final("你好世", 1)};
        // Each signal names the text it replaces: 你 replaces nothing, 你好 replaces 你, and the final
        // 你好世 replaces 你好. Partials carry -1 and the whole text of earlier sentences, here none;
        // the final carries its own isFinish and the whole text including itself.
        const QStringList dynamic{"你|||-1", "你好|你||-1", "你好世|你好|你好世|1"};
        QTest::newRow("mode 1: partials replace each other, the final carries isFinish")
            << 1 << "" << sentence << dynamic << "你好世";
        // Nothing counts as typed here, because the sentence goes out through the clipboard;
        // outputs() checks the paste keys separately.
        QTest::newRow("tip mode: the final sentence alone, pasted")
            << 0 << "" << sentence << QStringList{"你好世||你好世|-1"} << "";
        QTest::newRow("WebJs types partials in any mode") << 0 << "WebJs" << sentence << dynamic << "你好世";
        QTest::newRow("CustomJs sends finals only")
            << 0 << "customjs" << sentence << QStringList{"你好世||你好世|1"} << "你好世";
        // At the second sentence the replaced text starts empty again, so "c" does not overwrite
        // "ab", while the whole text goes on from "ab" to "abcd".
        QTest::newRow("two sentences")
            << 1 << "" << QList<AsrResult>{partial("a"), final("ab"), partial("c"), final("cd", 1)}
            << QStringList{"a|||-1", "ab|a|ab|0", "c||ab|-1", "cd|c|abcd|1"} << "abcd";
        // An empty final still sends its signal, with isFinish 0, though nothing reaches the
        // keyboard.
        QTest::newRow("empty final: nothing to replace")
            << 1 << "" << QList<AsrResult>{final("")} << QStringList{"|||0"} << "";
    }
    // The typing signals of each output mode and what reaches the keyboard.
    void outputs()
    {
        QFETCH(int, mode);
        QFETCH(QString, mark);
        QFETCH(QList<AsrResult>, results);
        QFETCH(QStringList, signals_);
        QFETCH(QString, typed);
        Device device;
        device.settings->asr_typingOutputMode = mode;
        KeyAction action;
        action.mark = mark;
        // The context keeps only the address of the action, which is declared before the Run and
        // therefore outlives it.
        if (!mark.isEmpty())
            device.context.selectedAction = &action;
        Run run(this, device);
        // Tip mode needs both conditions: an output mode other than 1 and an action without a
        // mark.
        QCOMPARE(run.handler()->tipMode, mode != 1 && mark.isEmpty());
        for (const AsrResult& r : results)
            run.engine->push(r);
        // Compared without waiting, so the signals have to be sent within push() itself; the keys
        // may follow later and are polled for.
        QCOMPARE(typings(run.spy), signals_);
        QTRY_COMPARE(input->typed(), typed);
        if (mode != 1 && mark.isEmpty()) {
            // Pasted: the clipboard, then Ctrl+V.
            QTRY_COMPARE(input->fake.inputs().size(), 4);
            // Two keys pressed and released make four events; Ctrl goes down first, which puts V
            // at index 1.
            QCOMPARE(input->fake.inputs().at(1).key, int(Qt::Key_V));
        }
        run.release();
        // Lets the stop run to its end before the Run and the device are destroyed.
        QTRY_VERIFY(!run.functions.isStopPending());
    }

    // The tip shows the partial text in tip mode and is emptied after a final.
    void tipText()
    {
        Device device;
        Run run(this, device);
        QVERIFY(run.handler()->tipDialog()->isVisible());
        run.engine->push(partial("你好"));
        QTRY_COMPARE(run.handler()->tipDialog()->textLabel()->text(), QString("你好"));
        run.engine->push(final("你好"));
        QTRY_COMPARE(run.handler()->tipDialog()->textLabel()->text(), QString());
        run.release();
        QTRY_VERIFY(!run.handler()->tipDialog()->isVisible());
    }

    // "TypingEnter": Enter 800 ms after the stop, the key action cleared.
    void typingEnterAfterTheStop()
    {
        Device device;
        KeyAction action;
        action.mark = "TypingEnter";
        device.context.selectedAction = &action;
        Run run(this, device);
        // Queued for the moment of the stop, so the last text arrives after the key is released
        // and Enter has to come later still.
        run.engine->atStop << final("ok");
        run.release();
        QTRY_VERIFY(!run.functions.isStopPending());
        // The cleared action marks the end of the Enter step, which is why the recorded keys can
        // be read right after it without further waiting.
        QTRY_VERIFY(device.context.selectedAction == nullptr);
        QList<int> downs;
        for (const auto& i : input->fake.inputs())
            if (i.kind == FakeInputSimulator::Input::Down)
                downs << i.key;
        QCOMPARE(downs.last(), int(Qt::Key_Return));
        // The mark turns tip mode off, so the text is typed as keys and not pasted.
        QCOMPARE(input->typed(), QString("ok"));
    }

    // Translation typing: partials ignored, each final translated then typed.
    void translationTyping()
    {
        Device device;
        device.settings->asr_typingOutputMode = 1;
        device.settings->translation_fromLanguage = "zh";
        device.settings->translation_toLanguage = "jp";
        // The server keeps the requests of earlier tests, so the checks below look at the
        // increase.
        const int asked = baidu.requests().size();
        Run run(this, device, ActionType_TranslationTyping);
        QVERIFY(run.handler()->translateMode);
        run.engine->push(partial("你"));
        run.engine->push(final("你好"));
        QTRY_COMPARE(run.spy.size(), 1);
        // A translated final replaces nothing, since no partial was typed before it, and it
        // carries -1 and not an isFinish of its own.
        QCOMPARE(typings(run.spy), QStringList{"[你好]||[你好]|-1"});
        // One request for a partial and a final: the partial was not sent to the service.
        QCOMPARE(baidu.requests().size(), asked + 1);
        QTRY_COMPARE(input->typed(), QString("[你好]"));

        // A usage-limited device translates nothing.
        device.context.translationLimited = true;
        // The global has to name this device while the limit is tested, and is set back to null
        // below because the device ends with this function.
        currentDevice = &device.context;
        run.engine->push(final("再见"));
        QTest::qWait(300);
        QCOMPARE(run.spy.size(), 1);
        currentDevice = nullptr;
    }

    // Dialog mode: the window collects, only Send types.
    void translationDialog()
    {
        Device device;
        device.settings->translation_dialogMode = true;
        device.settings->translation_toLanguage = "jp";
        const int asked = baidu.requests().size();
        Run run(this, device, ActionType_TranslationTyping);
        TypingTransDialog* dialog = run.handler()->transDialog;
        QVERIFY(dialog->isVisible());
        run.engine->push(partial("一"));
        run.engine->push(final("一"));
        run.engine->push(final("二"));
        QCOMPARE(run.spy.size(), 0);
        // The partial 一 is not collected; otherwise the source would read 一一二.
        QCOMPARE(dialog->accumulatedSource(), QString("一二"));
        // The translations arrive later than push() returns, so the newer one is waited for before
        // the older one is checked.
        QTRY_VERIFY(dialog->accumulatedTranslation().contains("[二]"));
        QVERIFY(dialog->accumulatedTranslation().contains("[一]"));
        // Calls the slot of the Send button directly. Until then no typing signal may have been
        // sent, and the collected text then goes out as one signal that replaces nothing.
        dialog->on_btnSend_clicked();
        QTRY_COMPARE(run.spy.size(), 1);
        const QString sent = run.spy.at(0).at(1).toString();
        QVERIFY(sent.contains("[一]") && sent.contains("[二]"));
        QCOMPARE(run.spy.at(0).at(2).toString(), QString());
        // The window asked the service itself; the handler asked nothing.
        QCOMPARE(baidu.requests().size(), asked + 2);
    }

    // Whole-text mode of model 22: nothing typed for finals, the whole text
    // posted once 800 ms after the stop.
    void wholeTextOverHttp()
    {
        LoopbackHttpServer local;
        // The companion port is fixed, so it has to be free on the machine, and the server must
        // listen before the text is posted.
        QVERIFY(local.listen(CompanionNotice::HttpPort));
        local.setDefaultReply(HttpScriptedReply::json(R"({"ok":true})"));
        Device device("SN-22", 22);
        device.settings->asr_typingOutputMode = 1;
        device.context.searchAsTyping = true;
        Run run(this, device);
        run.engine->push(partial("打开"));
        run.engine->push(final("打开记事本"));
        run.engine->atStop << final("。");
        QElapsedTimer clock;
        clock.start();
        run.release();
        QTRY_COMPARE(local.requests().size(), 1);
        // At least 1250 ms must lie between the release and the post, of which 800 follow the
        // stop; the 50 taken off is tolerance for timers.
        QVERIFY(clock.elapsed() >= 500 + 800 - 50);
        const HttpRecordedRequest request = local.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QString("/api"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // The text joins the final pushed before the release with the "。" delivered at the stop,
        // and snr is the serial given to the Device.
        QCOMPARE(body, (QJsonObject{{"cmd", "voicetext"}, {"data", "打开记事本。"}, {"snr", "SN-22"}}));
        // Compact JSON has no line breaks, so this pins the indented form of the body.
        QVERIFY(request.body.contains('\n'));
        // The whole-text request is used up by one run; the flag does not carry over to the next
        // typing.
        QVERIFY(!device.context.searchAsTyping);
        // Only the partial was typed.
        QCOMPARE(typings(run.spy), QStringList{"打开|||-1"});
        // Longer than the 800 ms delay, so a second post started by the same stop would be seen.
        QTest::qWait(900);
        QCOMPARE(local.requests().size(), 1);
    }

    // Model 40: one GBK datagram to port 9013.
    void wholeTextOverUdp()
    {
        QUdpSocket receiver;
        // Bound before the run starts, since a datagram sent to a port without a receiver is lost.
        QVERIFY(receiver.bind(QHostAddress::LocalHost, CompanionNotice::DatagramPort));
        Device device("SN-40", 40);
        device.context.searchAsTyping = true;
        Run run(this, device);
        run.engine->push(final("你好，世界"));
        run.release();
        QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), 5000);
        QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
        receiver.readDatagram(datagram.data(), datagram.size());
        // These three bytes are 你 in UTF-8, the first character of the text.
        QVERIFY(!datagram.contains("\xe4\xbd\xa0")); // not UTF-8
        // Decoding to Unicode first lets the JSON be compared as an object, whatever the order or
        // spacing of its fields.
        const QString text = QTextCodec::codecForName("GBK")->toUnicode(datagram);
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), (QJsonObject{{"type", 1}, {"text", "你好，世界"}}));
        QTest::qWait(300);
        QVERIFY(!receiver.hasPendingDatagrams());
        // As in the HTTP case, the final is sent to the companion and not typed; no partial was
        // pushed, so there is no typing signal at all.
        QCOMPARE(run.spy.size(), 0);
    }
};

CORVANE_TEST_GUI_MAIN(TestTypeImp)
#include "tst_typeimp.moc"
