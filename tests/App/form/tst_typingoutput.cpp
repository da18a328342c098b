// The typing output of the main window base with the recording key input and
// a recording clipboard: dynamic typing of a changed partial result (also
// around surrogate pairs and CR LF), the typing thread and its order, the
// paste that stands in for a long text and gives the user's clipboard back,
// the paste queue and its spacing, a refused clipboard write, the warning of
// a refused Ctrl+V, the paste keys of terminals, the one Enter and the
// AI-page mode.
#include "LogCollector.h"
#include "MainWindowFixture.h"
#include "TestMain.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/PasteKeys.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/Toast.h"
#include "systems/fake/FakeInputSimulator.h"
#include "util/ClipboardWriter.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>

#include <condition_variable>
#include <memory>
#include <mutex>

using Input = FakeInputSimulator::Input;

namespace {

// Counts the device's own paste and Enter commands.
class CommandListener : public IDeviceListener
{
public:
    using IDeviceListener::IDeviceListener;
    void startListening() override {}
    void stopListening() override {}
    void paste() override { ++pastes; }
    void enter() override { ++enters; }
    int pastes = 0;
    int enters = 0;
};

struct Write
{
    QString text;
    qint64 atMs;
};

QList<Input> backspaces(int count)
{
    QList<Input> inputs;
    for (int i = 0; i < count; ++i)
        inputs << Input{Input::Down, Qt::Key_Backspace, {}} << Input{Input::Up, Qt::Key_Backspace, {}};
    return inputs;
}

QList<Input> chord(const QList<int>& keys)
{
    QList<Input> inputs;
    for (int key : keys)
        inputs << Input{Input::Down, key, {}};
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        inputs << Input{Input::Up, *it, {}};
    return inputs;
}

const QList<Input> kCtrlV = chord({Qt::Key_Control, Qt::Key_V});
const QList<Input> kEnter = chord({Qt::Key_Return});

// The times of the Ctrl+V chords (at the V press).
QList<qint64> pasteTimes(const QList<Input>& inputs)
{
    QList<qint64> times;
    for (const Input& input : inputs) {
        if (input.kind == Input::Down && input.key == Qt::Key_V)
            times << input.atMs;
    }
    return times;
}

} // namespace

Q_DECLARE_METATYPE(QList<Input>)

namespace QTest {
template <> inline char* toString(const Input& input)
{
    const char* kinds[] = {"Down", "Up", "Text"};
    return qstrdup(QStringLiteral("%1(%2 \"%3\")")
                       .arg(QLatin1String(kinds[input.kind]))
                       .arg(input.key, 0, 16)
                       .arg(input.text)
                       .toUtf8());
}
} // namespace QTest

class TestTypingOutput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestMainWindow> window;
    FakeInputSimulator input;
    std::unique_ptr<DeviceContext> context;
    CommandListener* listener = nullptr;
    MouseSetting settings;
    QList<Write> writes;
    QStringList refused;

    void setMode(int mode) { settings.asr_typingOutputMode = mode; }
    // What went out once the typing thread is done, and what it handed back
    // to the main thread ran.
    QList<Input> sent()
    {
        if (!window->waitForTyping(10000))
            qWarning("the typing thread is still busy");
        QCoreApplication::processEvents();
        return input.inputs();
    }
    // Waits until the queues are empty and no paste step is left.
    void settlePastes()
    {
        QTRY_VERIFY(window->toPasteQueue().isEmpty() && window->clipboardQueue().isEmpty());
        QTest::qWait(250);
    }

    // The device goes; a new one (with no settings) takes its place.
    void replaceDevice()
    {
        context->listener = nullptr;
        delete listener;
        listener = new CommandListener(nullptr);
        context.reset(new DeviceContext);
        context->listener = listener;
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        // The paste keys of the focused window: no window system here.
        qunsetenv("DISPLAY");
        setInputSimulator(&input);
        ClipboardWriter::setForTesting([this](const QString& text) {
            if (refused.contains(text))
                return false;
            writes << Write{text, QDateTime::currentMSecsSinceEpoch()};
            return true;
        });
        window = std::make_unique<TestMainWindow>();
    }
    void cleanupTestCase()
    {
        setInputSimulator(nullptr);
        ClipboardWriter::setForTesting({});
    }
    void init()
    {
        context = std::make_unique<DeviceContext>();
        listener = new CommandListener(context.get());
        context->listener = listener;
        context->settings = &settings;
        setMode(1);
        input.clear();
        input.refuseWith(IInputSimulator::NoError);
        writes.clear();
        refused.clear();
        window->page = nullptr;
        TestSupport::takeLog();
    }
    void cleanup()
    {
        settlePastes();
        sent();
        input.holdWith({});
        input.setTypingWaits(0);
        context->listener = nullptr;
        delete listener;
        context.reset();
    }

    // --- Dynamic mode ------------------------------------------------------------------

    void typesTheChange_data()
    {
        QTest::addColumn<QString>("oldChar");
        QTest::addColumn<QString>("newChar");
        QTest::addColumn<QList<Input>>("expected");
        const auto text = [](const QString& t) { return QList<Input>{Input{Input::Text, 0, t}}; };
        QTest::newRow("hello to help") << "hello" << "help" << backspaces(2) + text("p");
        QTest::newRow("abc to abcd") << "abc" << "abcd" << text("d");
        QTest::newRow("abc to xbc") << "abc" << "xbc" << backspaces(3) + text("xbc");
        QTest::newRow("shorter") << "abcd" << "ab" << backspaces(2);
        QTest::newRow("first output") << "" << QStringLiteral("你好") << text(QStringLiteral("你好"));
        QTest::newRow("chinese change") << QStringLiteral("你好世") << QStringLiteral("你好是")
                                        << backspaces(1) + text(QStringLiteral("是"));
        // U+1F600 and U+1F603 share their high surrogate: the common part ends
        // before the pair, and one Backspace takes the whole emoji.
        QTest::newRow("pair differs in its low half")
            << QStringLiteral("ab\U0001F600") << QStringLiteral("ab\U0001F603")
            << backspaces(1) + text(QStringLiteral("\U0001F603"));
        QTest::newRow("pair erased") << QStringLiteral("a\U0001F600") << "ab" << backspaces(1) + text("b");
        QTest::newRow("pair kept") << QStringLiteral("\U0001F600x") << QStringLiteral("\U0001F600yz")
                                   << backspaces(1) + text("yz");
    }
    void typesTheChange()
    {
        QFETCH(QString, oldChar);
        QFETCH(QString, newChar);
        QFETCH(QList<Input>, expected);
        window->typingSlot(context.get(), newChar, oldChar, newChar, -1);
        QCOMPARE(sent(), expected);
    }

    void sameTextTypesNothing()
    {
        window->typingSlot(context.get(), "same", "same", "same");
        setMode(2);
        window->typingSlot(context.get(), "same", "same", "same");
        QTest::qWait(150);
        QVERIFY(sent().isEmpty());
        QVERIFY(writes.isEmpty());
    }

    // A selected key action types even in paste mode.
    void selectedActionTypes()
    {
        setMode(2);
        KeyAction action;
        action.mark = "TypingEnter";
        context->selectedAction = &action;
        window->typingSlot(context.get(), "ok", "", "ok");
        QCOMPARE(sent(), (QList<Input>{Input{Input::Text, 0, "ok"}}));
        QVERIFY(writes.isEmpty());
    }

    void refusedBackspacesAreLoggedAndTypingGoesOn()
    {
        input.refuseWith(IInputSimulator::NotSent);
        window->typingSlot(context.get(), "ab", "ax", "ab");
        sent();
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "SendInput failed: 0x4"), 1);
    }

    // "\r\n" is one line break: typed as one, and taken back with one Backspace.
    void crLfIsOneLineBreak_data()
    {
        QTest::addColumn<QString>("oldChar");
        QTest::addColumn<QString>("newChar");
        QTest::addColumn<QList<Input>>("expected");
        const auto text = [](const QString& t) { return QList<Input>{Input{Input::Text, 0, t}}; };
        QTest::newRow("typed") << "" << "one\r\ntwo" << text("one\ntwo");
        QTest::newRow("kept") << "one\r\ntwo" << "one\r\nten" << backspaces(2) + text("en");
        QTest::newRow("taken back") << "one\r\n" << "one" << backspaces(1);
        QTest::newRow("after a lone line break") << "one\n" << "one\r\n" << QList<Input>();
    }
    void crLfIsOneLineBreak()
    {
        QFETCH(QString, oldChar);
        QFETCH(QString, newChar);
        QFETCH(QList<Input>, expected);
        window->typingSlot(context.get(), newChar, oldChar, newChar, -1);
        QCOMPARE(sent(), expected);
    }

    // The keys go out in a thread of their own: the slot returns while the
    // text is still being typed, a later result and the Enter wait for it, in
    // the order they came.
    void typingRunsInItsOwnThreadInOrder()
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        bool releasedByTimeout = false;
        input.holdWith([&] {
            std::unique_lock<std::mutex> lock(mutex);
            // Where the slots type in the main thread, nobody releases it.
            if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return released; }))
                releasedByTimeout = released = true;
        });
        window->typingSlot(context.get(), QStringLiteral("第一"), "", QStringLiteral("第一"), -1);
        window->typingSlot(context.get(), QStringLiteral("second"), "", QStringLiteral("第一second"), -1);
        window->typingEnterSlot(context.get());
        {
            std::lock_guard<std::mutex> lock(mutex);
            QVERIFY2(!releasedByTimeout, "the slot waited for the keys to go out");
            QVERIFY(input.inputs().isEmpty());
            released = true;
        }
        cv.notify_all();
        QCOMPARE(sent(), (QList<Input>{Input{Input::Text, 0, QStringLiteral("第一")},
                                       Input{Input::Text, 0, QStringLiteral("second")}} +
                          kEnter));
    }

    // A text that would wait long for the keys lent to it goes through the
    // clipboard: the paste keys, and the user's clipboard back once a program
    // read the text. Nobody reads it: it is typed after all.
    void longTextIsPastedAndTheClipboardComesBack_data()
    {
        QTest::addColumn<bool>("read");
        QTest::newRow("read") << true;
        QTest::newRow("not read") << false;
    }
    void longTextIsPastedAndTheClipboardComesBack()
    {
        QFETCH(bool, read);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("the user's"));
        input.setTypingWaits(2);
        const QString text = QStringLiteral("一段很长的中文");
        window->typingSlot(context.get(), text, "", text, -1);
        QTRY_COMPARE(input.inputs(), kCtrlV);
        QString pasted;
        if (read)
            pasted = clipboard->text(); // the focused program reads it
        const QList<Input> typedAfterAll{Input{Input::Text, 0, text}};
        QCOMPARE(sent(), read ? kCtrlV : kCtrlV + typedAfterAll);
        QCOMPARE(pasted, read ? text : QString());
        QCOMPARE(clipboard->text(), QStringLiteral("the user's"));
        QVERIFY(writes.isEmpty());

        // No more waits: typed, and the clipboard left alone.
        input.clear();
        input.setTypingWaits(1);
        window->typingSlot(context.get(), text + "。", text, text + "。", -1);
        QCOMPARE(sent(), (QList<Input>{Input{Input::Text, 0, QStringLiteral("。")}}));
    }

    // A copy made while the text waits for its paste stays on the clipboard.
    void aCopyMadeMeanwhileStays()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("old"));
        ClipboardLease lease;
        QVERIFY(lease.take(QStringLiteral("typed"), false));
        QCOMPARE(clipboard->text(), QStringLiteral("typed"));
        lease.watchReads();
        QCOMPARE(lease.firstReadMs(), qint64(0));
        clipboard->setText(QStringLiteral("copied meanwhile"));
        lease.restore();
        QCOMPARE(clipboard->text(), QStringLiteral("copied meanwhile"));

        // An empty clipboard is empty again.
        clipboard->clear();
        ClipboardLease second;
        QVERIFY(second.take(QStringLiteral("typed"), false));
        second.watchReads();
        QCOMPARE(clipboard->text(), QStringLiteral("typed"));
        QVERIFY(second.firstReadMs() > 0);
        second.restore();
        QCOMPARE(clipboard->text(), QString());
    }

    // --- Paste mode --------------------------------------------------------------------

    // Two results 10 ms apart: the first pasted 100 ms after its write, the
    // second written after a 150 ms sleep and pasted 100 ms after its write.
    void pasteQueueTiming()
    {
        setMode(2);
        window->typingSlot(context.get(), "first", "", "first");
        QTimer::singleShot(10, this, [this] { window->typingSlot(context.get(), "second", "", "first second"); });
        QTRY_COMPARE(pasteTimes(input.inputs()).size(), 2);
        settlePastes();
        const QList<qint64> pastes = pasteTimes(input.inputs());
        QCOMPARE(pastes.size(), 2);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0].text, QString("first"));
        QCOMPARE(writes[1].text, QString("second"));
        QVERIFY2(pastes[0] - writes[0].atMs >= 95, qPrintable(QString::number(pastes[0] - writes[0].atMs)));
        QVERIFY2(writes[1].atMs - pastes[0] >= 145, qPrintable(QString::number(writes[1].atMs - pastes[0])));
        QVERIFY2(pastes[1] - writes[1].atMs >= 95, qPrintable(QString::number(pastes[1] - writes[1].atMs)));
        QCOMPARE(sent(), kCtrlV + kCtrlV);
        QCOMPARE(listener->pastes, 0);
    }

    void clipboardWritesAreSpaced()
    {
        window->setClipboard("a");
        QTest::qWait(30);
        window->setClipboard("b");
        QCOMPARE(writes.size(), 2);
        QVERIFY2(writes[1].atMs - writes[0].atMs >= 95, qPrintable(QString::number(writes[1].atMs - writes[0].atMs)));
    }

    // Mode 0 pastes through the device's own keyboard.
    void compatibilityModePastesThroughTheDevice()
    {
        setMode(0);
        window->typingSlot(context.get(), "text", "", "text");
        QTRY_COMPARE(listener->pastes, 1);
        QVERIFY(input.inputs().isEmpty());
    }

    // A text the clipboard refused is dropped: no paste for it, and the queue
    // goes on with the next.
    void refusedClipboardWriteSkipsItsPaste()
    {
        setMode(2);
        refused << "two";
        window->typingSlot(context.get(), "one", "", "one");
        window->typingSlot(context.get(), "two", "", "one two");
        window->typingSlot(context.get(), "three", "", "one two three");
        settlePastes();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0].text, QString("one"));
        QCOMPARE(writes[1].text, QString("three"));
        QCOMPARE(sent(), kCtrlV + kCtrlV);
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "clipboard write failed"), 1);

        input.clear();
        refused << "alone";
        window->typingSlot(context.get(), "alone", "", "alone");
        // Nothing is queued, so only the paste's own timer tells it has run.
        QStringList after;
        QTRY_COMPARE(TestSupport::linesSoFar(after, "m_toPaste is empty. don't paste"),
                     1);
        QVERIFY(input.inputs().isEmpty());
    }

    // A device that goes while its paste waits: the paste still goes out, as a
    // simulated Ctrl+V.
    void pasteAfterTheDeviceWent()
    {
        setMode(0);
        window->typingSlot(context.get(), "late", "", "late");
        replaceDevice();
        QTRY_COMPARE(input.inputs(), kCtrlV);
        QCOMPARE(listener->pastes, 0);
    }

    // Last of the Ctrl+V cases: the process warns once.
    void refusedCtrlVWarnsOnce()
    {
        input.refuseWith(IInputSimulator::NotSent);
        Toast::instance()->dialog()->hide();
        window->vkPasteSlot();
        sent();
        QVERIFY(Toast::instance()->dialog()->isVisible());
        QCOMPARE(Toast::instance()->dialog()->text(),
                 QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"));
        Toast::instance()->dialog()->hide();
        window->vkPasteSlot();
        sent();
        QVERIFY(!Toast::instance()->dialog()->isVisible());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "SendInput failed: 0x4"), 2);
    }

    // Terminals paste on keys of their own; xterm and its kin paste the primary
    // selection, which then holds the text too.
    void pasteKeysOfPrograms_data()
    {
        QTest::addColumn<QStringList>("windowClass");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("selection");
        const QList<int> ctrlV{Qt::Key_Control, Qt::Key_V};
        const QList<int> shiftInsert{Qt::Key_Shift, Qt::Key_Insert};
        const QList<int> ctrlShiftV{Qt::Key_Control, Qt::Key_Shift, Qt::Key_V};
        QTest::newRow("xterm") << QStringList{"xterm", "XTerm"} << shiftInsert << true;
        QTest::newRow("urxvt") << QStringList{"urxvt", "URxvt"} << shiftInsert << true;
        QTest::newRow("gnome-terminal") << QStringList{"gnome-terminal-server", "Gnome-terminal"} << ctrlShiftV
                                        << false;
        QTest::newRow("konsole") << QStringList{"konsole", "konsole"} << ctrlShiftV << false;
        QTest::newRow("xfce4-terminal") << QStringList{"xfce4-terminal", "Xfce4-terminal"} << ctrlShiftV << false;
        QTest::newRow("alacritty") << QStringList{"Alacritty", "Alacritty"} << ctrlShiftV << false;
        QTest::newRow("kitty") << QStringList{"kitty", "kitty"} << ctrlShiftV << false;
        QTest::newRow("another terminal") << QStringList{"my-terminal", "My-Terminal"} << ctrlShiftV << false;
        QTest::newRow("text editor") << QStringList{"gedit", "Gedit"} << ctrlV << false;
        QTest::newRow("no class") << QStringList() << ctrlV << false;
    }
    void pasteKeysOfPrograms()
    {
        QFETCH(QStringList, windowClass);
        QFETCH(QList<int>, keys);
        QFETCH(bool, selection);
        const PasteKeys paste = PasteKeys::forWindowClass(windowClass);
        QCOMPARE(paste.keys.toList(), keys);
        QCOMPARE(paste.selection, selection);
    }

    // --- Enter -------------------------------------------------------------------------

    void oneEnter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("deviceEnters");
        QTest::addColumn<QList<Input>>("keys");
        QTest::newRow("compatibility: the device's") << 0 << 1 << QList<Input>();
        QTest::newRow("dynamic: a key") << 1 << 0 << kEnter;
        QTest::newRow("floating window: a key") << 2 << 0 << kEnter;
    }
    void oneEnter()
    {
        QFETCH(int, mode);
        QFETCH(int, deviceEnters);
        QFETCH(QList<Input>, keys);
        setMode(mode);
        KeyAction action;
        context->selectedAction = &action;
        window->typingEnterSlot(context.get());
        QCOMPARE(sent(), keys);
        QCOMPARE(listener->enters, deviceEnters);
        QVERIFY(!context->selectedAction);
        window->typingEnterSlot(nullptr);
        sent();
        QCOMPARE(listener->enters, deviceEnters);
    }

    // The page's send button sent the text: no Enter of either kind.
    void noEnterAfterThePageSubmitted()
    {
        setMode(0);
        TabInfo tab;
        tab.remark = "webjs";
        WebviewWidget page(QString(), nullptr, tab, nullptr);
        window->page = &page;
        window->typingEnterSlot(context.get());
        QVERIFY(FakeCefBackend::of(&page)->scripts().join("\n").contains("aiPostButton"));
        QVERIFY(sent().isEmpty());
        QCOMPARE(listener->enters, 0);

        // A page that is not an AI page gets nothing, and Enter goes out once.
        WebviewWidget plain(QString(), nullptr, nullptr);
        window->page = &plain;
        window->typingEnterSlot(context.get());
        QVERIFY(FakeCefBackend::of(&plain)->scripts().isEmpty());
        sent();
        QCOMPARE(listener->enters, 1);
        window->page = nullptr;
    }

    // --- AI page mode ------------------------------------------------------------------

    // The whole text goes to the preloaded page; 800 ms later the Enter step
    // runs once and ends the page mode, so the next result is typed.
    void webPageModeSendsTheWholeText()
    {
        setMode(1);
        KeyAction action;
        action.mark = "WebJs";
        WebWindow window1(QString(), action.mark, context.get());
        action.window = &window1;
        context->selectedAction = &action;
        FakeCefBackend* page = FakeCefBackend::of(window1.webView());
        window->typingSlot(context.get(), "world", "", "hello world");
        QCOMPARE(page->scripts().filter("user-message-input").size(), 1);
        QVERIFY(page->scripts().join("\n").contains("hello world"));
        QVERIFY(input.inputs().isEmpty());
        QTest::qWait(600);
        QVERIFY(input.inputs().isEmpty());
        QTRY_COMPARE(input.inputs(), kEnter);
        QVERIFY(!context->selectedAction);

        input.clear();
        window->typingSlot(context.get(), "again", "", "hello world again");
        QCOMPARE(page->scripts().filter("user-message-input").size(), 1);
        QCOMPARE(sent(), (QList<Input>{Input{Input::Text, 0, "again"}}));
    }

    // Partial results within the first 800 ms: the page gets each, but the
    // Enter step runs once, so the page is not sent twice.
    void webPageModeEntersOnce()
    {
        KeyAction action;
        action.mark = "WebJs";
        WebWindow page(QString(), action.mark, context.get());
        action.window = &page;
        context->selectedAction = &action;
        window->typingSlot(context.get(), "he", "", "he");
        QTest::qWait(300);
        window->typingSlot(context.get(), "hello", "he", "hello");
        QCOMPARE(FakeCefBackend::of(page.webView())->scripts().filter("user-message-input").size(), 2);
        QTRY_COMPARE(input.inputs(), kEnter);
        QTest::qWait(700);
        QCOMPARE(input.inputs(), kEnter);
    }

    // Without a preloaded window the text is typed; the Enter step still runs.
    void webPageModeWithoutAWindowTypes()
    {
        KeyAction action;
        action.mark = "WebJs";
        context->selectedAction = &action;
        window->typingSlot(context.get(), "hi", "", "hi");
        QCOMPARE(sent(), (QList<Input>{Input{Input::Text, 0, "hi"}}));
        QTRY_COMPARE(input.inputs().size(), 1 + kEnter.size());
    }

    // The device goes before the Enter step: nothing is sent.
    void webPageEnterAfterTheDeviceWent()
    {
        KeyAction action;
        action.mark = "WebJs";
        context->selectedAction = &action;
        window->typingSlot(context.get(), "hi", "", "hi");
        replaceDevice();
        sent();
        input.clear();
        QTest::qWait(1000);
        QVERIFY(input.inputs().isEmpty());
    }
};

CORVANE_TEST_GUI_MAIN(TestTypingOutput)
#include "tst_typingoutput.moc"
