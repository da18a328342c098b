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

const QString kAscii = QStringLiteral("Voice typing, tested: 42 words/min? Yes! (a+b)*c = d; x<y>z [ok] {fine} #1 @home $5 50% ~/path-file.");
const QString kChinese = QStringLiteral("今天天气很好，我们一起去公园散步吧！路边的花开得正艳，孩子们在草地上奔跑、欢笑。你听，远处传来悠扬歌声：多么美好的一天？");
const QString kMixed = QStringLiteral("Corvane 语音输入 version 2.5 支持中文和English混合输入，例如：明天上午10点在3号会议室开会，参会人员有Alice、Bob和王小明，请提前15分钟到场带laptop和charger，地址是Main St 88号。");
const QString kBeyondBasicPlane = QStringLiteral("表情\U0001F600\U0001F44D\U0001F389和\U00020000字 ok");
const QString kParagraph = QStringLiteral("春天来了，大地苏醒，万物复苏。田野里的小草从泥土中探出头来，嫩绿嫩绿的，像是给大"
                       "地铺上了一层柔软的地毯。河边的柳树抽出了新的枝条，在微风中轻轻摇摆，仿佛一位少女"
                       "在梳理她长长的秀发。桃花、杏花、梨花竞相开放，红的像火，粉的像霞，白的像雪，把整"
                       "个村庄装点得如同一幅美丽的画卷。蜜蜂和蝴蝶在花丛中飞来飞去，忙着采集花粉。燕子从"
                       "南方飞回来了，在屋檐下筑起了新巢。农民伯伯们也开始忙碌起来，他们扛着锄头走向田间"
                       "，播下希望的种子。孩子们脱下厚厚的棉衣，在草地上放风筝、做游戏，欢声笑语回荡在空"
                       "中。学校里，同学们在老师的带领下学习科学知识，探索自然的奥秘。图书馆里坐满了认真"
                       "读书的学生，他们的眼睛里闪烁着求知的光芒。城市的街道上，行人来来往往，商店里挤满"
                       "了购物的顾客，公园里有人在晨练，有人在下棋，还有人在湖边钓鱼。科学家们正在实验室"
                       "里研究新的技术，希望用语音识别让电脑听懂人们说的每一句话，把声音变成准确的文字，"
                       "输入到任何一个程序里面。这项技术可以帮助不方便打字的人，也能让写作变得更加轻松。"
                       "医生可以用它记录病历，记者可以用它整理采访，学生可以用它做笔记。春天是播种的季节"
                       "，也是充满希望的季节。只要我们辛勤耕耘，到了秋天就一定会有丰硕的收获。让我们珍惜"
                       "美好的春光，努力学习，认真工作，用自己的双手创造更加美好的明天。时间过得很快，一"
                       "转眼春天就要过去了，夏天的脚步已经悄悄临近，荷塘里的荷叶慢慢长大，知了也开始在。");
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

QString visible(const QString& text)
{
    QString shown = text;
    shown.replace('\n', QLatin1String("\\n")).replace('\t', QLatin1String("\\t")).replace('\r', QLatin1String("\\r"));
    return shown;
}

// Where two texts first differ, for the failure message.
QString difference(const QString& got, const QString& expected)
{
    const QVector<uint> a = got.toUcs4();
    const QVector<uint> b = expected.toUcs4();
    int at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto around = [at](const QVector<uint>& cps) {
        return visible(QString::fromUcs4(cps.mid(qMax(0, at - 3), 8).constData(), qMin(8, int(cps.size()) - qMax(0, at - 3))));
    };
    return QStringLiteral("%1 of %2 characters, first difference at %3: got \"%4\", expected \"%5\"")
        .arg(a.size())
        .arg(b.size())
        .arg(at)
        .arg(around(a), around(b));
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
