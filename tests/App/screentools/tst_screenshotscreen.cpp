/*
 * Checks how a capture window selects, places its tool bar, saves, confirms and translates, by
 * comparing its pictures with a generated image whose pixels can be computed. initTestCase builds
 * the fixture and shows that image; both are shared by the tests until cleanupTestCase. A test
 * that needs a capture window makes a fresh one, drives it with the synthetic events of drag() and
 * move(), or in one case with the X pointer, and reads the outcome from the window, its signal,
 * the clipboard or a file. init() runs before every data row and has the image repainted, because
 * the next window grabs what is on the screen.
 */
#include "ScreenToolsFixture.h"
#include "TestMain.h"
#include "X11Desktop.h"

#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotLabel.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "logic/client/OcrClient.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QClipboard>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace ScreenToolsTest;

Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// Every pixel of the screen says where it is.
QImage patternImage(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Red and green hold the low bytes of x and y, blue holds four high bits of each. Pixel
        // (1000, 500) becomes red 232, green 244, blue 49, that is (3 << 4) | 1. Colours are
        // unique as long as both sides stay within 4096 pixels, since each high part must fit four
        // bits.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
    }
    return image;
}

// Shows the image pixel for pixel from the screen's origin, so that window, image and screen
// coordinates are the same. The expected pictures rely on this: they are cut from the image with
// the coordinates of the drag.
class PatternWindow : public QWidget
{
public:
    explicit PatternWindow(const QImage& image) : m_image(image)
    {
        // Without a frame no title bar or border can push the picture away from the origin.
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(QRect(QPoint(0, 0), image.size()));
    }

protected:
    // Drawn unscaled at (0, 0); scaling would blend neighbouring pixels and the exact comparisons
    // would fail.
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

// What the capture window reported.
struct Caught
{
    // One entry for each signal, in order, so a test can also see that nothing was reported or
    // that something came twice.
    QList<int> types;
    // Overwritten by each signal; stays null until the first one.
    QImage last;
};

} // namespace

// The built-in capture window under Xvfb, over a window that covers the
// screen with a known pattern.
class TestScreenShotScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<PatternWindow> pattern;
    // Kept apart from the window's own copy as the reference from which the tests cut their
    // expected pictures.
    QImage patternPixels;

    // As the dispatcher makes it.
    std::unique_ptr<ScreenShotScreen> open(Caught* caught = nullptr)
    {
        // Returns null when the window is not exposed in time. QVERIFY cannot be used here, as it
        // returns without a value, so each caller checks the pointer itself.
        auto capture = std::make_unique<ScreenShotScreen>();
        capture->setContext(f->device());
        if (caught) {
            // The direct connection runs the handler inside the emit, while the picture behind the
            // pointer is still there, and fills caught before the simulated click or key returns.
            // The handler keeps the bare pointer, so caught has to outlive the window: callers
            // declare it first.
            connect(
                capture.get(), &ScreenShotScreen::catchSreenShot, this,
                [caught](ScreenShotScreen::ActionType type, const QPixmap* image) {
                    caught->types << type;
                    caught->last = image->toImage();
                },
                Qt::DirectConnection);
        }
        capture->showFullScreen();
        if (!QTest::qWaitForWindowExposed(capture.get()))
            return nullptr;
        return capture;
    }
    static void move(QWidget* w, const QPoint& at, Qt::MouseButtons buttons)
    {
        // A move is caused by no button, so the held ones go only into the buttons argument. The
        // position is given both in the widget and on the screen.
        QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        // Delivered straight to the widget and handled before the call returns; the X pointer does
        // not move.
        QApplication::sendEvent(w, &event);
    }
    // A left drag as a hand makes it: press, moves, the last one twice, release.
    static void drag(QWidget* w, const QPoint& from, const QPoint& to)
    {
        // For a drag from (100, 120) to (400, 320) the middle move is at (250, 220). All events
        // are handled synchronously, so the selection can be checked right after the call.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        move(w, (from + to) / 2, Qt::LeftButton);
        move(w, to, Qt::LeftButton);
        move(w, to, Qt::LeftButton);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    }
    QString identify(const QString& path)
    {
        QProcess identify;
        // The format asks ImageMagick for type, width and height, for example "JPEG 300 200". The
        // type comes from the file's content, not only its name.
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
        // If the program fails or takes more than ten seconds the output is empty or incomplete,
        // and the caller's comparison fails.
        identify.waitForFinished(10000);
        return QString::fromLatin1(identify.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        // The fixture comes first: open() takes the device from it for every capture window.
        f = std::make_unique<ScreenFixture>();
        QScreen* screen = QGuiApplication::primaryScreen();
        patternPixels = patternImage(screen->geometry().size());
        pattern = std::make_unique<PatternWindow>(patternPixels);
        pattern->show();
        QVERIFY(QTest::qWaitForWindowExposed(pattern.get()));
        // Exposed does not yet mean painted on the screen; the wait lets the event loop deliver
        // the first paint before a test grabs it.
        QTest::qWait(300);
    }
    void cleanupTestCase()
    {
        // The asker is set through the class, not through one window, so it outlasts the windows
        // and is emptied here.
        ScreenShotButtons::setSaveFileAsker({});
        // Torn down in the reverse order of initTestCase.
        pattern.reset();
        f.reset();
    }
    void init()
    {
        f->resetServers();
        f->resetOcr();
        // The last capture window is gone: the pattern is painted again before the next grab.
        pattern->update();
        // update() only schedules a repaint; it happens while this wait runs the event loop.
        QTest::qWait(150);
    }

    void reversedDragGivesTheSamePicture_data()
    {
        // Both rows span the same two corners, so the test compares with one set of constants
        // whatever the direction.
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("top-left to bottom-right") << QPoint(100, 120) << QPoint(400, 320);
        QTest::newRow("bottom-right to top-left") << QPoint(400, 320) << QPoint(100, 120);
    }
    void reversedDragGivesTheSamePicture()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        auto capture = open();
        QVERIFY(capture);
        drag(capture.get(), from, to);
        // The size is the plain difference of the corners, 400 - 100 by 320 - 120. A QRect built
        // from two corner points would count both ends and give 301 by 201.
        QCOMPARE(capture->selection(), QRect(100, 120, 300, 200));
        QCOMPARE(capture->sizeBox().text, QStringLiteral("300 * 200"));
        // The box sits directly on the selection: its top 99 plus its height 21 is the selection's
        // top, 120.
        QCOMPARE(capture->sizeBox().rect, QRectF(100, 99, 71, 21));
        // QImage's comparison also looks at the format, so both sides are converted to the same
        // one first.
        const QImage expected = patternPixels.copy(100, 120, 300, 200).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(capture->selectedPicture().toImage().convertToFormat(QImage::Format_RGB32), expected);
        ScreenShotLabel* label = capture->selectionLabel();
        QVERIFY(label->isVisible());
        QCOMPARE(label->geometry(), QRect(100, 120, 300, 200));
        QCOMPARE(label->pixmap()->toImage().convertToFormat(QImage::Format_RGB32), expected);
    }

    void handlesAndMove_data()
    {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("by");
        // The expected dragMode() over the grabbed point: 0 to 3 for the corners, 4 inside the
        // selection, 5 outside it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("selection");
        // Selection (100, 100) to (400, 300).
        QTest::newRow("handle 0, top-right") << QPoint(400, 100) << QPoint(10, -20) << 0 << QRect(100, 80, 310, 220);
        // A corner moves two sides and leaves the opposite corner alone: left and top go from 100
        // to 90 while right and bottom stay at 400 and 300, hence 310 by 210.
        QTest::newRow("handle 1, top-left") << QPoint(100, 100) << QPoint(-10, -10) << 1 << QRect(90, 90, 310, 210);
        QTest::newRow("handle 2, bottom-left") << QPoint(100, 300) << QPoint(20, 10) << 2 << QRect(120, 100, 280, 210);
        QTest::newRow("handle 3, bottom-right") << QPoint(400, 300) << QPoint(30, 40) << 3 << QRect(100, 100, 330, 240);
        QTest::newRow("move") << QPoint(250, 200) << QPoint(50, 25) << 4 << QRect(150, 125, 300, 200);
        // The left side stops at 0, the right side stays.
        // The first half step moves both sides; the second would take the left
        // one past 0: it stops there and the right one stays where it was.
        QTest::newRow("move past the left edge") << QPoint(250, 200) << QPoint(-150, 0) << 4 << QRect(0, 100, 325, 200);
        QTest::newRow("outside: nothing") << QPoint(600, 600) << QPoint(50, 50) << 5 << QRect(100, 100, 300, 200);
    }
    void handlesAndMove()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, by);
        QFETCH(int, mode);
        QFETCH(QRect, selection);
        auto capture = open();
        QVERIFY(capture);
        drag(capture.get(), QPoint(100, 100), QPoint(400, 300));
        // No button is held here: the mode is already chosen by hovering, before the press.
        move(capture.get(), grab, Qt::NoButton);
        QCOMPARE(capture->dragMode(), mode);
        QTest::mousePress(capture.get(), Qt::LeftButton, Qt::NoModifier, grab);
        // The way is split in two because each move is applied to the selection left by the one
        // before. In the left edge row the first step takes the sides from 100 and 400 to 25 and
        // 325; the second stops the left one at 0 and leaves 325.
        move(capture.get(), grab + by / 2, Qt::LeftButton);
        // The bar is hidden while the button is down and comes back with the release, checked at
        // the end.
        QVERIFY(capture->barContainer()->isHidden());
        move(capture.get(), grab + by, Qt::LeftButton);
        QTest::mouseRelease(capture.get(), Qt::LeftButton, Qt::NoModifier, grab + by);
        QCOMPARE(capture->selection(), selection);
        QVERIFY(capture->barContainer()->isVisible());
    }

    void keysAndRightButton_data()
    {
        // False leaves the first drag unfinished, with the button still down, so that input
        // arrives before there is a bar.
        QTest::addColumn<bool>("released");
        QTest::addColumn<QString>("input");
        // Whether the window is still open afterwards: Enter and Return do nothing during the
        // first drag, while Escape and the right button cancel at either stage.
        QTest::addColumn<bool>("visible");
        QTest::newRow("Enter before the first release") << false << "enter" << true;
        QTest::newRow("Return before the first release") << false << "return" << true;
        QTest::newRow("Escape before the first release") << false << "escape" << false;
        QTest::newRow("right press before the first release") << false << "right" << false;
        QTest::newRow("Escape with the bar") << true << "escape" << false;
        QTest::newRow("right press with the bar") << true << "right" << false;
    }
    void keysAndRightButton()
    {
        QFETCH(bool, released);
        QFETCH(QString, input);
        QFETCH(bool, visible);
        Caught caught;
        auto capture = open(&caught);
        QVERIFY(capture);
        if (released) {
            drag(capture.get(), QPoint(100, 100), QPoint(400, 300));
        } else {
            QTest::mousePress(capture.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
            move(capture.get(), QPoint(300, 300), Qt::LeftButton);
        }
        if (input == QLatin1String("enter"))
            QTest::keyClick(capture.get(), Qt::Key_Enter);
        else if (input == QLatin1String("return"))
            QTest::keyClick(capture.get(), Qt::Key_Return);
        else if (input == QLatin1String("escape"))
            QTest::keyClick(capture.get(), Qt::Key_Escape);
        else
            QTest::mousePress(capture.get(), Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
        QCOMPARE(capture->isVisible(), visible);
        // Neither cancelling nor an ignored key may report a picture, so the list stays empty in
        // all rows.
        QCOMPARE(caught.types, QList<int>());
    }

    void barPlace_data()
    {
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("too far left: the screen's left edge") << QPoint(400, 300) << QPoint(0, 300);
        // The bar is 362 wide, so it starts at 1000 - 362 = 638, with its top on the selection's
        // bottom.
        QTest::newRow("right edge on the selection's end") << QPoint(1000, 500) << QPoint(638, 500);
        // Below the selection the bar would reach 1000 + 58 = 1058, past the screen's height of
        // 1024, so it is raised to 1024 - 58 = 966.
        QTest::newRow("above the screen's bottom") << QPoint(1000, 1000) << QPoint(638, 966);
    }
    void barPlace()
    {
        QFETCH(QPoint, end);
        QFETCH(QPoint, place);
        auto capture = open();
        QVERIFY(capture);
        drag(capture.get(), QPoint(50, 50), end);
        // The expected places are worked out from this size; if the bar's layout changes, the rows
        // of barPlace_data must change with it.
        QCOMPARE(capture->barContainer()->size(), QSize(362, 58));
        QCOMPARE(capture->barContainer()->pos(), place);
        QVERIFY(capture->isVisible());
    }
    void barOffTheScreenCancels()
    {
        // A screen below the first one: the bar's place is above it.
        QCOMPARE(ScreenShotScreen::barPosition(QPoint(1000, 500), QSize(362, 58), QRect(0, 1024, 1280, 1024), 1.0),
                 std::optional<QPoint>());
        // The same point and bar size with the screen at the origin give a place, so the empty
        // result above comes from the screen's position alone.
        QCOMPARE(ScreenShotScreen::barPosition(QPoint(1000, 500), QSize(362, 58), QRect(0, 0, 1280, 1024), 1.0),
                 std::optional<QPoint>(QPoint(638, 500)));
    }

    void save_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("toast");
        // Whether the capture window stays open: only a successful save closes it, so after a
        // cancel or a failure the user can try again.
        QTest::addColumn<bool>("open");
        QTest::newRow("a file") << "shot.jpg" << "保存成功" << false;
        QTest::newRow("cancelled") << "" << "" << true;
        QTest::newRow("a folder in the way") << "folder" << "保存失败" << true;
    }
    void save()
    {
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        QFETCH(bool, open);
        QTemporaryDir dir;
        // A directory already has the name used in the third row, so the file cannot be written
        // there.
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        // An empty answer stands for a cancelled dialog and must stay empty; filePath() would put
        // the directory's path in front of it.
        const QString path = answer.isEmpty() ? QString() : dir.filePath(answer);
        QStringList asked;
        ScreenShotButtons::setSaveFileAsker(
            [&](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
                // Records the parent's class and the dialog's texts. The later comparison with
                // exactly four entries also proves that the asker ran once.
                asked << (parent ? parent->metaObject()->className() : "") << caption << start << filter;
                return path;
            });
        // The toast is shared by the whole process; one left from an earlier row would be taken
        // for this row's result.
        Toast::instance()->dialog()->hide();
        // The local bool open hides the member function, hence this->.
        auto capture = this->open();
        QVERIFY(capture);
        drag(capture.get(), QPoint(100, 100), QPoint(400, 300));
        QTest::mouseClick(capture->buttons()->btnSave, Qt::LeftButton);
        QCOMPARE(asked, (QStringList{"ScreenShotScreen", "保存截图", "", "JPEG Files(*.jpg)"}));
        QVERIFY(capture->selectionLabel()->isHidden());
        QCOMPARE(capture->isVisible(), open);
        if (toast.isEmpty()) {
            QVERIFY(!Toast::instance()->dialog()->isVisible());
        } else {
            QVERIFY(Toast::instance()->dialog()->isVisible());
            QCOMPARE(Toast::instance()->dialog()->text(), toast);
        }
        // The window closes only when a file was written, so only then is there one to inspect.
        if (!open)
            QCOMPARE(identify(path), QStringLiteral("JPEG 300 200"));
        // The asker refers to this function's locals, so it is removed before they go out of
        // scope.
        ScreenShotButtons::setSaveFileAsker({});
    }

    // A hand's drag through the X server's pointer, then Save: the window
    // covers the screen (no window manager sizes it), and the file holds the
    // selection as the drag left it, the same for both directions.
    void saveAfterARealDrag()
    {
        QTemporaryDir dir;
        QString path;
        // Captures path by reference because each turn of the loop gives it a new file name.
        ScreenShotButtons::setSaveFileAsker(
            [&path](QWidget*, const QString&, const QString&, const QString&) { return path; });
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QList<QPair<QPoint, QPoint>> drags{{QPoint(700, 500), QPoint(400, 300)},
                                                 {QPoint(400, 300), QPoint(700, 500)}};
        QList<QByteArray> files;
        for (const auto& drag : drags) {
            // The last capture window and its toast are gone from the screen.
            Toast::instance()->dialog()->hide();
            pattern->update();
            // The capture window grabs the screen, so it may open only once the previous window
            // and toast have really gone. Polling compares every pixel for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(TestSupport::rootScreenshot().copy(screen) == patternPixels, 10000);
            path = dir.filePath(QStringLiteral("shot%1.jpg").arg(files.size()));
            auto capture = open();
            QVERIFY(capture);
            // Asks the X server rather than Qt, whose own idea of the geometry could differ. It
            // also makes window coordinates equal to the screen coordinates given to xdotool.
            QCOMPARE(TestSupport::xwininfoGeometry(capture->winId()), screen);
            const auto at = [](const QPoint& p) {
                return QStringList{QString::number(p.x()), QString::number(p.y())};
            };
            QVERIFY(TestSupport::xdotool(QStringList{"mousemove"} + at(drag.first) +
                                         QStringList{"mousedown", "1"} + QStringList{"mousemove"} +
                                         at(drag.second) + QStringList{"mouseup", "1"}));
            // These events travel through the X server and arrive later, so the result is polled.
            // The bar may not exist yet, which is why the pointer is tested first.
            QTRY_VERIFY(capture->barContainer() && capture->barContainer()->isVisible());
            QCOMPARE(capture->selection(), QRect(400, 300, 300, 200));
            QPushButton* save = capture->buttons()->btnSave;
            // xdotool needs screen coordinates, so the button's centre is mapped from the widget.
            QVERIFY(TestSupport::xdotool(QStringList{"mousemove"} +
                                         at(save->mapToGlobal(save->rect().center())) +
                                         QStringList{"click", "1"}));
            // Hiding marks the successful save; the file is read only after it.
            QTRY_VERIFY(!capture->isVisible());
            QCOMPARE(identify(path), QStringLiteral("JPEG 300 200"));
            files << TestSupport::readFile(path);
            // The pattern where it was selected, up to the JPEG's rounding.
            const QImage saved = QImage::fromData(files.last(), "JPG").convertToFormat(QImage::Format_RGB32);
            const QImage expected = patternPixels.copy(400, 300, 300, 200);
            // JPEG is lossy, so the red and green differences are summed instead of asking for
            // equal pixels. The limit of 480000 allows an average below 4 for each of the 300 *
            // 200 * 2 values.
            qint64 difference = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    difference += qAbs(qRed(saved.pixel(x, y)) - qRed(expected.pixel(x, y))) +
                                  qAbs(qGreen(saved.pixel(x, y)) - qGreen(expected.pixel(x, y)));
            QVERIFY2(difference < 300 * 200 * 2 * 4, qPrintable(QString::number(difference)));
        }
        // Byte for byte equality is stricter than the tolerance above: the drag's direction must
        // leave no trace in the file.
        QVERIFY(files[0] == files[1]);
        ScreenShotButtons::setSaveFileAsker({});
    }

    void confirmCopiesThePicture_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << false;
        QTest::newRow("Enter") << true;
    }
    void confirmCopiesThePicture()
    {
        QFETCH(bool, byKey);
        Caught caught;
        auto capture = open(&caught);
        QVERIFY(capture);
        drag(capture.get(), QPoint(200, 150), QPoint(500, 350));
        if (byKey)
            QTest::keyClick(capture.get(), Qt::Key_Enter);
        else
            QTest::mouseClick(capture->buttons()->btnConfirm, Qt::LeftButton);
        // A list of one entry also shows that the picture was reported once, by key as by button.
        QCOMPARE(caught.types, QList<int>{ScreenShotScreen::Confirm});
        const QImage expected = patternPixels.copy(200, 150, 300, 200);
        QCOMPARE(caught.last.convertToFormat(QImage::Format_RGB32), expected);
        // The clipboard gets the same pixels as the signal, without loss.
        QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);
        QVERIFY(!capture->isVisible());
    }

    void translateRecognisesAndKeepsThePlace()
    {
        // Built by hand instead of with open(), because the handler has to work with the window
        // itself and start the recognition.
        auto capture = std::make_unique<ScreenShotScreen>();
        capture->setContext(f->device());
        QList<int> types;
        ScreenShotScreen* window = capture.get();
        // The dispatcher's part: the picture of type 0 is recognised and translated.
        connect(
            window, &ScreenShotScreen::catchSreenShot, this,
            [&types, window](ScreenShotScreen::ActionType type, const QPixmap* image) {
                types << type;
                if (type != ScreenShotScreen::Translate)
                    return;
                // The callback runs later, from the event loop, and uses the window's bare
                // pointer; capture keeps the window alive until the test ends. The picture is
                // converted now, during the emit.
                OcrClient::instance().recognizeImage(image->toImage(), QStringLiteral("auto"),
                                                     [window](const QStringList& words, const QString&, int) {
                                                         // Asked for only when the words arrive, since the
                                                         // dialog does not exist before the first
                                                         // translation.
                                                         TranslationDialog* dialog = window->translationDialog();
                                                         dialog->setSourceText(AppHelper::join(words, ","));
                                                         dialog->toTranslateText(QString(), QString());
                                                     });
            },
            Qt::DirectConnection);
        capture->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        drag(window, QPoint(100, 100), QPoint(400, 300));
        QVERIFY(!window->translationDialog());
        QTest::mouseClick(window->buttons()->btnTranslate, Qt::LeftButton);
        QCOMPARE(types, QList<int>{ScreenShotScreen::Translate});
        TranslationDialog* dialog = window->translationDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->mode(), int(TranslationDialog::Screenshot));
        // Its right edge would leave the screen: its left edge on the selection's.
        QCOMPARE(dialog->pos(), QPoint(100, 340));
        // Recognition and translation finish asynchronously, so the text is polled. The two
        // recognised lines are joined by a comma before they are translated.
        QTRY_COMPARE(dialog->form().teTranslation->toPlainText(), QStringLiteral("en:line1,line2"));
        QCOMPARE(f->ocr.requestCount() > 0, true);

        // Moves the dialog away from its computed place, so that the check below can tell a kept
        // position from one computed again.
        dialog->move(500, 420);
        emit dialog->reSnapShotTranslation();
        QCOMPARE(types, (QList<int>{ScreenShotScreen::Translate, ScreenShotScreen::Translate}));
        // A second translation reuses the dialog; a new one would lose the place the user gave it.
        QCOMPARE(window->translationDialog(), dialog);
        QCOMPARE(dialog->pos(), QPoint(500, 420));
        // One translation for each of the two reported pictures; waiting for the second also lets
        // its callback finish before the window is closed.
        QTRY_COMPARE(f->translated().size(), 2);

        QTest::mouseClick(window->buttons()->btnCancel, Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QVERIFY(!dialog->isVisible());
    }

    void restoredMainWindowIsMinimisedAgain()
    {
        QWidget main;
        main.resize(300, 200);
        // The helper is given a pointer to a widget on the stack, so it is set back to null before
        // this function returns.
        AppHelper::instance()->setMainWidget(&main);
        auto capture = open();
        QVERIFY(capture);
        capture->setRestoreMinimized(true);
        QTest::keyClick(capture.get(), Qt::Key_Escape);
        QVERIFY(!capture->isVisible());
        QVERIFY(main.windowState() & Qt::WindowMinimized);
        // Qt counts a minimised window as visible, so this tells minimising apart from hiding.
        QVERIFY(main.isVisible());
        AppHelper::instance()->setMainWidget(nullptr);
    }
};

CORVANE_TEST_GUI_MAIN(TestScreenShotScreen)
#include "tst_screenshotscreen.moc"
