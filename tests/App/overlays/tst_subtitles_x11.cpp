/*
 * Shows both subtitle strips on an X11 screen and compares the geometry the X server reports, read
 * through the xwininfo program, with fixed numbers. Those hold only for a primary screen of 1920 x
 * 1080, so that is checked first.
 */
#include "TestMain.h"

#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/SubtitleWidget.h"

#include <QProcess>
#include <QScreen>
#include <QRegularExpression>

namespace {

// What the X server says of the window: "WxH+X+Y".
QString xwininfoGeometry(WId window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!xwininfo.waitForFinished(10000))
        return QStringLiteral("xwininfo did not finish");
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    // A field that is not found becomes "?", so unexpected output fails the comparison and stays
    // readable in its message.
    auto field = [&](const QString& name) {
        const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(out);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("?");
    };
    return QStringLiteral("%1x%2+%3+%4")
        .arg(field(QStringLiteral("Width")), field(QStringLiteral("Height")),
             field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")));
}

} // namespace

class TestSubtitlesX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080)); }

    void stripsSitAtTheBottom()
    {
        QCursor::setPos(960, 540);
        SubtitleWidget single;
        DoubleSubtitleWidget both;
        single.show();
        both.show();
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        QVERIFY(QTest::qWaitForWindowExposed(&both));
        // Polled, because an exposed window may not have its final place yet. The width is 1920 -
        // 80 = 1840; y is 1080 - 200 = 880 here and 1080 - 220 = 860 for the double strip.
        QTRY_COMPARE(xwininfoGeometry(single.winId()), QStringLiteral("1840x200+40+880"));
        QTRY_COMPARE(xwininfoGeometry(both.winId()), QStringLiteral("1840x220+40+860"));
    }
};

CORVANE_TEST_GUI_MAIN(TestSubtitlesX11)
#include "tst_subtitles_x11.moc"
