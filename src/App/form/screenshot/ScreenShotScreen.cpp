/*
 * Shows a frozen picture of the screen and lets the user mark a rectangle on it. The selection is
 * kept as two corners in window coordinates, in no fixed order; selection() sorts them and
 * selectedPicture() scales them to the picture's pixels. While m_selecting holds, a drag sets the
 * corners; afterwards hovering picks m_dragMode and the next drag applies it. Each release places
 * the button bar, which is built at the first one.
 */
#include "form/screenshot/ScreenShotScreen.h"

#include "QsLog.h"
#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotLabel.h"
#include "util/AppHelper.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// A corner coordinate moved by d, kept on [0, limit]: a move that would
// leave pins the moved corner to the border and keeps the other one.
void moveAxis(int& a, int& b, int d, int limit)
{
    // With a = 10, b = 50 and d = -20, a would become -10: it is pinned to 0 and b stays at 50.
    // With d = -5 both move, to 5 and 45.
    const int na = a + d;
    const int nb = b + d;
    if (na < 0 || na > limit) {
        a = na < 0 ? 0 : limit;
        return;
    }
    if (nb < 0 || nb > limit) {
        b = nb < 0 ? 0 : limit;
        return;
    }
    a = na;
    b = nb;
}

} // namespace

ScreenShotScreen::ScreenShotScreen(QWidget* parent) : QWidget(parent), m_label(nullptr)
{
    if (QScreen* screen = AppHelper::screenAt()) {
        // Taken before this window is shown, so the window is not in its own picture.
        m_screen = screen->grabWindow(0);
        m_screenGeometry = screen->geometry();
        m_ratio = screen->devicePixelRatio();
    }
    m_outline.addRect(0, 0, m_screen.width(), m_screen.height());
    // Without a window manager a full-screen state alone leaves the window
    // at its default size in the corner: it is given the screen's place.
    if (!m_screenGeometry.isEmpty())
        setGeometry(m_screenGeometry);
    m_label = new ScreenShotLabel(this);
    m_label->hide();
    setMouseTracking(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFocus();
    raise();
    activateWindow();
}

ScreenShotScreen::~ScreenShotScreen() = default;

// Null until the bar has been built and translate has been clicked once.
TranslationDialog* ScreenShotScreen::translationDialog() const
{
    return m_buttons ? m_buttons->translationDialog() : nullptr;
}

QRect ScreenShotScreen::selection() const
{
    // A drag from (300, 200) up to (100, 50) gives the rectangle at (100, 50), 200 by 150.
    return QRect(std::min(m_x1, m_x2), std::min(m_y1, m_y2), std::abs(m_x2 - m_x1), std::abs(m_y2 - m_y1));
}

QPixmap ScreenShotScreen::selectedPicture() const
{
    const QRect s = selection();
    // Window coordinates times the pixel ratio, fractions cut off: at 1.5 an x of 100 becomes 150
    // and a width of 201 becomes 301.
    return m_screen.copy(int(s.x() * m_ratio), int(s.y() * m_ratio), int(s.width() * m_ratio),
                         int(s.height() * m_ratio));
}

// A 6-pixel square centred on a corner. Index 0 is (x2, y1), 1 is (x1, y1), 2 is (x1, y2) and 3 is
// (x2, y2). hoverAt() stores this index as the drag mode, so dragBy() must keep the same
// numbering.
QRectF ScreenShotScreen::handleRect(int index) const
{
    static const int xs[] = {1, 0, 0, 1}; // 0: x1, 1: x2
    static const int ys[] = {0, 0, 1, 1}; // 0: y1, 1: y2
    const double x = xs[index] ? m_x2 : m_x1;
    const double y = ys[index] ? m_y2 : m_y1;
    return QRectF(x - 3, y - 3, 6, 6);
}

void ScreenShotScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_screen);

    painter.setPen(Qt::blue);
    painter.setBrush(QColor(0, 0, 0, 100));
    QPainterPath selected;
    selected.addPolygon(QPolygonF({QPointF(m_x1, m_y1), QPointF(m_x2, m_y1), QPointF(m_x2, m_y2), QPointF(m_x1, m_y2)}));
    selected.closeSubpath();
    // Taking the selection out of the outline dims everything but the selected part.
    painter.drawPath(m_outline.subtracted(selected));

    painter.setPen(QPen());
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRect(m_sizeBox.rect);
    painter.setPen(QColor(255, 255, 255, 255));
    painter.drawText(m_sizeBox.rect, Qt::AlignCenter, m_sizeBox.text);

    for (int i = 0; i < 4; ++i)
        painter.fillRect(handleRect(i), Qt::blue);
}

void ScreenShotScreen::mousePressEvent(QMouseEvent* event)
{
    if (!onScreen(event->globalPos()))
        return;
    // During the first selection the press fixes the start corner. Later it just notes where a
    // drag begins, as the base for the first step in mouseMoveEvent().
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_x1 = event->pos().x();
        m_y1 = event->pos().y();
    } else {
        m_last = event->pos();
    }
    if (event->button() == Qt::RightButton)
        cancel();
}

void ScreenShotScreen::refreshLabel()
{
    const QRect s = selection();
    m_label->setPixmap(selectedPicture());
    m_label->setFixedSize(s.size());
    m_label->move(m_screenGeometry.left() + s.x(), s.y());
    m_label->show();
    // Keeps the keyboard on this window, so that Escape and Enter reach keyPressEvent().
    setFocus();
}

// Moves just the coordinates that belong to the held handle. A handle may be pulled past the
// opposite corner, since selection() sorts the corners.
void ScreenShotScreen::dragBy(int dx, int dy)
{
    switch (m_dragMode) {
    case Handle0:
        m_y1 += dy;
        m_x2 += dx;
        break;
    case Handle1:
        m_x1 += dx;
        m_y1 += dy;
        break;
    case Handle2:
        m_x1 += dx;
        m_y2 += dy;
        break;
    case Handle3:
        m_x2 += dx;
        m_y2 += dy;
        break;
    case Move:
        // Each axis is limited separately, so a selection stopped at the left border can still
        // slide up and down.
        moveAxis(m_x1, m_x2, dx, m_screen.width());
        moveAxis(m_y1, m_y2, dy, m_screen.height());
        break;
    default:
        break;
    }
}

// Chooses what the next drag will do. It runs just while the left button is up, so a fast drag
// that leaves the small handle keeps its mode.
void ScreenShotScreen::hoverAt(const QPoint& pos)
{
    static const Qt::CursorShape shapes[] = {Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                             Qt::SizeFDiagCursor};
    const auto inside = [&pos](const QRectF& r) {
        return pos.x() > r.left() && pos.x() < r.right() && pos.y() > r.top() && pos.y() < r.bottom();
    };
    // The handles overlap the corners of the body, so they are tested first; otherwise their inner
    // part would start a move.
    for (int i = 0; i < 4; ++i) {
        if (inside(handleRect(i))) {
            m_dragMode = i;
            setCursor(shapes[i]);
            return;
        }
    }
    if (inside(m_body)) {
        m_dragMode = Move;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    m_dragMode = None;
    setCursor(Qt::ArrowCursor);
}

void ScreenShotScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (!onScreen(event->globalPos()))
        return;
    const QPoint pos = event->pos();
    const bool dragging = event->buttons() & Qt::LeftButton;
    // The corners first: the label, the size box and a save right after this
    // event show the selection as this event leaves it.
    if (dragging) {
        if (m_selecting) {
            m_x2 = pos.x();
            m_y2 = pos.y();
        } else {
            if (m_barContainer)
                m_barContainer->hide();
            dragBy(pos.x() - m_last.x(), pos.y() - m_last.y());
            // dragBy() adds steps, not the whole distance, so the base moves along with each
            // event.
            m_last = pos;
        }
    }
    refreshLabel();
    if (dragging) {
        const QRect s = selection();
        m_sizeBox.text = QStringLiteral("%1 * %2").arg(s.width()).arg(s.height());
        // The size box sits on the top edge: a selection at y = 100 has it from 79 to 100.
        m_sizeBox.rect = QRectF(s.x(), s.y() - 21, 71, 21);
        m_body = QRectF(s);
    } else {
        hoverAt(pos);
    }
    update();
}

void ScreenShotScreen::mouseReleaseEvent(QMouseEvent*)
{
    // From here on a drag edits the selection instead of drawing it.
    m_selecting = false;
    if (!m_barContainer)
        buildBar();
    placeBar();
}

void ScreenShotScreen::buildBar()
{
    m_barContainer = new QWidget(this);
    auto* layout = new QVBoxLayout(m_barContainer);
    layout->setContentsMargins(0, 5, 0, 0);
    m_buttons = new ScreenShotButtons(context(), this, m_barContainer);
    layout->addWidget(m_buttons);
    // The bar is fixed at 362 by 53, and the top margin of 5 makes the container 362 by 58.
    // placeBar() uses this size.
    m_barContainer->adjustSize();
    // The signal carries a pointer to a pixmap local to the sender, so it has to be passed on
    // before the emit returns.
    connect(m_buttons, &ScreenShotButtons::catchSreenShot, this, &ScreenShotScreen::catchSreenShot,
            Qt::DirectConnection);
}

// Puts the bar's right edge at the end corner, within the screen. With a 362 by 58 bar, ratio 1
// and a 1920 by 1080 screen at the origin, (1000, 1060) gives x = 638, and y = 1022 because 1118
// is too low. An end corner at x = 500 gives 138, less than a bar's width from the left, so x
// becomes 0.
std::optional<QPoint> ScreenShotScreen::barPosition(const QPoint& end, const QSize& bar, const QRect& screen,
                                                    qreal ratio)
{
    int x = int(end.x() - bar.width() / ratio);
    int y = end.y();
    if (end.y() + bar.height() > screen.height())
        y = screen.height() - bar.height();
    if (x - bar.width() < 0)
        x = screen.left();
    const QPoint at(x, y);
    if (!screen.contains(at))
        return std::nullopt;
    return at;
}

void ScreenShotScreen::placeBar()
{
    const QPoint end(m_x2, m_y2);
    QScreen* screen = AppHelper::screenAt(&end);
    m_barContainer->show();
    const std::optional<QPoint> at =
        screen ? barPosition(end, m_barContainer->size(), screen->geometry(), m_ratio) : std::nullopt;
    if (at) {
        QLOG_DEBUG() << "Move to Pt: " << *at;
        m_barContainer->move(*at);
    } else {
        QLOG_DEBUG() << "Move to Pt: outside the screen";
        // With no screen or no position on it the bar could not be reached, so the capture ends.
        cancel();
    }
}

void ScreenShotScreen::cancel()
{
    // Going through the bar hides the translation dialog as well. Before the first release there
    // is no bar, and hiding this window is enough.
    if (m_buttons)
        m_buttons->btnCancel_clicked();
    else
        hide();
}

void ScreenShotScreen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does nothing until the first release has built the bar.
        if (m_buttons)
            m_buttons->btnConfirm_clicked();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ScreenShotScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_restoreMinimized)
        return;
    if (QWidget* main = AppHelper::instance()->mainWidget()) {
        // Set before show(), so that the main window comes back minimised instead of opening at
        // full size first.
        main->setWindowState(Qt::WindowMinimized);
        main->show();
    }
}
