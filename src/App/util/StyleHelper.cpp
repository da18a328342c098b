/*
 * Keeps one process-wide set of screen metrics, with the scale factor derived from them, and
 * applies that factor to layout margins and spacings. Metrics must be set before layouts are
 * scaled; until then the factor is 1.
 */
#include "util/StyleHelper.h"

#include "QsLog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace {

int g_width = 0;
int g_height = 0;
int g_dpi = 96;
double g_factor = 1.0;

// Rounds toward zero: at 120 DPI the factor is 1.25, and 7 becomes 8, not 9.
int scale(int value)
{
    return int(value * g_factor);
}

} // namespace

void StyleHelper::init(QScreen* screen, QObject* root)
{
    if (!screen)
        return;
    setMetrics(screen->geometry(), int(screen->logicalDotsPerInchX()));
    QLOG_DEBUG() << "dpi" << g_dpi << "scale factor" << g_factor;
    scaleLayouts(root);
}

void StyleHelper::initPrimary()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setMetrics(screen->geometry(), int(screen->logicalDotsPerInchX()));
}

void StyleHelper::setMetrics(const QRect& geometry, int dpi)
{
    // QRect::right() is left + width - 1, so a screen from 0 to 1919 needs the + 1 to give 1920.
    g_width = geometry.right() - geometry.left() + 1;
    g_height = geometry.bottom() - geometry.top() + 1;
    g_dpi = dpi;
    g_factor = dpi / 96.0;
}

// Multiplies the current values, so a second run on the same tree scales again: at 1.5 a margin of
// 10 becomes 15, then 22.
void StyleHelper::scaleLayouts(QObject* root)
{
    if (!root)
        return;
    const QList<QLayout*> layouts = root->findChildren<QLayout*>();
    for (QLayout* layout : layouts) {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(scale(m.left()), scale(m.top()), scale(m.right()), scale(m.bottom()));
        // Grids and forms hold separate horizontal and vertical spacings, which a single
        // setSpacing would make equal.
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->setHorizontalSpacing(scale(grid->horizontalSpacing()));
            grid->setVerticalSpacing(scale(grid->verticalSpacing()));
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            form->setHorizontalSpacing(scale(form->horizontalSpacing()));
            form->setVerticalSpacing(scale(form->verticalSpacing()));
        } else {
            layout->setSpacing(scale(layout->spacing()));
        }
    }
}

double StyleHelper::scaled(double x)
{
    return x * g_factor;
}

int StyleHelper::screenWidth()
{
    return g_width;
}

int StyleHelper::screenHeight()
{
    return g_height;
}

int StyleHelper::dpi()
{
    return g_dpi;
}

double StyleHelper::scaleFactor()
{
    return g_factor;
}
