#pragma once

class QImage;
class QRegion;
class QWidget;

// Translucent windows (an alpha channel per pixel) blend with what lies under
// them only where the windowing system composes the screen; on X11 that takes
// a compositing manager. Where none runs, their transparent pixels show
// black, so such a window is cut to the shape of what it paints instead (X
// Shape, through QWidget::setMask), or paints a picture of the screen under
// it. Main thread only.
namespace WindowComposition {

// Asked now, not cached: a compositing manager may start or stop at any
// time. On X11 whether the screen's compositing-manager selection has an
// owner; true on other platforms (offscreen, Wayland), which compose by
// themselves.
bool translucencyWorks();

// translucent: the window keeps its whole area and its transparent pixels
// blend. Otherwise it is cut to painted; an empty painted region leaves
// nothing on the screen and lets every click through.
void applyShape(QWidget* window, const QRegion& painted, bool translucent);

// The pixels of the image that are at least half opaque.
QRegion opaqueRegion(const QImage& image);

// Keeps a translucent window that paints nothing itself cut to what its
// children paint while translucency does not work: each time it is shown,
// resized or laid out again, once the layout has settled. Until then it
// shows nothing.
void keepShapedToChildren(QWidget* window);

namespace Platform {
// The X11 question behind translucencyWorks, chosen by systems/CMakeLists.txt.
bool compositingManagerRunning();
} // namespace Platform

} // namespace WindowComposition
