#pragma once

#include "qui/control/WithCustomData.h"

#include <QLabel>

// A label that reports a left-button release with its event, and carries one
// value of caller data; the pointing hand shows while the mouse is over it.
// Releases of other buttons are swallowed.
class ClickableLabel : public QLabel, public WithCustomData
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    void clicked(QMouseEvent* e);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
