/*
 * Checks which icon font serves a glyph, that the glyphs can really be drawn, and how buttons and
 * layouts take on icons, colours and screen scaling. The font choice hangs on one process-wide
 * selector set by setIconFontType(), which init() and cleanup() put back to automatic around each
 * test. Drawing is verified by comparing rendered images pixel by pixel with ones made by the same
 * IconHelper, so expected and actual pictures must share glyph, size and colour. The last test
 * covers StyleHelper, whose metrics are static as well and are therefore restored at its end.
 */
#include "../systems/HookTestUtil.h"
#include "TestMain.h"
#include "TestSupport.h"

#include "util/IconHelper.h"
#include "util/StyleHelper.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// These are the family names the fonts carry inside their files; Qt finds an installed font by
// that name and not by its file name.
const QString kIconfont = QStringLiteral("iconfont");
const QString kAwesome = QStringLiteral("FontAwesome");
const QString kAwesome6 = QStringLiteral("Font Awesome 6 Pro Regular");
const QString kWeather = QStringLiteral("pe-icon-set-weather");

QImage iconImage(QAbstractButton* button)
{
    // Rendered at the button's own icon size, so the image can be compared directly with a
    // getPixmap() result of the same size.
    return button->icon().pixmap(button->iconSize()).toImage();
}

} // namespace

class TestIconHelper : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        HookTest::installLog();
        // A negative selector means that the font is chosen from the glyph's code point.
        IconHelper::setIconFontType(-1);
    }
    // Runs even after a failed check has ended a test early, so a fixed selector cannot leak out
    // of it.
    void cleanup() { IconHelper::setIconFontType(-1); }

    void fourFontsWithTheirFamilies()
    {
        IconHelper::initFont();
        const QList<IconHelper*> helpers = IconHelper::instances();
        QCOMPARE(helpers.size(), 4);
        // Same order as the selectors 0 to 3 in fontForGlyph_data(), so a helper's place in the
        // list is also its selector.
        const QStringList families{kIconfont, kAwesome, kAwesome6, kWeather};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(helpers.at(i)->iconFont().family(), families.at(i));
            QCOMPARE(helpers.at(i)->iconFont().hintingPreference(), QFont::PreferNoHinting);
            // QFont::family() merely repeats the name that was asked for, installed or not.
            // Looking in the font database proves that the file was loaded.
            QVERIFY(QFontDatabase().families().contains(families.at(i)));
        }
        QCOMPARE(IconHelper::iconfontFont().family(), kIconfont);
        QCOMPARE(IconHelper::weatherFont().family(), kWeather);
        QVERIFY(QFontMetrics(IconHelper::fontAwesomeFont()).inFont(QChar(0xF072)));

        IconHelper::initFont();
        // The lists hold pointers, so equality means the same objects and not just equal fonts;
        // buttons and callers may keep them across a second initFont().
        QCOMPARE(IconHelper::instances(), helpers); // still the same four
    }

    // Every glyph the program draws, drawn as its buttons draw it: with the
    // installed icon font under the family the title panels choose. A code
    // point the font lacks would show an empty box.
    void programGlyphsAreInTheFont_data()
    {
        QTest::addColumn<int>("glyph");
        // Labels for programGlyphs(), matched by position. A glyph added there needs a name here
        // at the same place, and the size check stops the loop from running past the shorter list.
        const QStringList names{"menu", "minimise", "maximise", "restore", "close", "refresh", "add"};
        const QList<int> glyphs = IconHelper::programGlyphs();
        QCOMPARE(glyphs.size(), names.size());
        for (int i = 0; i < glyphs.size(); ++i)
            QTest::newRow(qPrintable(names.at(i))) << glyphs.at(i);
    }
    void programGlyphsAreInTheFont()
    {
        QFETCH(int, glyph);
        IconHelper::setIconFontType(0); // as the title panels do
        IconHelper* helper = IconHelper::helperForGlyph(glyph);
        const QFont font = helper->iconFont();
        // QFontInfo tells which font Qt really uses, whereas QFont would still give the requested
        // name after a substitution.
        QCOMPARE(QFontInfo(font).family(), kIconfont); // the installed font, not a fallback
        const QString code = QStringLiteral("U+%1").arg(QString::number(glyph, 16).toUpper());
        QVERIFY2(QFontMetrics(font).inFontUcs4(uint(glyph)),
                 qPrintable(code + " is not in the font " + kIconfont));
        QVERIFY(IconHelper::missingGlyphs(font, {glyph}).isEmpty());

        // A 36 pixel glyph in a 48 by 48 image, which leaves a margin around it.
        const QImage drawn = helper->getPixmap(Qt::black, glyph, 36, 48, 48).toImage();
        // Counts pixels that are more than half opaque. The faint edges left by smoothing do not
        // count, and over 20 of the 2304 pixels have to be solid.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128 ? 1 : 0;
        }
        QVERIFY2(inked > 20, qPrintable(code + " draws nothing"));
        // Not the box the font engine draws for a code point it lacks.
        uint absent = 0xE000;
        // Walks up from the start of the private use area to the first code point without a glyph.
        // It stops at U+E600 at the latest, which missingGlyphsOfAFont() shows to be absent.
        while (QFontMetrics(font).inFontUcs4(absent))
            ++absent;
        QVERIFY(drawn != helper->getPixmap(Qt::black, int(absent), 36, 48, 48).toImage());
    }

    // The check behind the start-up warning finds code points the font lacks.
    void missingGlyphsOfAFont()
    {
        const QFont font = IconHelper::iconfontFont();
        // The absent code points come back in the order given, not sorted: U+E64C stays ahead of
        // U+E600, and the present one between them is left out.
        QCOMPARE(IconHelper::missingGlyphs(font, {0xE64C, IconHelper::GlyphClose, 0xE600}),
                 (QList<int>{0xE64C, 0xE600}));
        QCOMPARE(IconHelper::missingGlyphs(font, IconHelper::programGlyphs()), QList<int>());
        // A glyph of another installed icon font is not one of this font's.
        QVERIFY(QFontMetrics(IconHelper::fontAwesomeFont()).inFontUcs4(0xF008));
        // U+F008 was just shown to exist in FontAwesome, so this fails if the check lets another
        // installed font fill the gap.
        QCOMPARE(IconHelper::missingGlyphs(font, {0xF008}), QList<int>{0xF008});
        // Qt would quietly substitute another font for an unknown family; the check must report
        // the glyph as missing all the same.
        QCOMPARE(IconHelper::missingGlyphs(QFont(QStringLiteral("Corvane No Such Font")),
                                           {IconHelper::GlyphClose}),
                 QList<int>{IconHelper::GlyphClose});
    }

    void fontForGlyph_data()
    {
        // In automatic mode two ranges belong to iconfont, U+E502 to U+E792 and U+E8D6 to U+EA5C,
        // both ends included. The other glyphs tried here fall to FontAwesome. The rows sit on the
        // edges, such as U+E792 inside and U+E793 outside.
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("family");

        QTest::newRow("auto, U+E624") << -1 << 0xE624 << kIconfont;
        QTest::newRow("auto, U+E502 first of range") << -1 << 0xE502 << kIconfont;
        QTest::newRow("auto, U+E792 last of range") << -1 << 0xE792 << kIconfont;
        QTest::newRow("auto, U+E501 before range") << -1 << 0xE501 << kAwesome;
        QTest::newRow("auto, U+E793 after range") << -1 << 0xE793 << kAwesome;
        QTest::newRow("auto, U+E8C9 between ranges") << -1 << 0xE8C9 << kAwesome;
        QTest::newRow("auto, U+E8D6 second range") << -1 << 0xE8D6 << kIconfont;
        QTest::newRow("auto, U+EA5C end of second") << -1 << 0xEA5C << kIconfont;
        QTest::newRow("auto, U+EA5D past it") << -1 << 0xEA5D << kAwesome;
        QTest::newRow("auto, U+F072") << -1 << 0xF072 << kAwesome;
        QTest::newRow("negative is auto") << -9 << 0xE624 << kIconfont;
        // A selector of 0 or more ignores the ranges: U+F072 goes to iconfont here, although
        // automatic mode gives it to FontAwesome.
        QTest::newRow("0 takes every glyph") << 0 << 0xF072 << kIconfont;
        QTest::newRow("1") << 1 << 0xE624 << kAwesome;
        QTest::newRow("2") << 2 << 0xF072 << kAwesome6;
        QTest::newRow("3") << 3 << 0xF072 << kWeather;
        // There is no fifth font or beyond, so a selector of 7 falls back to FontAwesome.
        QTest::newRow("7 is like 1") << 7 << 0xE624 << kAwesome;
    }
    void fontForGlyph()
    {
        QFETCH(int, selector);
        QFETCH(int, glyph);
        QFETCH(QString, family);
        IconHelper::setIconFontType(selector);
        QCOMPARE(IconHelper::helperForGlyph(glyph)->iconFont().family(), family);

        QPushButton button;
        // setIcon() shows the glyph as the button's text in the icon font, not as a picture. The
        // glyphs used lie below U+10000, so one QChar holds each of them.
        IconHelper::setIcon(&button, glyph, 20);
        QCOMPARE(button.font().family(), family);
        QCOMPARE(button.font().pixelSize(), 20);
        QCOMPARE(button.text(), QString(QChar(glyph)));
    }

    void earlierButtonsKeepTheirSize()
    {
        QPushButton big, small;
        IconHelper::setIcon(&big, 0xF072, 30);
        // Both buttons use the same helper. The size must go on each button's own copy of the
        // font; if it went on the shared one, the second call could shrink the first button.
        IconHelper::setIcon(&small, 0xF072, 10);
        QCOMPARE(big.font().pixelSize(), 30);
        QCOMPARE(small.font().pixelSize(), 10);
    }

    void missingOrBrokenFontLeavesTheDefault()
    {
        IconHelper missing(QStringLiteral("/nonexistent/corvane.ttf"), QStringLiteral("Corvane Missing"));
        // With no file to load the helper keeps a default QFont, so widgets using it still show
        // readable text.
        QCOMPARE(missing.iconFont(), QFont());
        QVERIFY(!HookTest::logHas(HookTest::takeLog(), QStringLiteral("add font")));

        TestSupport::TempAppDir dir;
        const QString broken = dir.filePath("broken.ttf");
        // This file exists, so loading is attempted and logged before it fails, unlike the absent
        // file above, which leaves no "add font" line.
        QVERIFY(TestSupport::writeFile(broken, "not a font"));
        IconHelper bad(broken, QStringLiteral("Corvane Broken"));
        QCOMPARE(bad.iconFont(), QFont());
        const QStringList log = HookTest::takeLog();
        QVERIFY(HookTest::logHas(log, QStringLiteral("add font \"Corvane Broken\"")));
        QVERIFY(HookTest::logHas(log, QStringLiteral("load Corvane Broken error")));
    }

    void addOtfFont()
    {
        QFont font(QStringLiteral("Sans"));
        // A failed load must leave the caller's font as it was, which is why it starts with a name
        // that can be recognised.
        QVERIFY(!IconHelper::addOtfFont(QStringLiteral("/nonexistent/Poppins_Regular.otf"), font));
        QCOMPARE(font.family(), QStringLiteral("Sans"));

        // The path with a leading colon is a Qt resource built into the program. On success the
        // family read from the font file replaces the caller's "Sans".
        QVERIFY(IconHelper::addOtfFont(QStringLiteral(":/resource/font/fa-regular-400.ttf"), font));
        QCOMPARE(font.family(), kAwesome6);
        QVERIFY(HookTest::logHas(HookTest::takeLog(),
                                 QStringLiteral("add otf Font :  \"Font Awesome 6 Pro Regular\"")));
    }

    void registeredButtonsFollowTheirState()
    {
        IconHelper* helper = IconHelper::helperForGlyph(0xF072);
        IconHelper::StyleColor style;
        style.iconSize = 14;
        style.iconWidth = 20;
        style.iconHeight = 20;
        // Four distinct colours, so an image tells which state the button was drawn in.
        style.normalTextColor = "#ff0000";
        style.hoverTextColor = "#00ff00";
        style.pressedTextColor = "#0000ff";
        style.checkedTextColor = "#ffff00";
        // Uses the same glyph, icon size and pixmap size as the style above; a change to one has
        // to be made in the other, or the comparisons fail.
        auto pix = [&](const QString& colour) {
            return helper->getPixmap(QColor(colour), 0xF072, 14, 20, 20).toImage();
        };

        QWidget parent;
        auto* plain = new QPushButton(&parent);
        auto* checked = new QPushButton(&parent);
        plain->setCheckable(true);
        checked->setCheckable(true);
        // Checked before setStyle() is called, so the registration itself has to pick the checked
        // picture with no event to prompt it.
        checked->setChecked(true);
        // Glyphs belong to buttons by position, so both lists need the same length.
        helper->setStyle(&parent, QList<QPushButton*>{plain, checked}, {0xF072, 0xF072}, style);
        QCOMPARE(plain->iconSize(), QSize(20, 20));
        QCOMPARE(iconImage(plain), pix("#ff0000"));
        QCOMPARE(iconImage(checked), pix("#ffff00")); // the last checked one shows its checked glyph

        // Enter and leave are sent by hand, so the result does not depend on where the real
        // pointer is. sendEvent() does not take ownership, which lets the same stack objects be
        // sent repeatedly.
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(plain, &enter);
        QCOMPARE(iconImage(plain), pix("#00ff00"));
        QCoreApplication::sendEvent(plain, &leave);
        QCOMPARE(iconImage(plain), pix("#ff0000"));
        QTest::mousePress(plain, Qt::RightButton);
        QCOMPARE(iconImage(plain), pix("#ff0000")); // only the left button presses
        QTest::mouseRelease(plain, Qt::RightButton);
        QTest::mousePress(plain, Qt::LeftButton);
        QCOMPARE(iconImage(plain), pix("#0000ff"));
        QTest::mouseRelease(plain, Qt::LeftButton); // a click checks it
        QVERIFY(plain->isChecked());
        QCOMPARE(iconImage(plain), pix("#ffff00"));
        // Leaving a checked button must not put it back to the normal colour: being checked
        // outranks the end of hovering.
        QCoreApplication::sendEvent(plain, &leave);
        QCOMPARE(iconImage(plain), pix("#ffff00"));

        // Registering again replaces the earlier registration.
        style.normalTextColor = "#123456";
        // Unchecked first, because a checked button would show the checked colour and hide the
        // change to the normal one.
        plain->setChecked(false);
        helper->setStyle(&parent, QList<QPushButton*>{plain}, {0xF072}, style);
        QCOMPARE(iconImage(plain), pix("#123456"));
        // The leave event draws the icon anew. If the earlier registration were still active,
        // #ff0000 would come back here.
        QCoreApplication::sendEvent(plain, &leave);
        QCOMPARE(iconImage(plain), pix("#123456"));
    }

    void styleMetricsScaleEveryLayout()
    {
        QWidget root;
        auto* box = new QVBoxLayout(&root);
        // The grid is nested directly in the box, while the form sits in a child widget. Scaling
        // has to go down both ways to reach all three layouts.
        auto* grid = new QGridLayout;
        box->addLayout(grid);
        auto* inner = new QWidget(&root);
        auto* form = new QFormLayout(inner);
        box->addWidget(inner);
        // margins l t r b, box spacing, grid h v, form h v
        QList<int> values{5, 6, 7, 9, 10, 4, 3, 2, 11};
        box->setContentsMargins(values[0], values[1], values[2], values[3]);
        box->setSpacing(values[4]);
        grid->setHorizontalSpacing(values[5]);
        grid->setVerticalSpacing(values[6]);
        form->setHorizontalSpacing(values[7]);
        form->setVerticalSpacing(values[8]);
        // Updates the expected values in place, so factors build on results already truncated. On
        // a 96 dpi screen the first step changes nothing and the second, by 1.5, turns 5 into 7, 9
        // into 13 and 11 into 16.
        auto expectScaled = [&](double factor) {
            for (int& v : values)
                v = int(v * factor); // truncated
            const QMargins m = box->contentsMargins();
            // Inside a lambda a failed QCOMPARE leaves just the lambda; the test is marked as
            // failed but goes on with the next statement.
            QCOMPARE((QList<int>{m.left(), m.top(), m.right(), m.bottom(), box->spacing(),
                                 grid->horizontalSpacing(), grid->verticalSpacing(),
                                 form->horizontalSpacing(), form->verticalSpacing()}),
                     values);
        };

        QScreen* screen = QGuiApplication::primaryScreen();
        const int dpi = int(screen->logicalDotsPerInchX());
        // init() reads the metrics and also scales the layouts under root, so no call to
        // scaleLayouts() is needed before the first comparison.
        StyleHelper::init(screen, &root);
        QCOMPARE(StyleHelper::screenWidth(), screen->geometry().width());
        QCOMPARE(StyleHelper::screenHeight(), screen->geometry().height());
        QCOMPARE(StyleHelper::dpi(), dpi);
        QCOMPARE(StyleHelper::scaleFactor(), dpi / 96.0);
        expectScaled(dpi / 96.0);
        QVERIFY(HookTest::logHas(HookTest::takeLog(), QStringLiteral("dpi %1 scale factor").arg(dpi)));

        // Fixed metrics make the factor independent of the machine: 144 / 96 is 1.5. No widget is
        // passed here, so the layouts change only with the scaleLayouts() call that follows.
        StyleHelper::setMetrics(QRect(0, 0, 1920, 1080), 144);
        StyleHelper::scaleLayouts(&root);
        QCOMPARE(StyleHelper::scaleFactor(), 1.5);
        QCOMPARE(StyleHelper::scaled(10.0), 15.0);
        expectScaled(1.5);

        // Brings the static metrics back from the invented 144 dpi screen to the real one.
        StyleHelper::initPrimary();
        QCOMPARE(StyleHelper::dpi(), dpi);
        QCOMPARE(StyleHelper::screenWidth(), screen->geometry().width());
    }
};

// Widgets can be created only while a QApplication exists, hence the GUI form of the main macro.
CORVANE_TEST_GUI_MAIN(TestIconHelper)
#include "tst_iconhelper.moc"
