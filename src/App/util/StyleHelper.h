#pragma once

class QObject;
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

    static int screenWidth();
    static int screenHeight();
    static int dpi();
    static double scaleFactor();
};
