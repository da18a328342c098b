/*
 * Tests the avatar widget and the image switch by reading back pixels, picture paths and signals.
 * The avatar tests paint one-colour pictures and probe points inside and outside the ellipse. The
 * switch tests drive it by clicks, setters and a bound BindingRecord, and check that only clicks
 * emit checkedChanged. A bound field is written on a click and read back only when refresh() is
 * called.
 */
#include "BindingRecord.h"
#include "TestMain.h"
#include "qui/control/AvatarWidget.h"
#include "qui/control/ImageSwitch.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

const QString kOff4 = QStringLiteral(":/resource/image/imageswitch/btncheckoff4.png");
// A new switch uses this blue picture for its on state. Once the style has been changed, going
// back to style 4 shows the plain one below.
const QString kOn4Blue = QStringLiteral(":/resource/image/imageswitch/btncheckon4-b.png");
const QString kOn4 = QStringLiteral(":/resource/image/imageswitch/btncheckon4.png");

// Reads the result from the inner label, which must exist under this name, because the avatar is
// drawn into the label's pixmap.
QImage labelImage(AvatarWidget& avatar)
{
    return avatar.findChild<QLabel*>("lbAvatar")->pixmap(Qt::ReturnByValue).toImage();
}

// With a single colour, one pixel is enough to tell whether the picture covers a point.
QPixmap solid(const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class TestAvatarSwitch : public QObject
{
    Q_OBJECT

private slots:
    void avatarForm()
    {
        AvatarWidget avatar;
        QCOMPARE(avatar.objectName(), QStringLiteral("AvatarWidget"));
        QCOMPARE(avatar.size(), QSize(144, 60));
        QCOMPARE(avatar.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(avatar.findChild<QLabel*>("lbAvatar")->size(), QSize(36, 36));
        QCOMPARE(avatar.findChild<QLabel*>("lbText2")->minimumHeight(), 16);
        avatar.setTexts(QStringLiteral("VIP"), QStringLiteral("用户名"));
        QCOMPARE(avatar.findChild<QLabel*>("lbText1")->text(), QStringLiteral("VIP"));
        QCOMPARE(avatar.findChild<QLabel*>("lbText2")->text(), QStringLiteral("用户名"));

        QWidget parent;
        parent.setObjectName("given");
        // The parent on the stack owns this widget and deletes it. A name set after construction
        // must hold against the form's default one.
        auto* named = new AvatarWidget(&parent);
        named->setObjectName("avatarWidget");
        QCOMPARE(named->objectName(), QStringLiteral("avatarWidget"));
    }

    void avatarIsAnEllipseOfTheScaledPicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // 72 x 36 scales to 36 x 18: the ellipse fills the upper half.
        QTest::newRow("wide") << QSize(72, 36) << QPoint(18, 9) << QPoint(18, 27);
        // 20 x 40 scales to 18 x 36: the ellipse fills the left half.
        QTest::newRow("tall") << QSize(20, 40) << QPoint(9, 18) << QPoint(27, 18);
        // A square fills the whole 36 x 36 label. The point (1, 1) is about 24 pixels from the
        // centre, beyond the radius of 18.
        QTest::newRow("square") << QSize(100, 100) << QPoint(18, 18) << QPoint(1, 1);
    }
    void avatarIsAnEllipseOfTheScaledPicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        AvatarWidget avatar;
        avatar.setAvatar(solid(picture, Qt::red));
        const QImage image = labelImage(avatar);
        QCOMPARE(image.size(), QSize(36, 36));
        QCOMPARE(image.pixelColor(inside), QColor(Qt::red));
        // Outside the ellipse the pixmap must be transparent, not white, so that the background
        // shows through.
        QCOMPARE(image.pixelColor(outside).alpha(), 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // a corner outside the ellipse
    }

    void newSwitch()
    {
        ImageSwitch sw;
        QVERIFY(!sw.isChecked());
        QCOMPARE(sw.buttonStyle(), ImageSwitch::ButtonStyle_4);
        QCOMPARE(sw.imageFile(), kOff4);
        QCOMPARE(sw.sizeHint(), QSize(36, 20));
        QCOMPARE(sw.minimumSizeHint(), QSize(36, 20));
        // The same state must be reachable through the Qt property names.
        QCOMPARE(sw.property("isChecked"), QVariant(false));
        QCOMPARE(sw.property("buttonStyle").value<ImageSwitch::ButtonStyle>(), ImageSwitch::ButtonStyle_4);
    }

    void clicksFlipAndSignal()
    {
        ImageSwitch sw;
        QSignalSpy spy(&sw, &ImageSwitch::checkedChanged);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QVERIFY(sw.isChecked());
        QCOMPARE(sw.imageFile(), kOn4Blue);
        QTest::mouseClick(&sw, Qt::RightButton); // any button
        QVERIFY(!sw.isChecked());
        QCOMPARE(sw.imageFile(), kOff4);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0), QVariant(true));
        QCOMPARE(spy.at(1).at(0), QVariant(false));
    }

    // Setting the state from code changes the picture but emits nothing, through the setter and
    // the property alike.
    void setCheckedIsSilent()
    {
        ImageSwitch sw;
        QSignalSpy spy(&sw, &ImageSwitch::checkedChanged);
        sw.setChecked(false);
        QCOMPARE(sw.imageFile(), kOff4);
        sw.setChecked(true);
        QCOMPARE(sw.imageFile(), kOn4Blue);
        sw.setProperty("isChecked", false);
        QVERIFY(!sw.isChecked());
        QCOMPARE(spy.size(), 0);
    }

    // Rows are named from 1 while the enum values start at 0. Style 3 resizes to 96 x 38 yet hints
    // 87 x 28, so size and hint need separate columns.
    void buttonStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QString>("off");
        QTest::addColumn<QString>("on");
        const QString dir = QStringLiteral(":/resource/image/imageswitch/");
        QTest::newRow("1") << 0 << QSize(87, 28) << QSize(87, 28) << dir + "btncheckoff1.png"
                           << dir + "btncheckon1.png";
        QTest::newRow("2") << 1 << QSize(87, 28) << QSize(87, 28) << dir + "btncheckoff2.png"
                           << dir + "btncheckon2.png";
        QTest::newRow("3") << 2 << QSize(96, 38) << QSize(87, 28) << dir + "btncheckoff3.png"
                           << dir + "btncheckon3.png";
    }
    void buttonStyles()
    {
        QFETCH(int, style);
        QFETCH(QSize, size);
        QFETCH(QSize, hint);
        QFETCH(QString, off);
        QFETCH(QString, on);
        ImageSwitch sw;
        // Checked before the style changes, so setButtonStyle() itself has to swap the picture for
        // the one that matches the current state.
        sw.setChecked(true);
        sw.setButtonStyle(ImageSwitch::ButtonStyle(style));
        QCOMPARE(sw.size(), size);
        QCOMPARE(sw.sizeHint(), hint);
        QCOMPARE(sw.imageFile(), on);
        sw.setChecked(false);
        QCOMPARE(sw.imageFile(), off);
        // Loading the pictures proves that the paths name real resources; comparing strings alone
        // would not.
        QVERIFY(!QImage(off).isNull());
        QVERIFY(!QImage(on).isNull());

        // Back to style 4: now with its plain on picture.
        sw.setButtonStyle(ImageSwitch::ButtonStyle_4);
        QCOMPARE(sw.size(), QSize(36, 20));
        sw.setChecked(true);
        QCOMPARE(sw.imageFile(), kOn4);
    }

    void styleFourAgainKeepsTheBlueVariant()
    {
        ImageSwitch sw;
        // An unusual size reveals whether the call did any work: setting the style it already has
        // must neither resize to 36 x 20 nor drop the blue picture.
        sw.resize(50, 50);
        sw.setButtonStyle(ImageSwitch::ButtonStyle_4);
        QCOMPARE(sw.size(), QSize(50, 50));
        sw.setChecked(true);
        QCOMPARE(sw.imageFile(), kOn4Blue);
    }

    void paintsThePictureCentred()
    {
        ImageSwitch sw;
        sw.setChecked(true);
        // Larger than the 36 x 20 picture on both sides, which leaves a border of 12 and 10
        // pixels.
        sw.resize(60, 40);
        const QImage shown = sw.grab().toImage();
        const QImage picture(kOn4Blue);
        // The picture's top-left lands at (30 - 18, 20 - 10).
        for (const QPoint& p : {QPoint(3, 10), QPoint(18, 10), QPoint(30, 5)})
            QCOMPARE(shown.pixelColor(p + QPoint(12, 10)), picture.pixelColor(p));
        // This point lies in the border, where only the window colour may show.
        QCOMPARE(shown.pixelColor(2, 2), sw.palette().color(QPalette::Window));
    }

    void writesTheBoundField()
    {
        BindingRecord record;
        ImageSwitch sw;
        // The bound name differs from the field's "enabled" in case and must still find it.
        sw.bind(&record, {"Enabled", "level"});
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(record.enabled, true);
        // The click must also mark the record as changed, not just set the member.
        QCOMPARE(record.state(), int(DataCore::StateChanged));
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(record.enabled, false);

        ImageSwitch unbound;
        unbound.setFields({"enabled"});
        QTest::mouseClick(&unbound, Qt::LeftButton); // no record: only the state flips
        QVERIFY(unbound.isChecked());
    }

    void refreshReadsTheFieldSilently()
    {
        BindingRecord record;
        ImageSwitch sw;
        QSignalSpy spy(&sw, &ImageSwitch::checkedChanged);
        sw.bind(&record, {"enabled"});
        // Assigning the member directly does not touch the switch; it follows at the refresh()
        // below.
        record.enabled = true;
        sw.refresh();
        QVERIFY(sw.isChecked());
        QCOMPARE(sw.imageFile(), kOn4Blue);

        // A null value keeps the state; a missing field does nothing.
        sw.bind(&record, {"level"});
        sw.setChecked(false);
        sw.refresh();
        QVERIFY(!sw.isChecked());
        // Any number other than zero should read as on; 2 shows that the value need not be 1.
        record.level = 2;
        sw.refresh();
        QVERIFY(sw.isChecked());
        sw.bind(&record, {"absent"});
        sw.setChecked(false);
        sw.refresh();
        QVERIFY(!sw.isChecked());
        // Covers every refresh and setter call above, none of which may emit.
        QCOMPARE(spy.size(), 0);
        // Silence must not be bought by leaving signals blocked, or later clicks would go unheard.
        QVERIFY(!sw.signalsBlocked());
    }
};

CORVANE_TEST_GUI_MAIN(TestAvatarSwitch)
#include "tst_avatarswitch.moc"
