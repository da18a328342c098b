/*
 * Tests the volume bar by rendering it on white and probing single pixels at computed positions.
 * Lit bars are recognised by a colour range, unlit ones and gaps by closeness to a known colour.
 * With the default ten bars, spacing of 5 and padding of 3, the tests work out where each bar
 * lies, for both directions. The remaining tests cover defaults and which setter values are
 * refused.
 */
#include "TestMain.h"
#include "qui/control/BarVolume.h"

#include <cmath>

namespace {

// The backdrop that kUnlit is worked out for: 0.4 * 167 + 0.6 * 255 = 219.8, rounded to 220.
const QColor kWhite(255, 255, 255);
// The unlit grey (167) at opacity 0.4 over white.
const QColor kUnlit(220, 220, 220);

// Fills the background with white, because the unlit bars are translucent and their colour depends
// on what lies behind them.
QImage render(BarVolume& bar, const QSize& size)
{
    bar.resize(size);
    bar.setAutoFillBackground(true);
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, kWhite);
    bar.setPalette(palette);
    return bar.grab().toImage();
}

// Compares channel by channel; the small tolerance absorbs rounding from blending and
// antialiasing.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool isLit(const QColor& c)
{
    // Between the green, yellow and orange stops: never grey, never white.
    return c.red() >= 80 && c.blue() <= 60 && c.green() >= 100;
}

// Puts the colour actually found into the QVERIFY2 message.
QByteArray describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toUtf8();
}

} // namespace

class TestBarVolume : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        BarVolume bar;
        QVERIFY(bar.isHorizontal());
        QCOMPARE(bar.value(), 0);
        QCOMPARE(bar.step(), 10);
        QCOMPARE(bar.space(), 5);
        QCOMPARE(bar.padding(), 3);
        QCOMPARE(bar.radius(), 5);
        QCOMPARE(bar.barBgColor(), QColor(167, 167, 167));
        QCOMPARE(bar.barColorStart(), QColor(85, 255, 0));
        QCOMPARE(bar.barColorMid(), QColor(249, 216, 47));
        QCOMPARE(bar.barColorEnd(), QColor(249, 107, 24));
        QCOMPARE(bar.bgColorStart(), QColor(100, 100, 100));
        QCOMPARE(bar.bgColorEnd(), QColor(60, 60, 60));
        QCOMPARE(bar.sizeHint(), QSize(100, 300));
        QCOMPARE(bar.minimumSizeHint(), QSize(10, 30));
        QCOMPARE(bar.property("step"), QVariant(10));
    }

    void setterRules()
    {
        // Values out of range are ignored and not clamped: 11 leaves the value at 5, and a step of
        // 3 below that value leaves the step at 10. A step equal to the value is accepted.
        BarVolume bar;
        bar.setValue(5);
        bar.setValue(11); // above the bar count
        QCOMPARE(bar.value(), 5);
        bar.setStep(3); // below the value
        QCOMPARE(bar.step(), 10);
        bar.setStep(5);
        QCOMPARE(bar.step(), 5);
        bar.setValue(5);
        QCOMPARE(bar.value(), 5);
        bar.setBarColorMid(Qt::blue);
        QCOMPARE(bar.barColorMid(), QColor(Qt::blue));
    }

    void horizontalGeometry()
    {
        BarVolume bar;
        bar.setValue(3);
        const QImage image = render(bar, QSize(100, 60));
        const int y = 30;
        // (100 - 2*5 - 9*3) / 10 = 6.3 pixels a bar, 3 between them, 5 of margin.
        const double bw = 6.3;
        for (int i = 0; i < 10; ++i) {
            const double left = 5 + i * (bw + 3);
            const double right = left + bw;
            // Bar 0 runs from 5 to 11.3, so it is probed at 6 and 10 and its gap at 12, clear of
            // the blended edge pixels.
            const QColor inside1 = image.pixelColor(int(left) + 1, y);
            const QColor inside2 = image.pixelColor(int(right) - 1, y);
            const QColor gap = image.pixelColor(int(right) + 1, y);
            QVERIFY2(i < 3 ? isLit(inside1) : near(inside1, kUnlit), describe(inside1));
            QVERIFY2(i < 3 ? isLit(inside2) : near(inside2, kUnlit), describe(inside2));
            QVERIFY2(near(gap, kWhite), describe(gap));
            // The bars stop `space` short of the top and bottom edge.
            QVERIFY(near(image.pixelColor(int(left) + 2, 3), kWhite));
            QVERIFY(near(image.pixelColor(int(left) + 2, 56), kWhite));
        }
        // The last bar ends at 5 + 9 * 9.3 + 6.3 = 95, so 96 is already in the right margin.
        QVERIFY(near(image.pixelColor(3, y), kWhite));
        QVERIFY(near(image.pixelColor(96, y), kWhite));
        // Vertical gradient: green at the bottom, the middle colour half-way, orange at the top.
        QVERIFY(near(image.pixelColor(8, 30), QColor(249, 216, 47), 12));
        QVERIFY(image.pixelColor(8, 52).green() > 230 && image.pixelColor(8, 52).red() < 130);
        QVERIFY(image.pixelColor(8, 8).green() < 130 && image.pixelColor(8, 8).red() > 240);
    }

    void zeroShowsOnlyUnlitBars()
    {
        BarVolume bar;
        const QImage image = render(bar, QSize(100, 60));
        for (int i = 0; i < 10; ++i)
            QVERIFY(near(image.pixelColor(int(5 + i * 9.3) + 3, 30), kUnlit));
    }

    void verticalFillsFromTheBottom()
    {
        BarVolume bar;
        bar.setHorizontal(false);
        bar.setValue(3);
        const QImage image = render(bar, QSize(40, 200));
        // (200 - 10 - 27) / 10 = 16.3 pixels a bar.
        for (int i = 0; i < 10; ++i) {
            // 19.3 is a bar plus its gap, and 8.15 is half a bar, which gives the bar's middle.
            const int middle = int(5 + i * 19.3 + 8.15);
            const QColor c = image.pixelColor(20, middle);
            // Rows count from the top, so a value of 3 lights the last three, 7 to 9.
            QVERIFY2(i >= 7 ? isLit(c) : near(c, kUnlit), describe(c));
            QVERIFY(near(image.pixelColor(20, int(5 + i * 19.3 + 16.3) + 1), kWhite)); // the gap below it
        }
        // Bars keep a margin of 5 at the sides as well, leaving 3 and 36 white in a width of 40.
        QVERIFY(near(image.pixelColor(3, 100), kWhite));
        QVERIFY(near(image.pixelColor(36, 100), kWhite));
    }
};

CORVANE_TEST_GUI_MAIN(TestBarVolume)
#include "tst_barvolume.moc"
