#pragma once

#include <QString>

// What the main window sets for a screen, from its device pixel ratio and its
// available width (device-independent pixels, as the screen reports them).
struct ScreenScaling
{
    // 2.0 above 3000 pixels of available width, else 1.0.
    double zoomFactor = 1.0;
    // The tab row's fixed height.
    int barHeight = 60;
    // The style sheet resource of the tab row.
    QString styleSheet;
    // The zoom level of every page.
    double pageZoom = 0.0;
    // The application font's point size.
    double fontPointSize = 9.0;
    // Whether the right title panel's buttons are sized again, and with what.
    bool scalePanel = false;
    double panelScale = 1.0;
    double panelRatio = 1.0;
    // The side of the square logo of the left title panel.
    int logoSide = 42;

    static ScreenScaling of(double pixelRatio, int availableWidth, int baseBarHeight);
};
