// The window-drag filter on offscreen windows driven by QTest, the
// simulated-key filter of the web views with the chords it swallows, and the
// OCR request's image conversion.
#include "LogCollector.h"
#include "TestMain.h"

#include "util/AppInit.h"
#include "util/ImageHelper.h"
#include "util/SimKeyFilter.h"

#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

// Counts what reaches the widget itself.
class Probe : public QWidget
{
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;
    QList<int> keys;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

} // namespace

class TestAppFilters : public QObject
{
    Q_OBJECT

    // A frameless window holding a panel, as the web windows hold their
    // title panels; the panel is the widget under test.
    std::unique_ptr<QWidget> frame;
    Probe* window = nullptr;

    QWindow* handle() const { return frame->windowHandle(); }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::TraceLevel);
        QCOMPARE(AppInit::instance(), AppInit::instance());
        AppInit::instance()->start();
    }

    void init()
    {
        frame = std::make_unique<QWidget>();
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->setGeometry(100, 100, 400, 300);
        window = new Probe;
        window->setParent(frame.get());
        window->setGeometry(100, 100, 200, 150);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        takeLog();
    }

    void cleanup() { frame.reset(); }

    // A left-button drag on a "canMove" widget moves it with the mouse; the
    // moves are consumed, press and release reach the widget.
    void drag_data()
    {
        QTest::addColumn<bool>("canMove");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left on a movable widget") << true << int(Qt::LeftButton) << QPoint(120, 115);
        QTest::newRow("right on a movable widget") << true << int(Qt::RightButton) << QPoint(100, 100);
        QTest::newRow("left, no property") << false << int(Qt::LeftButton) << QPoint(100, 100);
    }
    void drag()
    {
        QFETCH(bool, canMove);
        QFETCH(int, button);
        QFETCH(QPoint, moved);
        if (canMove)
            window->setProperty("canMove", true);
        const bool drags = moved != QPoint(100, 100);
        QTest::mousePress(handle(), Qt::MouseButton(button), {}, QPoint(110, 110));
        QTest::mouseMove(handle(), QPoint(130, 125));
        QCOMPARE(window->pos(), moved);
        QCOMPARE(window->moves, drags ? 0 : 1);
        QTest::mouseRelease(handle(), Qt::MouseButton(button), {}, QPoint(130, 125));
        QCOMPARE(window->presses, 1);
        QCOMPARE(window->releases, 1);
        // After the release the mouse moves nothing.
        QTest::mouseMove(handle(), QPoint(150, 150));
        QCOMPARE(window->pos(), moved);
    }

    // A move with no left press before it does nothing, also on a movable widget.
    void moveWithoutPress()
    {
        window->setProperty("canMove", true);
        window->setMouseTracking(true);
        QTest::mouseMove(handle(), QPoint(140, 140));
        QTest::mouseMove(handle(), QPoint(160, 170));
        QCOMPARE(window->pos(), QPoint(100, 100));
        QVERIFY(window->moves > 0);
    }

    // Ctrl+Alt+Shift with one of eight letters never reaches the page.
    void chords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("blocked");
        const int all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        for (const char* name : {"A", "B", "G", "P", "V", "X", "Y", "Z"})
            QTest::addRow("Ctrl+Alt+Shift+%s", name) << int(name[0]) << all << true;
        QTest::newRow("Ctrl+Alt+Shift+U") << int(Qt::Key_U) << all << false;
        QTest::newRow("Ctrl+Alt+P") << int(Qt::Key_P) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("Ctrl+Shift+P")
            << int(Qt::Key_P) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+Shift+Meta+P") << int(Qt::Key_P) << int(all | Qt::MetaModifier) << false;
        QTest::newRow("P") << int(Qt::Key_P) << 0 << false;
    }
    void chords()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, blocked);
        SimKeyFilter filter;
        window->installEventFilter(&filter);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendEvent(window, &press);
        QCOMPARE(window->keys, blocked ? QList<int>() : QList<int>{key});
        QCOMPARE(countLines(takeLog(), "Blocked 云电脑鼠标固件发送键值"), blocked ? 1 : 0);
        // The release of a blocked chord passes.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!filter.eventFilter(window, &release));
    }

    // Whatever the image's format, the answer is a JPEG in plain Base64.
    void imageToBase64_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("ARGB with alpha") << int(QImage::Format_ARGB32);
        QTest::newRow("indexed") << int(QImage::Format_Indexed8);
        QTest::newRow("mono") << int(QImage::Format_Mono);
        QTest::newRow("grayscale 16") << int(QImage::Format_Grayscale16);
    }
    void imageToBase64()
    {
        QFETCH(int, format);
        QImage image(48, 20, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 90, 128));
        image = image.convertToFormat(QImage::Format(format));
        const QByteArray text = ::imageToBase64(image);
        QVERIFY(!text.contains('\n'));
        const QByteArray jpeg = QByteArray::fromBase64(text);
        QCOMPARE(jpeg.toBase64(), text);
        QVERIFY(jpeg.startsWith("\xff\xd8\xff"));
        QCOMPARE(QImage::fromData(jpeg, "JPG").size(), QSize(48, 20));
    }
};

CORVANE_TEST_GUI_MAIN(TestAppFilters)
#include "tst_appfilters.moc"
