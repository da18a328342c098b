#pragma once

#include <QWidget>

#include <memory>

class QPixmap;

// The user's round picture with two lines of text beside it (main window title
// bar). Its parts carry the object names the skins use: "lbAvatar" (36 x 36),
// "lbText1" and "lbText2".
class AvatarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarWidget(QWidget* parent = nullptr);
    ~AvatarWidget() override;

    // Shows the picture scaled into the picture label (aspect kept) and cut to
    // an ellipse of the scaled size from the label's top-left corner.
    void setAvatar(const QPixmap& pixmap);
    void setTexts(const QString& text1, const QString& text2);

private:
    struct Form;
    std::unique_ptr<Form> ui;
};
