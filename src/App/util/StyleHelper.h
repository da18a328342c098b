#pragma once

class QObject;
class QRect;
class QScreen;

// Screen metrics and DPI scaling of layouts.
class StyleHelper
{
public:
    // Stores the screen's size and logical DPI, and multiplies the margins and
    // spacings of every layout below root by DPI / 96.
    static void init(QScreen* screen, QObject* root);
    // The same metrics from the primary screen, without touching layouts.
    static void initPrimary();
    static double scaled(double x);

    // The two halves of init(): store a screen's metrics, then scale the
    // layouts below root by the stored factor.
    static void setMetrics(const QRect& geometry, int dpi);
    static void scaleLayouts(QObject* root);

    static int screenWidth();
    static int screenHeight();
    static int dpi();
    static double scaleFactor();
};
