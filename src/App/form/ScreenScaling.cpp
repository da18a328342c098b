/*
 * Derives the sizes, zoom levels and style sheet from two tests, a wide screen and a high pixel
 * ratio. With ratio 2.0, width 1920 and base height 60, the bar is 30 high, the page zoom -2.0,
 * the font 4.5 points and the logo 21 wide.
 */
#include "form/ScreenScaling.h"

#include <QtGlobal>

namespace {

const int kLargeScreenWidth = 3000;
const double kHighRatio = 1.5;

} // namespace

ScreenScaling ScreenScaling::of(double pixelRatio, int availableWidth, int baseBarHeight)
{
    ScreenScaling s;
    const bool large = availableWidth > kLargeScreenWidth;
    s.zoomFactor = large ? 2.0 : 1.0;
    s.barHeight = int(baseBarHeight * s.zoomFactor / pixelRatio);
    s.pageZoom = pixelRatio > kHighRatio ? -2.0 : 0.0;
    s.styleSheet = QStringLiteral(":/customization.css");
    // A ratio between the two branches, such as 1.25, leaves scalePanel false.
    if (pixelRatio > kHighRatio) {
        s.scalePanel = true;
        s.panelScale = s.zoomFactor;
        s.panelRatio = pixelRatio / kHighRatio;
        s.styleSheet = QStringLiteral(":/customization_zoom.css");
    } else if (qFuzzyCompare(pixelRatio, 1.0)) {
        s.scalePanel = true;
        s.panelScale = s.zoomFactor;
        s.panelRatio = 1.0;
    }
    // Comes last so that the sheet for a wide screen replaces the one for a high ratio.
    if (large)
        s.styleSheet = QStringLiteral(":/customization_large.css");
    s.fontPointSize = 9.0 / pixelRatio;
    s.logoSide = qRound(int(42.0 / pixelRatio) * s.zoomFactor);
    return s;
}
