/*
 * Checks the two subtitle strips without showing them: how they shorten long text, when they show
 * translations, how settings restyle and paint them, and where they are placed. Tests build their
 * own widgets, so no text or style carries over from one slot to the next. Where settings matter,
 * a Bound value ties a setting record to a DeviceContext, and setContext() hands that context to
 * the widget. Results are read back from the labels, the painted background from an offscreen
 * render, and positions from a static function that needs no window.
 */
#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/SubtitleWidget.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

namespace {

// The distinct last words let a test tell which end of the text survived. The sentence has to stay
// wider than the labels it is put in, or no ellipsis would appear.
const QString kLong = QStringLiteral("The beginning of a very long sentence that keeps growing while the speaker "
                                     "goes on and on without a pause, far wider than any window, until the END");

// Renders the widget into a transparent image and returns the alpha of one pixel, so 0 means that
// nothing covers that pixel. The point is in widget coordinates and must lie inside the widget.
int alphaAt(QWidget& widget, QPoint point)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; without the fill an unpainted pixel would give a
    // random alpha.
    image.fill(Qt::transparent);
    widget.render(&image);
    return qAlpha(image.pixel(point));
}

// Keeps a setting record and the context pointing to it alive together. Declare it before the
// widgets that receive the context, so that it is destroyed after them.
template <typename Setting> struct Bound
{
    Bound() { context.settings = &setting; }
    // The pointer is cleared while both members still exist; afterwards the context goes first and
    // the record second.
    ~Bound() { context.settings = nullptr; }
    Setting setting;
    DeviceContext context;
};

} // namespace

class TestSubtitles : public QObject
{
    Q_OBJECT

private slots:
    // A text too wide for its label loses its beginning: the result starts with the ellipsis
    // U+2026 and keeps the last words.
    void leftElisionKeepsTheEnd()
    {
        Bound<PointerSetting> bound;
        SubtitleWidget single;
        single.setContext(&bound.context);
        single.setFixedSize(400, 200);
        single.showText(kLong);
        const QString shown = single.textLabel()->text();
        QVERIFY(shown.startsWith(QChar(0x2026)));
        QVERIFY(shown.endsWith(QStringLiteral("until the END")));
        // The source text has 60 pixels less than the widget: at a width of 400 it may measure at
        // most 340.
        QVERIFY(QFontMetrics(single.textLabel()->font()).horizontalAdvance(shown) <= 400 - 60);
        single.showTranslatedText(kLong);
        // The translation has a tighter limit, 400 - 80 = 320 pixels, measured with its own
        // label's font.
        QVERIFY(QFontMetrics(single.translationLabel()->font()).horizontalAdvance(single.translationLabel()->text()) <=
                400 - 80);
        QVERIFY(single.translationLabel()->text().endsWith(QStringLiteral("END")));

        // No context is set here, so shortening in the double strip must work without settings.
        DoubleSubtitleWidget both;
        both.setFixedSize(500, 220);
        both.showText(1, kLong);
        QVERIFY(both.label(1, false)->text().endsWith(QStringLiteral("until the END")));
        QVERIFY(both.label(1, false)->text().startsWith(QChar(0x2026)));
        // A short text stays whole.
        both.showText(0, QStringLiteral("short"));
        QCOMPARE(both.label(0, false)->text(), QStringLiteral("short"));
    }

    // The rows cover all four combinations of the two switches. The translation is held back in
    // just one: disabled by the setting and not forced by the widget.
    void translationSwitch_data()
    {
        QTest::addColumn<bool>("translationOff");
        QTest::addColumn<bool>("alwaysShow");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on") << false << false << true;
        QTest::newRow("off") << true << false << false;
        QTest::newRow("off, always shown") << true << true << true;
        QTest::newRow("on, always shown") << false << true << true;
    }

    void translationSwitch()
    {
        QFETCH(bool, translationOff);
        QFETCH(bool, alwaysShow);
        QFETCH(bool, shown);
        Bound<PointerSetting> bound;
        // The setting is a disable flag: true turns translations off.
        bound.setting.subtitle_ui_identify_disable = translationOff;
        const QString text = QStringLiteral("translated");
        const QString expected = shown ? text : QString();

        SubtitleWidget single;
        single.setContext(&bound.context);
        single.setAlwaysShowTranslation(alwaysShow);
        // The label starts with a text of its own, so that a suppressed translation has to empty
        // it. In the row "off" a label still showing "old" fails.
        single.translationLabel()->setText(QStringLiteral("old"));
        single.showTranslatedText(text);
        QCOMPARE(single.translationLabel()->text(), expected);

        DoubleSubtitleWidget both;
        both.setContext(&bound.context);
        both.setAlwaysShowTranslation(alwaysShow);
        for (int line : {1, 0}) {
            both.label(line, true)->setText(QStringLiteral("old"));
            both.showTranslatedText(line, text);
            QCOMPARE(both.label(line, true)->text(), expected);
        }
    }

    // No context: the switch reads as on, translations are shown.
    void missingSwitchShowsTranslations()
    {
        SubtitleWidget single;
        single.showTranslatedText(QStringLiteral("t"));
        QCOMPARE(single.translationLabel()->text(), QStringLiteral("t"));
    }

    void pointerSettingsStyleAndPaint()
    {
        Bound<PointerSetting> bound;
        // The values are set before the context is handed over. The checks follow setContext()
        // directly, so that call has to apply them by itself.
        bound.setting.subtitle_ui_fontSize = 30;
        bound.setting.subtitle_ui_identify_fontColor = QStringLiteral("#123456");
        bound.setting.subtitle_ui_translate_fontColor = QStringLiteral("#654321");
        SubtitleWidget single;
        single.setContext(&bound.context);
        QCOMPARE(single.textLabel()->font().pointSize(), 30);
        QCOMPARE(single.translationLabel()->font().pointSize(), 30);
        QCOMPARE(single.textLabel()->styleSheet(), QStringLiteral("color:#123456;"));
        QCOMPARE(single.translationLabel()->styleSheet(), QStringLiteral("color:#654321;"));
        // With pointer settings the strip paints a half-clear background: 125 of 255 is about 49
        // percent.
        QCOMPARE(alphaAt(single, QPoint(2, 2)), 125);
    }

    // The single strip leaves its font, style sheet and clear background alone when the context
    // holds a PodMouseSetting, even if applySettings() is called outright.
    void podMouseKeepsTheFormsLooks()
    {
        Bound<PodMouseSetting> bound;
        bound.setting.subtitle_ui_fontSize = 40;
        SubtitleWidget single;
        const QFont before = single.textLabel()->font();
        const QString styleBefore = single.textLabel()->styleSheet();
        single.setContext(&bound.context);
        single.applySettings();
        QCOMPARE(single.textLabel()->font(), before);
        QCOMPARE(single.textLabel()->styleSheet(), styleBefore);
        // The comparison before this one shows only that nothing changed; the literal pins what
        // the style sheet is.
        QCOMPARE(single.textLabel()->styleSheet(), QStringLiteral("font: \"Microsoft YaHei UI\";"));
        QCOMPARE(alphaAt(single, QPoint(2, 2)), 0);
    }

    void doubleSubtitleSettingsAndPaint()
    {
        DoubleSubtitleWidget unbound;
        // Without a context the background stays clear; the bound strip further down has alpha 125
        // at the same point.
        QCOMPARE(alphaAt(unbound, QPoint(2, 2)), 0);

        Bound<PodMouseSetting> bound; // no kind check: any record
        bound.setting.double_subtitle_ui_fontSize = 21;
        DoubleSubtitleWidget both;
        both.setContext(&bound.context);
        QCOMPARE(both.label(1, false)->styleSheet(), QStringLiteral("color:#EF9612;"));
        QCOMPARE(both.label(1, true)->styleSheet(), QStringLiteral("color:#EF9612;"));
        QCOMPARE(both.label(0, false)->styleSheet(), QStringLiteral("color:#FFFFFF;"));
        QCOMPARE(both.label(0, true)->font().pointSize(), 21);
        QCOMPARE(alphaAt(both, QPoint(2, 2)), 125);
        QCOMPARE(both.exitButton()->objectName(), QStringLiteral("btnExit"));
        QCOMPARE(both.menuButton()->size(), QSize(32, 32));
    }

    void lineTwoIsIgnored()
    {
        DoubleSubtitleWidget both;
        both.showText(1, QStringLiteral("a"));
        both.showText(0, QStringLiteral("b"));
        both.showTranslatedText(1, QStringLiteral("c"));
        both.showTranslatedText(0, QStringLiteral("d"));
        both.showText(2, QStringLiteral("x"));
        both.showTranslatedText(2, QStringLiteral("y"));
        both.showText(-1, QStringLiteral("z"));
        QCOMPARE(both.label(1, false)->text(), QStringLiteral("a"));
        QCOMPARE(both.label(0, false)->text(), QStringLiteral("b"));
        QCOMPARE(both.label(1, true)->text(), QStringLiteral("c"));
        QCOMPARE(both.label(0, true)->text(), QStringLiteral("d"));
        both.clearText();
        for (int line : {1, 0})
            for (bool translated : {false, true})
                QVERIFY(both.label(line, translated)->text().isEmpty());
    }

    // The strip leaves 40 pixels free at the left and right and sits on the bottom edge of the
    // available area. For the screen below another, y is 1080 + 984 - 220 = 1844 and the width is
    // 1280 - 80 = 1200.
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << 200 << QRect(40, 880, 1840, 200);
        QTest::newRow("task bar at the top") << QRect(0, 40, 1920, 1040) << 200 << QRect(40, 880, 1840, 200);
        QTest::newRow("screen below another") << QRect(0, 1080, 1280, 984) << 220 << QRect(40, 1844, 1200, 220);
        // The area's origin counts even when negative: x is -1280 + 40 = -1240, and y is 100 +
        // 1024 - 220 = 904.
        QTest::newRow("screen to the left") << QRect(-1280, 100, 1280, 1024) << 220 << QRect(-1240, 904, 1200, 220);
    }

    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(int, height);
        QFETCH(QRect, placed);
        QCOMPARE(SubtitleWidget::placement(available, height), placed);
        // QRect::bottom() is y + height - 1 on both sides, so equal values mean that the strip
        // ends exactly at the area's last row, 1079 for full HD.
        QCOMPARE(SubtitleWidget::placement(available, height).bottom(), available.bottom());
    }

    void windowsAreMovableAndCreatedHidden()
    {
        SubtitleWidget single;
        DoubleSubtitleWidget both;
        QCOMPARE(single.objectName(), QStringLiteral("BrethWindowClass"));
        QCOMPARE(both.objectName(), QStringLiteral("DoubleSubtitleWidget"));
        for (QWidget* w : {static_cast<QWidget*>(&single), static_cast<QWidget*>(&both)}) {
            QVERIFY(w->property("canMove").toBool());
            QVERIFY(w->isHidden());
            // Without this attribute the half-clear background could not let the desktop show
            // through.
            QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        }
    }
};

CORVANE_TEST_GUI_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
