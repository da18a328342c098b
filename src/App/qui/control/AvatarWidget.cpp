/*
 * Builds a small form of one picture label and two text labels, and fills it on request. The
 * widgets and layouts hang in the Qt parent tree, while Form only keeps pointers to them.
 * setAvatar() paints a rounded copy of the picture for its label, and setTexts() writes the two
 * lines beside it.
 */
#include "qui/control/AvatarWidget.h"

#include "QsLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

struct AvatarWidget::Form
{
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lbAvatar = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* lbText1 = nullptr;
    QLabel* lbText2 = nullptr;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("AvatarWidget"));
        form->resize(144, 60);
        form->setWindowTitle(QStringLiteral("Form"));

        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        lbAvatar = new QLabel(form);
        lbAvatar->setObjectName(QStringLiteral("lbAvatar"));
        lbAvatar->setFixedSize(36, 36);
        horizontalLayout->addWidget(lbAvatar);

        // Created without a parent because addLayout() below hands it to the horizontal layout.
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        lbText1 = new QLabel(form);
        lbText1->setObjectName(QStringLiteral("lbText1"));
        lbText2 = new QLabel(form);
        lbText2->setObjectName(QStringLiteral("lbText2"));
        lbText2->setMinimumHeight(16);
        verticalLayout->addWidget(lbText1);
        verticalLayout->addWidget(lbText2);
        // Stretch 1 gives the spare width to the texts; the picture stays at its fixed size.
        horizontalLayout->addLayout(verticalLayout, 1);
    }
};

AvatarWidget::AvatarWidget(QWidget* parent) : QWidget(parent), ui(new Form)
{
    ui->setupUi(this);
}

// Defaulted here, where Form is complete, because unique_ptr needs the full type to delete it.
AvatarWidget::~AvatarWidget() = default;

void AvatarWidget::setAvatar(const QPixmap& pixmap)
{
    const QSize size = ui->lbAvatar->size();
    QLOG_DEBUG() << size << ", " << pixmap.size();
    // A 100 x 200 picture becomes 18 x 36 here, so the right half of the 36 x 36 canvas stays
    // transparent.
    const QPixmap scaled = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QPixmap canvas(size);
    // A new QPixmap holds undefined pixels, so it is cleared before the ellipse is drawn.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture serves as a brush texture starting at (0, 0), so the ellipse must start there
    // too to line up with it.
    painter.setBrush(QBrush(scaled));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(QPoint(0, 0), scaled.size()));
    painter.end();
    ui->lbAvatar->setPixmap(canvas);
}

void AvatarWidget::setTexts(const QString& text1, const QString& text2)
{
    ui->lbText1->setText(text1);
    ui->lbText2->setText(text2);
}
