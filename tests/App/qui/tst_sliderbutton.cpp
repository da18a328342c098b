/*
 * Exercises AnimationButton and CustomSliderEx through their public calls, simulated clicks and
 * grabbed images. Animation ticks are fired by hand, so the pulse is checked value by value
 * without waiting for a timer. The slider tests follow a position from setValue or a click to the
 * step it selects, then to the number emitted through slotSetValue and the colour kept in marks().
 * Tests that click the slider or read its painting show the widget and wait for exposure first,
 * because they depend on its laid-out geometry.
 */
#include "LogCollector.h"
#include "TestMain.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/CustomSliderEx.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Takes the first argument of each recorded emission, in emission order, so a whole sequence can
// be compared at once. The spied signal must carry at least one argument convertible to int.
QList<int> emitted(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toInt();
    return values;
}

// The x is in the slider's own coordinates. Half the height keeps the click inside the slider, so
// x alone decides which step it hits.
void clickAt(ChildQSlider* slider, int x)
{
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
}

// Red pixels in the band above the slider, left of x or from x on.
int redPixels(const QImage& image, int top, int bottom, int fromX, int toX)
{
    int n = 0;
    // The band can begin above the image when the slider sits near the top of its parent, so top
    // is clamped to 0; x is clamped on both sides. The caller must keep bottom within the image
    // height.
    for (int y = qMax(0, top); y < bottom; ++y)
        for (int x = qMax(0, fromX); x < qMin(image.width(), toX); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The green and blue limits keep white (255, 255, 255) from counting as red, and the
            // red limit excludes black. Pale, blended glyph edges are left out too, so the count
            // is lower than the number of touched pixels.
            n += (c.red() > 150 && c.green() < 80 && c.blue() < 80) ? 1 : 0;
        }
    return n;
}

} // namespace

class TestSliderButton : public QObject
{
    Q_OBJECT

private slots:
    void animationNeedsInit()
    {
        // The collector goes in before start(), so that the line start() logs is captured.
        TestSupport::installLogCollector();
        AnimationButton button;
        // Without initAnimation() there is no timer, so start() logs one line and creates no
        // effect.
        button.start(10);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Timer is not created in AnimationButton"),
                 1);
        QVERIFY(!button.graphicsEffect());
        button.stop(); // nothing to stop
        QVERIFY(!button.isWorking());
        // The working flag can be set although no timer exists.
        button.setWorking(true);
        QVERIFY(button.isWorking());
    }

    void opacityPulse()
    {
        AnimationButton button;
        button.initAnimation();
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect());
        QVERIFY(effect);
        // The timer is looked up as a child of the button, which lets the test fire it directly.
        auto* timer = button.findChild<QTimer*>();
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QSignalSpy ticks(&button, &AnimationButton::sigTimeout);

        QList<float> applied;
        for (int i = 0; i < 45; ++i) {
            applied << button.opacity();
            // Invoking the timeout signal by name runs one animation step synchronously, so 45
            // steps need neither an event loop nor real time.
            QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
            // A tick applies the opacity held before it and then steps the value. The second tick
            // therefore applies 1.05, which the effect limits to 1.0, while opacity() itself is
            // not limited.
            QCOMPARE(effect->opacity(), qBound(0.0, double(applied.last()), 1.0));
            if (i == 0)
                QVERIFY(button.isFading()); // 1.05 turned it
        }
        QCOMPARE(ticks.size(), 45);
        QCOMPARE(applied.at(0), 1.0f);
        QVERIFY(qAbs(applied.at(1) - 1.05f) < 1e-5);
        // Down in steps of 0.05 until below 0.1, then up again.
        int lowest = 1;
        // The values run 1.0, 1.05, 1.0, 0.95 and so on, so the fall starts at index 1. It takes
        // about 20 steps, which leaves lowest + 5 well inside the 45 recorded values.
        while (applied.at(lowest + 1) < applied.at(lowest))
            ++lowest;
        for (int i = 2; i <= lowest; ++i)
            QVERIFY(qAbs(applied.at(i - 1) - applied.at(i) - 0.05f) < 1e-4);
        // Float rounding decides whether a value near 0.10 already counts as below 0.1. The turn
        // may thus come near 0.10 or one step later near 0.05, and these limits accept both.
        QVERIFY(applied.at(lowest) < 0.1f && applied.at(lowest) > 0.04f);
        QVERIFY(applied.at(lowest + 1) > applied.at(lowest));
        // A second rise further on shows that the direction has really turned, not just one value.
        QVERIFY(applied.at(lowest + 5) > applied.at(lowest + 4));

        button.start(5);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5);
        button.stop();
        QVERIFY(!timer->isActive());
        // Stopping returns the effect to full opacity, wherever in the pulse the button was.
        QCOMPARE(effect->opacity(), 1.0);
    }

    void newSlider()
    {
        CustomSliderEx ex;
        ChildQSlider* slider = ex.slider();
        QCOMPARE(slider->objectName(), QStringLiteral("CustomSlider"));
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 3);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->tickPosition(), QSlider::TicksAbove);
        QCOMPARE(slider->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(ex.marks().keys(), (QList<int>{0, 1, 2, 3}));
        QList<int> values;
        for (const CustomSliderEx::ScaleMark& mark : ex.marks()) {
            values << mark.value;
            QCOMPARE(mark.color, QColor(Qt::black));
        }
        // Steps 1 and 2 both carry 1200, so an emitted number does not always identify its step.
        QCOMPARE(values, (QList<int>{800, 1200, 1200, 1600}));
    }

    void movingEmitsTheStepNumber()
    {
        CustomSliderEx ex;
        QSignalSpy spy(&ex, &CustomSliderEx::slotSetValue);
        // A slider reports a change only when its value differs. It starts at 0, so 3, 1, 0 gives
        // three changes.
        ex.slider()->setValue(3);
        ex.slider()->setValue(1);
        ex.slider()->setValue(0);
        QCOMPARE(emitted(spy), (QList<int>{1600, 1200, 800}));
        ex.slider()->setValue(3);
        QCOMPARE(ex.marks()[3].color, QColor(Qt::red));
        // Steps 0 and 1 were current earlier in this test, so black here means that leaving a step
        // resets its colour.
        for (int step : {0, 1, 2})
            QCOMPARE(ex.marks()[step].color, QColor(Qt::black));
    }

    void clicksSnapToSteps()
    {
        CustomSliderEx ex;
        ex.resize(330, 80);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        ChildQSlider* slider = ex.slider();
        // One step's width, with three gaps between the four steps. The clicks below are fractions
        // of it: 0.75 gives step 1 and 0.65 gives step 0.
        const int sw = slider->width() / 3;
        QSignalSpy spy(&ex, &CustomSliderEx::slotSetValue);
        clickAt(slider, int(0.75 * sw)); // past seven tenths: the next step
        clickAt(slider, int(0.65 * sw)); // before it: step 0
        clickAt(slider, int(2.72 * sw));
        clickAt(slider, int(1.5 * sw));
        clickAt(slider, slider->width() - 1); // beyond the last step: clamped
        // The clicks select steps 1, 0, 3, 1, 3. Neighbouring clicks differ in step, so each one
        // moves the slider and emits.
        QCOMPARE(emitted(spy), (QList<int>{1200, 800, 1600, 1200, 1600}));
        QCOMPARE(slider->value(), 3);
    }

    void scaleRange()
    {
        TestSupport::installLogCollector();
        CustomSliderEx ex;
        // A reversed range is refused as a whole: the old maximum of 3 stays and one line is
        // logged.
        ex.setSliderScaleRange(4, 0);
        QCOMPARE(ex.slider()->maximum(), 3);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Failed to setSliderScaleRange: "), 1);

        ex.setSliderScaleRange(0, 5);
        QCOMPARE(ex.slider()->maximum(), 5);
        QSignalSpy spy(&ex, &CustomSliderEx::slotSetValue);
        ex.slider()->setValue(5); // a step without a number
        QCOMPARE(emitted(spy), QList<int>{0});
        // Steps 0 to 5 make six marks. The two added ones follow the same colour rule, with red
        // for the current step only.
        QCOMPARE(ex.marks().size(), 6);
        QCOMPARE(ex.marks()[4].color, QColor(Qt::black));
        QCOMPARE(ex.marks()[5].color, QColor(Qt::red));
    }

    void numbersPaintedAboveTheirSteps()
    {
        CustomSliderEx ex;
        ex.resize(400, 100);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        ex.slider()->setValue(2);
        const QImage image = ex.grab().toImage();
        // The numbers are looked for in the 40 pixels above the slider. Widget coordinates index
        // the grabbed image directly, which assumes a device pixel ratio of 1.
        const int top = ex.slider()->y() - 40;
        const int bottom = ex.slider()->y();
        const int spacing = (ex.slider()->width() - 10) / 3;
        // Step 2's number is red; the numbers of steps 0 and 1 are black.
        QVERIFY(redPixels(image, top, bottom, 2 * spacing, 3 * spacing) > 10);
        // Step 1 shows 1200 just like step 2, so finding no red here proves that the colour
        // follows the step and not the number.
        QCOMPARE(redPixels(image, top, bottom, 0, 2 * spacing), 0);
        QCOMPARE(redPixels(image, top, bottom, 3 * spacing, image.width()), 0);
        // The absence of red would also hold if nothing had been painted, so step 0's dark pixels
        // are counted as well.
        int dark = 0;
        for (int y = qMax(0, top); y < bottom; ++y)
            for (int x = 0; x < spacing; ++x)
                dark += image.pixelColor(x, y).lightness() < 60 ? 1 : 0;
        QVERIFY(dark > 10);
    }

    void emptyRangePaintsWithoutDividing()
    {
        CustomSliderEx ex;
        // Equal ends are accepted, unlike a reversed range. They leave one step and no gap to
        // divide the width by.
        ex.setSliderScaleRange(0, 0);
        QCOMPARE(ex.slider()->maximum(), 0);
        ex.resize(200, 80);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        const QImage image = ex.grab().toImage(); // crashed with a division by zero before
        QVERIFY(!image.isNull());
    }

    void narrowSliderIgnoresClicks()
    {
        CustomSliderEx ex;
        // Integer division of 2 pixels by three gaps gives a step width of 0, so a click cannot be
        // turned into a step.
        ex.slider()->setFixedWidth(2);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        QSignalSpy spy(&ex, &CustomSliderEx::slotSetValue);
        clickAt(ex.slider(), 1);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(ex.slider()->value(), 0);
    }
};

CORVANE_TEST_GUI_MAIN(TestSliderButton)
#include "tst_sliderbutton.moc"
