/*
 * Converts images between forms through Qt: an image file to XPM, XPM data to a cursor file, SVG
 * onto a pixmap, a pixmap to a round-cornered square, an image to Base64 text. The functions share
 * no state and none calls another. The two that save return false for an unreadable source as well
 * as for a failed save.
 */
#include "util/ImageHelper.h"

#include "util/AppHelper.h"

#include <QBitmap>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

bool ImageHelper::toXpm(const QString& imagePath, const QString& targetPath)
{
    QImage image(imagePath);
    if (image.isNull())
        return false;
    const QString target =
        targetPath.isEmpty() ? AppHelper::appDir() + QStringLiteral("/output.xpm") : targetPath;
    return image.save(target, "XPM");
}

bool ImageHelper::xpmToCursor(const char* const* xpmData, const QString& targetPath)
{
    const QPixmap pixmap(xpmData);
    if (pixmap.isNull())
        return false;
    const QString target =
        targetPath.isEmpty() ? AppHelper::appDir() + QStringLiteral("/output.cur") : targetPath;
    return pixmap.save(target, "CUR");
}

// The drawing fills the whole pixmap and goes over the pixels already there, so the caller sets
// size and background beforehand.
void ImageHelper::renderSvg(QPixmap& pixmap, const QString& svgPath)
{
    QSvgRenderer renderer(svgPath);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter);
}

QPixmap ImageHelper::roundedPixmap(const QPixmap& pixmap, int radius)
{
    if (pixmap.isNull())
        return QPixmap();
    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    // In a mask color0 hides and color1 shows: all starts hidden.
    mask.fill(Qt::color0);
    {
        // The inner block ends the painter before the mask is used.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        // Qt cuts each corner radius to half the side: radius 20 gives a 40-pixel square, 99
        // becomes 20, and the shape is a circle. Above 99 straight edges remain.
        painter.drawRoundedRect(0, 0, size.width(), size.height(), 99, 99);
    }
    QPixmap scaled = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setMask(mask);
    return scaled;
}

QByteArray imageToBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg");
    return bytes.toBase64();
}
