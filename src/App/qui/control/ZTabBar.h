#pragma once

#include <QTabBar>

// The main window's tab row. Tabs are sized by a scale and a pixel ratio,
// which the device logic also reads when it paints a device tab's icons.
class ZTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit ZTabBar(QWidget* parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }
    double pixelRatio() const { return m_pixelRatio; }
    void setPixelRatio(double ratio) { m_pixelRatio = ratio; }

private:
    double m_scale = 1.0;
    double m_pixelRatio = 1.0;
};
