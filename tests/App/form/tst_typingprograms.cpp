// The typing output into programs that nobody here wrote, as a user's
// focused application: a GTK 3 text view, xterm running cat and a Qt text
// editor, each a process of its own, in typing and in paste mode. Each text
// must arrive exactly: ASCII with punctuation, Chinese with full-width
// punctuation, mixed text, characters beyond the basic plane, line breaks
// and tabs, and a long Chinese paragraph, which is pasted through the
// clipboard and leaves the user's clipboard as it was. A program that falls
// behind (stopped for a moment) still reads each character right.
//
// CORVANE_TYPING_ROUNDS (default 1) repeats every case; with
// CORVANE_TYPING_LOAD set, one busy loop per core loads the machine
// meanwhile; CORVANE_TYPING_WM names a window manager to run.
#include "MainWindowFixture.h"
#include "TestMain.h"
#include "TypingTexts.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "systems/IInputSimulator.h"

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Last: Xlib's macros clash with Qt's headers.
#include "TypingTargets.h"

using namespace TypingTargets;

namespace {

const int kTypingMode = 1;
const int kPasteMode = 2;

using namespace TypingTexts;
const QString kUserClipboard = QStringLiteral("the user's own clipboard 用户的剪贴板");

// One busy loop per core while it lives.
class BusyLoops
{
public:
    explicit BusyLoops(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

int rounds()
{
    const int rounds = qEnvironmentVariableIntValue("CORVANE_TYPING_ROUNDS");
    return rounds > 0 ? rounds : 1;
}

} // namespace

Q_DECLARE_METATYPE(TypingTargets::Kind)

class TestTypingPrograms : public QObject
{
    Q_OBJECT

private:
    Display* m_x = nullptr;
    QProcess m_windowManager;
    std::unique_ptr<Target> m_targets[3];
    std::unique_ptr<IInputSimulator> m_input;
    std::unique_ptr<TestMainWindow> m_window;
    std::unique_ptr<BusyLoops> m_load;
    MouseSetting m_settings;
    DeviceContext m_context;

    Target& target(Kind kind) { return *m_targets[kind]; }

    // Types (or pastes) the text as one result and waits until it went out.
    void output(int mode, const QString& text)
    {
        m_settings.asr_typingOutputMode = mode;
        m_window->typingSlot(&m_context, text, QString(), text, -1);
    }

    static void addTargetRows(const char* what, const std::function<void(const QByteArray&, Kind)>& add)
    {
        for (Kind kind : {Gtk, XTerm, QtEditor})
            add(QByteArray(nameOf(kind)) + " " + what, kind);
    }

private slots:
    void initTestCase()
    {
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        const QString manager = qEnvironmentVariable("CORVANE_TYPING_WM");
        if (!manager.isEmpty()) {
            m_windowManager.start(manager, QStringList());
            QVERIFY2(m_windowManager.waitForStarted(), qPrintable(manager));
            QVERIFY(QTest::qWaitFor([this] { return windowManagerRuns(m_x); }, 10000));
        }
        for (Kind kind : {Gtk, XTerm, QtEditor}) {
            m_targets[kind] = std::make_unique<Target>(kind, m_x);
            QString why;
            QVERIFY2(m_targets[kind]->start(&why), qPrintable(why));
        }
        m_window = std::make_unique<TestMainWindow>();
        m_input.reset(createPlatformInputSimulator());
        setInputSimulator(m_input.get());
        m_context.settings = &m_settings;
        if (qEnvironmentVariableIsSet("CORVANE_TYPING_LOAD"))
            m_load = std::make_unique<BusyLoops>(std::max(1u, std::thread::hardware_concurrency()));
    }
    void cleanupTestCase()
    {
        m_load.reset();
        if (m_window)
            m_window->waitForTyping(30000);
        setInputSimulator(nullptr);
        m_input.reset();
        m_window.reset();
        for (auto& target : m_targets)
            target.reset();
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.kill();
            m_windowManager.waitForFinished();
        }
        if (m_x)
            XCloseDisplay(m_x);
    }

    void texts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QList<std::tuple<const char*, QString, QString>> texts{
            {"ascii", kAscii, kAscii},
            {"chinese", kChinese, kChinese},
            {"mixed", kMixed, kMixed},
            {"beyond the basic plane", kBeyondBasicPlane, kBeyondBasicPlane},
            {"line break and tab", QStringLiteral("line one\nline two\tcolumn"),
             QStringLiteral("line one\nline two\tcolumn")},
            {"CR LF", QStringLiteral("line one\r\nline two"), QStringLiteral("line one\nline two")},
            {"paragraph", kParagraph, kParagraph},
        };
        for (int mode : {kTypingMode, kPasteMode}) {
            for (const auto& entry : texts) {
                const QByteArray what = QByteArray(mode == kTypingMode ? "typing " : "paste ") + std::get<0>(entry);
                addTargetRows(what, [&](const QByteArray& row, Kind kind) {
                    QTest::newRow(row.constData()) << kind << mode << std::get<1>(entry) << std::get<2>(entry);
                });
            }
        }
    }
    void texts()
    {
        QFETCH(Kind, kind);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Target& program = target(kind);
        QVERIFY(program.focus());
        for (int round = 1; round <= rounds(); ++round) {
            const QString at = QStringLiteral("round %1 of %2: ").arg(round).arg(rounds());
            QVERIFY(program.clear());
            // The user copied something in another program just before.
            QVERIFY(target(Gtk).ownClipboard(kUserClipboard));
            output(mode, text);
            (void)QTest::qWaitFor([&] { return program.received() == expected; }, 30000);
            QVERIFY2(program.received() == expected, qPrintable(at + difference(program.received(), expected)));
            QVERIFY(m_window->waitForTyping(30000));
            // Typing leaves the user's clipboard as it was, also after a paste.
            if (mode == kTypingMode)
                QCOMPARE(QGuiApplication::clipboard()->text(), kUserClipboard);
        }
    }

    // Two results in paste mode right after each other: the second waits
    // until the first was pasted.
    void twoPastesInARow_data()
    {
        QTest::addColumn<Kind>("kind");
        addTargetRows("two", [](const QByteArray& row, Kind kind) { QTest::newRow(row.constData()) << kind; });
    }
    void twoPastesInARow()
    {
        QFETCH(Kind, kind);
        Target& program = target(kind);
        QVERIFY(program.focus());
        for (int round = 1; round <= rounds(); ++round) {
            QVERIFY(program.clear());
            output(kPasteMode, QStringLiteral("第一句。"));
            output(kPasteMode, QStringLiteral("second one."));
            const QString expected = QStringLiteral("第一句。second one.");
            (void)QTest::qWaitFor([&] { return program.received() == expected; }, 30000);
            QVERIFY2(program.received() == expected, qPrintable(difference(program.received(), expected)));
            QVERIFY(m_window->waitForTyping(30000));
        }
    }

    // The program stops for a moment while the text is typed, as on a busy
    // machine, and reads each key's mapping late: no spare keycode may be
    // mapped anew before then.
    void stalledProgram_data()
    {
        QTest::addColumn<Kind>("kind");
        addTargetRows("chinese", [](const QByteArray& row, Kind kind) { QTest::newRow(row.constData()) << kind; });
    }
    void stalledProgram()
    {
        QFETCH(Kind, kind);
        Target& program = target(kind);
        QVERIFY(program.focus());
        for (int round = 1; round <= rounds(); ++round) {
            QVERIFY(program.clear());
            program.pause();
            output(kTypingMode, kChinese);
            QTest::qWait(400);
            program.resume();
            (void)QTest::qWaitFor([&] { return program.received() == kChinese; }, 30000);
            QVERIFY2(program.received() == kChinese, qPrintable(difference(program.received(), kChinese)));
            QVERIFY(m_window->waitForTyping(30000));
        }
    }
};

CORVANE_TEST_GUI_MAIN(TestTypingPrograms)
#include "tst_typingprograms.moc"
