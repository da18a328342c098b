#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

class QImage;

class ImageHelper
{
public:
    // Saves the image as XPM at targetPath, or at appDir()/output.xpm.
    static bool toXpm(const QString& imagePath, const QString& targetPath = QString());
    // Saves XPM data as a cursor file at targetPath, or at appDir()/output.cur.
    static bool xpmToCursor(const char* const* xpmData, const QString& targetPath = QString());
    static void renderSvg(QPixmap& pixmap, const QString& svgPath);
    // The pixmap scaled to a 2*radius square with rounded corners.
    static QPixmap roundedPixmap(const QPixmap& pixmap, int radius);
};

// The image as JPEG at the default quality, in Base64; empty for a null image.
QByteArray imageToBase64(const QImage& image);
