#include "systems/WindowComposition.h"

#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>

namespace WindowComposition {

bool translucencyWorks()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return Platform::compositingManagerRunning();
}

void applyShape(QWidget* window, const QRegion& painted, bool translucent)
{
    if (translucent) {
        window->clearMask();
        return;
    }
    // An empty mask means no mask to Qt: a pixel outside the window gives
    // the empty shape.
    window->setMask(painted.isEmpty() ? QRegion(-1, -1, 1, 1) : painted);
}

QRegion opaqueRegion(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image.isNull() ? QRegion() : QRegion(image.rect());
    return QRegion(QBitmap::fromImage(image.createAlphaMask()));
}

namespace {

// What the visible children paint, each rendered on its own: a render of
// the window itself would be clipped to the shape it has now.
QRegion childrenRegion(QWidget* window)
{
    if (window->size().isEmpty())
        return QRegion();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(window) && !child->isWindow())
            child->render(&image, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return opaqueRegion(image);
}

class ShapeKeeper : public QObject
{
public:
    explicit ShapeKeeper(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched != m_window || m_busy)
            return false;
        if (type == QEvent::Show) {
            m_translucent = translucencyWorks();
            // Nothing shows before the children's shape is known.
            applyShape(m_window, QRegion(), m_translucent);
            schedule();
        } else if ((type == QEvent::Resize || type == QEvent::LayoutRequest) && m_window->isVisible()) {
            schedule();
        }
        return false;
    }

private:
    // Once, after the events now queued (the layout's among them).
    void schedule()
    {
        if (m_translucent || m_scheduled)
            return;
        m_scheduled = true;
        // Dropped with this object, should it go first.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    }
    void update()
    {
        m_scheduled = false;
        if (!m_window->isVisible() || m_translucent)
            return;
        // Rendering sends pending resize events of its own.
        m_busy = true;
        applyShape(m_window, childrenRegion(m_window), false);
        m_busy = false;
    }

    QWidget* m_window;
    bool m_translucent = true;
    bool m_scheduled = false;
    bool m_busy = false;
};

} // namespace

void keepShapedToChildren(QWidget* window)
{
    window->installEventFilter(new ShapeKeeper(window));
}

} // namespace WindowComposition
