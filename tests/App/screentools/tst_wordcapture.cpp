#include "TestMain.h"

#include "systems/IWordCapture.h"

#include <QTest>

#include <memory>

// The X11 word-capture kit without an X display: it does not bind, and
// nothing else answers success.
class TestWordCapture : public QObject
{
    Q_OBJECT

private slots:
    void noDisplayNoBind()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        const std::unique_ptr<IWordCapture> kit(createPlatformWordCapture());
        QVERIFY(!kit->bind());
        QVERIFY(!kit->isBound());
        QCOMPARE(kit->setHighlightReadyCallback([](unsigned int, int) { return 0; }), 0);
        QCOMPARE(kit->enableHighlightCapture(1), 0);
        const unsigned short* text = nullptr;
        QCOMPARE(kit->getHighlightText2(0, 0, &text), 0);
        QVERIFY(!text);
        QVERIFY(!kit->unbind());
    }
};

CORVANE_TEST_GUI_MAIN(TestWordCapture)
#include "tst_wordcapture.moc"
