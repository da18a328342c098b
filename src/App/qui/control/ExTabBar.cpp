/*
 * Lays out the left corner widget, a stretching centre and the right corner widget in one row.
 * Inside the centre, another row holds the tab bar, the add button and a spacer. setTabBar() and
 * setCornerWidget() swap parts of these rows and finish with handleUpdate(), which requests a
 * repaint and logs the sizes. Tab changes are relayed as the strip's own signal, and mouse moves
 * go to the main window.
 */
#include "qui/control/ExTabBar.h"

#include "config/Configurations.h"
#include "form/IMainWindow.h"
#include "util/IconHelper.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Without a parent the row is meant for nesting: the layout it is added to takes it over.
QHBoxLayout* bareRow(QWidget* parent = nullptr)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Right corners have bit 0 set (top-right 1, bottom-right 3).
bool isRightCorner(Qt::Corner corner)
{
    return (int(corner) & 1) != 0;
}

} // namespace

ExTabBar::ExTabBar(QWidget* parent) : QWidget(parent)
{
    m_addButton = new QPushButton(this);
    m_addButton->setToolTip(
        LangHelper::getUIString("i18n_add_your_ai_model", QStringLiteral("添加您的AI大模型")));
    if (Configurations::instance().language == QLatin1String("en"))
        m_addButton->setStyleSheet(
            QStringLiteral("\n            QToolTip {\n            font-family: 'Poppins';\n            }"));
    // A glyph of "iconfont", without changing the process-wide font choice.
    IconHelper::initFont();
    IconHelper::instances().at(0)->setIconOf(m_addButton, IconHelper::GlyphAdd, 36);
    m_addButton->hide();
    m_addButton->installEventFilter(this);

    m_mainLayout = bareRow(this);
    m_centerLayout = new QVBoxLayout;
    m_centerLayout->setSpacing(0);
    m_centerLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout = bareRow();
    m_rowLayout->addWidget(m_addButton);
    // The spacer takes the leftover width, which keeps the tab bar and the add button together at
    // the left.
    m_rowLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_centerLayout->addLayout(m_rowLayout);
    m_mainLayout->addLayout(m_centerLayout, 1);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setContentsMargins(0, 0, 0, 0);
    // Without tracking, Qt sends moves only while a button is held, and the main window would miss
    // plain hovering over the strip.
    setMouseTracking(true);
}

void ExTabBar::setTabBar(QTabBar* bar)
{
    if (m_tabBar) {
        m_rowLayout->removeWidget(m_tabBar);
        m_tabBar->hide();
    }
    m_tabBar = bar;
    if (bar) {
        // Index 0 places the bar before the add button and the spacer, which stay in the row when
        // bars are exchanged.
        m_rowLayout->insertWidget(0, bar);
        connect(bar, &QTabBar::currentChanged, this, &ExTabBar::tabBarCurrentChanged);
    }
    handleUpdate();
}

void ExTabBar::setCornerWidget(QWidget* widget, Qt::Corner corner)
{
    if (widget && widget->parentWidget() != this)
        widget->setParent(this);
    // A reference to the member, so the code below replaces either side and the assignment lands
    // in the right field.
    QWidget*& slot = isRightCorner(corner) ? m_rightCorner : m_leftCorner;
    if (slot) {
        m_mainLayout->removeWidget(slot);
        slot->hide();
    }
    slot = widget;
    if (widget) {
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The centre layout always stays in the main row: appending puts a widget to its right,
        // inserting at 0 to its left.
        if (isRightCorner(corner))
            m_mainLayout->addWidget(widget);
        else
            m_mainLayout->insertWidget(0, widget);
    }
    handleUpdate();
}

QWidget* ExTabBar::cornerWidget(Qt::Corner corner) const
{
    // Top and bottom share a slot, so Qt::TopLeftCorner and Qt::BottomLeftCorner return the same
    // widget.
    return isRightCorner(corner) ? m_rightCorner : m_leftCorner;
}

void ExTabBar::setAddButtonVisible(bool visible)
{
    m_addButton->setVisible(visible);
}

void ExTabBar::handleUpdate()
{
    QLOG_DEBUG() << "TabBarWrapper::setUpLayout";
    update();
    QLOG_DEBUG() << "layout size:" << m_mainLayout->sizeHint();
    QLOG_DEBUG() << "ExTabBar size:" << sizeHint();
    QLOG_DEBUG() << "margin:" << m_mainLayout->contentsMargins();
    QLOG_DEBUG() << "spacing:" << m_mainLayout->spacing();
    if (m_leftCorner) {
        QLOG_DEBUG() << "left corner widget size:" << m_leftCorner->size();
    }
}

QSize ExTabBar::sizeHint() const
{
    const QSize left = m_leftCorner ? m_leftCorner->size() : QSize(0, 0);
    const QSize right = m_rightCorner ? m_rightCorner->size() : QSize(0, 0);
    const QSize bar = m_tabBar ? m_tabBar->size() : QSize(0, 0);
    // Widths add up and the tallest part sets the height: 100 x 30, 300 x 36 and 120 x 40 give 520
    // x 40.
    return QSize(left.width() + right.width() + bar.width(),
                 std::max({left.height(), right.height(), bar.height()}));
}

bool ExTabBar::eventFilter(QObject* watched, QEvent* event)
{
    // Shows the tooltip as soon as the mouse enters, without Qt's usual hover delay. The event is
    // not consumed here, so the button can still react to it.
    if (watched == m_addButton && event->type() == QEvent::Enter)
        QToolTip::showText(static_cast<QEnterEvent*>(event)->globalPos(), m_addButton->toolTip(), this);
    return QWidget::eventFilter(watched, event);
}

void ExTabBar::mouseMoveEvent(QMouseEvent* event)
{
    IMainWindow::forwardToMainWindow(event);
}

void ExTabBar::tabBarCurrentChanged(int index)
{
    // Listeners connect to the strip alone and need not know which bar is set.
    emit currentChanged(index);
}
