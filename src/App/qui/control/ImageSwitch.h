#pragma once

#include "qui/control/IZWidget.h"

#include <QWidget>

// An on/off switch drawn from two pictures. A click (any button) flips it,
// emits checkedChanged and, when bound, writes the new state into the first
// bound field of the first bound record; refresh() reads that field back
// without a signal.
class ImageSwitch : public QWidget, public IZWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ isChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ buttonStyle WRITE setButtonStyle)

public:
    enum ButtonStyle {
        ButtonStyle_1 = 0, // 87 x 28
        ButtonStyle_2 = 1, // 87 x 28
        ButtonStyle_3 = 2, // resized to 96 x 38, size hint 87 x 28
        ButtonStyle_4 = 3, // 36 x 20
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget* parent = nullptr);

    bool isChecked() const { return m_isChecked; }
    ButtonStyle buttonStyle() const { return m_buttonStyle; }
    // The picture shown now.
    QString imageFile() const { return m_imgFile; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void refresh() override;

public slots:
    // Sets the state without a signal.
    void setChecked(bool isChecked);
    void setButtonStyle(ImageSwitch::ButtonStyle buttonStyle);

signals:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isChecked = false;
    ButtonStyle m_buttonStyle = ButtonStyle_4;
    QString m_imgOffFile;
    QString m_imgOnFile;
    QString m_imgFile;
};
