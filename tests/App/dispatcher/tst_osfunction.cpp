/*
 * Checks the OS input actions by the exact order of their key events, using a fake simulator that
 * records the events, and checks how an address is completed and opened. The fake is installed
 * once for the whole class and emptied before each test, so no row sees the events of another. A
 * row of keys() names its action by number; the test makes that one call and compares the full
 * recorded list, so a missing, extra or swapped event fails it.
 */
#include "DispatcherFixture.h"
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/fake/FakeInputSimulator.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

using DispatcherTest::UrlCatcher;

namespace {

using Input = FakeInputSimulator::Input;

Input down(int key)
{
    return {Input::Down, key, QString()};
}
Input up(int key)
{
    return {Input::Up, key, QString()};
}


} // namespace

// QTest keeps column values in QVariant, so the list type has to be declared before addColumn and
// QFETCH use it. The macro specialises a Qt template and therefore stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(QList<Input>)

class TestOsFunction : public QObject
{
    Q_OBJECT

private:
    FakeInputSimulator fake;

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        setInputSimulator(&fake);
    }
    // Takes the pointer to the member fake out again before the test object is destroyed.
    void cleanupTestCase() { setInputSimulator(nullptr); }
    // Resetting the refusal matters as much as clearing the events: refusedDesktopKeysAreLogged()
    // leaves NoDisplay set.
    void init() { fake.clear(), fake.refuseWith(IInputSimulator::NoError); }

    void keys_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<Input>>("inputs");
        QTest::newRow("enter") << 0 << 0 << 0 << QList<Input>{down(Qt::Key_Return), up(Qt::Key_Return)};
        QTest::newRow("backspace") << 1 << 0 << 0 << QList<Input>{down(Qt::Key_Backspace), up(Qt::Key_Backspace)};
        QTest::newRow("desktop: Super released first")
            << 2 << 0 << 0
            << QList<Input>{down(Qt::Key_Super_L), down(Qt::Key_D), up(Qt::Key_Super_L), up(Qt::Key_D)};
        QTest::newRow("switch window")
            << 3 << 0 << 0 << QList<Input>{down(Qt::Key_Alt), down(Qt::Key_Tab), up(Qt::Key_Alt), up(Qt::Key_Tab)};
        // The mask is built as Shift | Control, yet Control is expected first: a mask holds no
        // order, so the order comes from keyChord() itself.
        QTest::newRow("ctrl+shift+a: modifiers released in press order, the key last")
            << 4 << int(Qt::ShiftModifier | Qt::ControlModifier) << int(Qt::Key_A)
            << QList<Input>{down(Qt::Key_Control), down(Qt::Key_Shift), down(Qt::Key_A),
                            up(Qt::Key_Control), up(Qt::Key_Shift), up(Qt::Key_A)};
        QTest::newRow("all three modifiers in order")
            << 4 << int(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier) << int(Qt::Key_Z)
            << QList<Input>{down(Qt::Key_Control), down(Qt::Key_Alt), down(Qt::Key_Shift), down(Qt::Key_Z),
                            up(Qt::Key_Control), up(Qt::Key_Alt), up(Qt::Key_Shift), up(Qt::Key_Z)};
        QTest::newRow("f5 alone") << 4 << 0 << int(Qt::Key_F5) << QList<Input>{down(Qt::Key_F5), up(Qt::Key_F5)};
        QTest::newRow("return is Return")
            << 4 << 0 << int(Qt::Key_Return) << QList<Input>{down(Qt::Key_Return), up(Qt::Key_Return)};
    }
    void keys()
    {
        QFETCH(int, action);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(QList<Input>, inputs);
        OsFunctionImpl os;
        switch (action) {
        case 0:
            os.pressEnter();
            break;
        case 1:
            os.pressBackspace();
            break;
        case 2:
            os.showDesktop();
            break;
        case 3:
            os.switchWindow();
            break;
        // Action 4 ends here and is the one case that reads the modifiers and key columns; the
        // rows for 0 to 3 leave them at 0.
        default:
            os.keyChord(modifiers, key);
        }
        QCOMPARE(fake.inputs(), inputs);
    }

    void refusedDesktopKeysAreLogged()
    {
        fake.refuseWith(IInputSimulator::NoDisplay);
        // Drops the lines logged earlier, so that a match below can come only from this
        // showDesktop() call.
        TestSupport::takeLog();
        OsFunctionImpl().showDesktop();
        bool logged = false;
        for (const QString& line : TestSupport::takeLog())
            logged = logged || line.contains("SendInput failed: 0x1");
        QVERIFY(logged);
    }

    void openUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https kept") << "https://a.example/x?q=1" << "https://a.example/x?q=1";
        QTest::newRow("http kept") << "http://a.example/" << "http://a.example/";
        QTest::newRow("no scheme") << "a.example/s?wd=" << "http://a.example/s?wd=";
        QTest::newRow("upper-case scheme is not one") << "HTTPS://a.example" << "http://https//a.example";
        QTest::newRow("empty") << "" << "http:";
    }
    void openUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        // Has to exist before openUrl() is called, as it collects the addresses that are opened.
        UrlCatcher catcher;
        OsFunctionImpl().openUrl(url);
        QCOMPARE(OsFunctionImpl::withScheme(url).isEmpty(), false);
        if (url.isEmpty()) {
            QCOMPARE(OsFunctionImpl::withScheme(url), QString("http://"));
            return;
        }
        QCOMPARE(catcher.urls, QStringList{opened});
    }
};

CORVANE_TEST_GUI_MAIN(TestOsFunction)
#include "tst_osfunction.moc"
