#pragma once

#include <QHeaderView>

// A header that draws a check box on one section; a click on that section
// flips it and reports the new state.
class ZHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit ZHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr, int checkSection = 0,
                         bool checked = true);

    bool isChecked() const { return m_checked; }
    // Repaints when the state changes; no signal.
    void setChecked(bool checked);
    int checkSection() const { return m_checkSection; }

signals:
    void checkStausChange(bool checked);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_checked = true;
    int m_checkSection = 0;
};
