/*
 * Keeps a device and a type for each tab in m_entries, in step with the tabs through the insert,
 * remove and move hooks. The type decides the width in tabSizeHint() and, together with the
 * device, whether paintEvent() lets the device logic draw over the tab. Left presses and moves are
 * offered to the main window, and files dropped on the bar leave as openFileRequest(). A new tab
 * starts without a device and as OtherTab, so callers set both after inserting it.
 */
#include "qui/control/ZTabBar.h"

#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "form/IMainWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QUrl>

ZTabBar::ZTabBar(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, &ZTabBar::onTabMoved);
}

void ZTabBar::setTabContext(int index, DeviceContext* context)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries[index].context = context;
    update();
}

void ZTabBar::setTabType(int index, int type)
{
    if (index < 0 || index >= m_entries.size() || m_entries[index].type == type)
        return;
    m_entries[index].type = type;
    // The width depends on the type, so a repaint alone, as for a new context, would not be
    // enough.
    refreshSizes();
}

DeviceContext* ZTabBar::tabContext(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].context : nullptr;
}

int ZTabBar::tabType(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].type : OtherTab;
}

QVector<DeviceContext*> ZTabBar::tabContexts() const
{
    QVector<DeviceContext*> contexts;
    contexts.reserve(m_entries.size());
    for (const TabEntry& entry : m_entries)
        contexts.append(entry.context);
    return contexts;
}

void ZTabBar::removeTabContext(int index)
{
    setTabContext(index, nullptr);
}

void ZTabBar::forgetContext(DeviceContext* context)
{
    if (!context)
        return;
    // Several tabs may share the device. The pointer is only compared, not followed. The type
    // stays, so the tab keeps its width, and paintEvent() skips it for its null context.
    for (TabEntry& entry : m_entries) {
        if (entry.context == context)
            entry.context = nullptr;
    }
    update();
}

int ZTabBar::findTab(int index, int type) const
{
    if (index < 0 || index >= m_entries.size())
        return -1;
    // With device tabs at 1 and 3, asking for a device tab at 3 gives 3, and asking at 2 gives 1.
    // OtherTab skips this shortcut and gets the first tab of that type.
    if (type != OtherTab && m_entries[index].type == type)
        return index;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].type == type)
            return i;
    }
    return -1;
}

void ZTabBar::setScale(double scale)
{
    m_scale = scale;
    refreshSizes();
}

void ZTabBar::setPixelRatio(double ratio)
{
    // tabSizeHint() divides by the ratio, so it must not be zero.
    m_pixelRatio = ratio;
    refreshSizes();
}

void ZTabBar::refreshSizes()
{
    // What a style change does: forget the laid-out sizes and lay out again.
    QEvent styleChange(QEvent::StyleChange);
    QTabBar::changeEvent(&styleChange);
    update();
}

QSize ZTabBar::tabSizeHint(int index) const
{
    const int textWidth = fontMetrics().horizontalAdvance(tabText(index));
    // A device tab at scale 1.5 and ratio 2 gets 1.5 * 150 / 2 = 112.5, cut to 112, plus the text
    // width, and a height of 1.5 * 60 / 2 = 45.
    const double base = tabType(index) == DeviceTab ? 150 : 80;
    // The text width is added after scaling.
    const int width = int(m_scale * base / m_pixelRatio) + textWidth;
    const int height = int(m_scale * 60 / m_pixelRatio);
    return QSize(width, height);
}

void ZTabBar::tabInserted(int index)
{
    // The entry goes in before the base class runs, so code reached from there already finds it at
    // the index.
    m_entries.insert(qBound(0, index, m_entries.size()), TabEntry());
    QTabBar::tabInserted(index);
}

void ZTabBar::tabRemoved(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.remove(index);
    QTabBar::tabRemoved(index);
}

void ZTabBar::onTabMoved(int from, int to)
{
    if (from < 0 || from >= m_entries.size() || to < 0 || to >= m_entries.size())
        return;
    // Moving entry 0 to 2 turns a, b, c into b, c, a, just as the tabs themselves have shifted.
    m_entries.move(from, to);
}

void ZTabBar::paintEvent(QPaintEvent* event)
{
    // The bar paints first, so the device logic draws on top of the finished tab.
    QTabBar::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < m_entries.size() && i < count(); ++i) {
        const TabEntry& entry = m_entries[i];
        if (!entry.context || !entry.context->logic || entry.type != DeviceTab)
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        entry.context->logic->drawControl(QStyle::CE_TabBarTab, &option, &painter, this, QVariant(i));
    }
}

void ZTabBar::mousePressEvent(QMouseEvent* event)
{
    // The window notes where a drag of its tab row starts; the tab is still selected.
    if (event->button() == Qt::LeftButton)
        IMainWindow::forwardToMainWindow(event);
    QTabBar::mousePressEvent(event);
}

void ZTabBar::mouseMoveEvent(QMouseEvent* event)
{
    // The window moves, resizes or shows its resize cursor instead of the bar.
    if (IMainWindow::forwardToMainWindow(event))
        return;
    QTabBar::mouseMoveEvent(event);
}

void ZTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag has to be accepted here for its drop to reach dropEvent().
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZTabBar::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Beside the tabs this is -1, and receivers get it as it is. Several files give one signal
    // each, all with the same index.
    const int index = tabAt(event->pos());
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls)
        emit openFileRequest(url.toLocalFile(), index);
}

ZTabWidget::ZTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new ZTabBar(this))
{
    setTabShape(QTabWidget::Triangular);
    // Without tracking, moves arrive only while a button is held, and the window could not show
    // its resize cursor on a plain hover.
    m_bar->setMouseTracking(true);
}
