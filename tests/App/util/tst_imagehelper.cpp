/*
 * Exercises three image calls on small generated pictures and judges them by the resulting pixels,
 * sizes and files. The rounding check works purely in memory, while the XPM and SVG checks first
 * write an input file into a temporary folder.
 */
#include "AppDirScope.h"
#include "TestMain.h"
#include "util/ImageHelper.h"

#include <QFile>
#include <QImage>

class TestImageHelper : public QObject
{
    Q_OBJECT

private slots:
    void roundedPixmap()
    {
        QVERIFY(ImageHelper::roundedPixmap(QPixmap(), 10).isNull());

        QPixmap square(64, 32);
        square.fill(Qt::red);
        const QImage out = ImageHelper::roundedPixmap(square, 20).toImage();
        QCOMPARE(out.size(), QSize(40, 40)); // aspect ratio ignored
        // The corner is about 28 pixels from the centre of the 40 by 40 result, outside the radius
        // of 20, so it must be transparent.
        QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
        QCOMPARE(QColor(out.pixel(20, 20)), QColor(Qt::red));
    }

    void xpmGoesToTheAppFolderByDefault()
    {
        TestSupport::AppDirScope dir;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath("/in.png")));
        QVERIFY(ImageHelper::toXpm(dir.filePath("/in.png")));
        QVERIFY(QFile::exists(dir.filePath("/output.xpm")));
        QCOMPARE(QImage(dir.filePath("/output.xpm")).size(), QSize(8, 8));
        QVERIFY(!ImageHelper::toXpm(dir.filePath("/missing.png"), dir.filePath("/x.xpm")));
    }

    void svgRendersOverThePixmap()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("a.svg"),
                                       R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                       R"(<rect width="10" height="10" fill="#00ff00"/></svg>)"));
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::black);
        ImageHelper::renderSvg(pixmap, dir.filePath("a.svg"));
        // Pixel 19,19 lies beyond the drawing's own 10 by 10 size, so green here shows that it was
        // scaled to the pixmap.
        QCOMPARE(QColor(pixmap.toImage().pixel(19, 19)), QColor(0, 255, 0));
    }
};

CORVANE_TEST_GUI_MAIN(TestImageHelper)
#include "tst_imagehelper.moc"
