/*
 * Builds the button bar and carries out its actions on the selection held by the capture window.
 * Confirm, cancel and a successful save end in closeAll(), while translate leaves the capture
 * open. Pictures go out through catchSreenShot as a pointer to a local pixmap, so a receiver must
 * use or copy it during the signal. The translation dialog is made at the first translate click
 * and reused after that.
 */
#include "form/screenshot/ScreenShotButtons.h"

#include "QsLog.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ScreenShotLabel.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// One asker shared by all bars, created empty on first use.
ScreenShotButtons::SaveFileAsker& saveFileAsker()
{
    static ScreenShotButtons::SaveFileAsker asker;
    return asker;
}

QString askSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    // An empty function tests false, which leads to the real file dialog.
    if (const ScreenShotButtons::SaveFileAsker& asker = saveFileAsker())
        return asker(parent, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

} // namespace

ScreenShotButtons::ScreenShotButtons(DeviceContext* context, ScreenShotScreen* screen, QWidget* parent)
    : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("ScreenShotButtons"));
    setContext(context);
    setFixedSize(362, 53);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fnButtons = new QFrame(this);
    fnButtons->setObjectName(QStringLiteral("fnButtons"));
    fnButtons->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* row = new QHBoxLayout(fnButtons);
    row->addStretch(1);
    // Creates a button, stores it in the member passed by reference and appends it to the row. The
    // order of the calls below is therefore the order from left to right, pushed to the right by
    // the stretch.
    const auto button = [this, row](QPushButton*& target, const char* name, const QString& text) {
        target = new QPushButton(text, fnButtons);
        target->setObjectName(QLatin1String(name));
        row->addWidget(target);
    };
    button(btnAskAi, "btnAskAi", tr("截图问AI"));
    button(btnGenSim, "btnGenSim", tr("生成相似图"));
    button(btnTranslate, "btnTranslate", tr("翻译"));
    button(btnSave, "btnSave", tr("保存"));
    button(btnCancel, "btnCancel", tr("取消"));
    button(btnConfirm, "btnConfirm", tr("完成"));
    // The slots of these two do nothing; hidden, they take no room in the row.
    btnAskAi->hide();
    btnGenSim->hide();
    layout->addWidget(fnButtons);

    fmTranlation = new QFrame(this);
    fmTranlation->setObjectName(QStringLiteral("fmTranlation"));
    layout->addWidget(fmTranlation);

    connect(btnAskAi, &QPushButton::clicked, this, &ScreenShotButtons::btnAskAi_clicked);
    connect(btnGenSim, &QPushButton::clicked, this, &ScreenShotButtons::btnGenSim_clicked);
    connect(btnTranslate, &QPushButton::clicked, this, &ScreenShotButtons::btnTranslate_clicked);
    connect(btnSave, &QPushButton::clicked, this, &ScreenShotButtons::btnSave_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &ScreenShotButtons::btnCancel_clicked);
    connect(btnConfirm, &QPushButton::clicked, this, &ScreenShotButtons::btnConfirm_clicked);
}

// The dialog is a window of its own, not a child: it goes with the bar.
ScreenShotButtons::~ScreenShotButtons()
{
    // Still null when translate was never clicked, which delete accepts.
    delete m_dialog;
}

void ScreenShotButtons::setSaveFileAsker(SaveFileAsker asker)
{
    saveFileAsker() = std::move(asker);
}

void ScreenShotButtons::closeAll()
{
    // Hiding the capture window also runs its hideEvent(), which may bring the main window back
    // minimised.
    m_screen->hide();
    if (m_dialog)
        m_dialog->hide();
}

void ScreenShotButtons::btnCancel_clicked()
{
    closeAll();
}

void ScreenShotButtons::btnConfirm_clicked()
{
    const QPixmap picture = m_screen->selectedPicture();
    // Receivers get the picture before the clipboard changes and before the windows close.
    emit catchSreenShot(ScreenShotScreen::Confirm, &picture);
    QApplication::clipboard()->setImage(picture.toImage());
    closeAll();
}

void ScreenShotButtons::btnSave_clicked()
{
    ScreenShotLabel* label = m_screen->selectionLabel();
    label->hide();
    const QString path = askSaveFile(m_screen, QCoreApplication::translate("TNotify", "保存截图"), QString(),
                                     QStringLiteral("JPEG Files(*.jpg)"));
    // Cancelling the question leaves the capture open, with the selection and the bar still
    // usable.
    if (path.isEmpty())
        return;
    QImage image(label->size(), QImage::Format_RGB32);
    // Renders the label rather than copying the pixmap, so annotations are saved too; render()
    // also works on the hidden label. The image has the label's size, not the pixel size of the
    // screen picture.
    label->render(&image);
    if (!image.save(path, "jpg")) {
        // The user asked for a file: say that none was written.
        QLOG_ERROR() << "截图保存失败:" << path;
        Toast::instance()->show(Toast::Error, QCoreApplication::translate("TNotify", "保存失败"), 2000);
        return;
    }
    Toast::instance()->show(Toast::Info, QCoreApplication::translate("TNotify", "保存成功"), 2000);
    closeAll();
}

void ScreenShotButtons::btnTranslate_clicked()
{
    // Made and connected once. The dialog's request for another round enters this slot again and
    // finds the dialog already there.
    if (!m_dialog) {
        m_dialog = new TranslationDialog(TranslationDialog::Screenshot, context(),
                                         QStringLiteral("snapshot_ocrLanguage"),
                                         QStringLiteral("snapshot_tranToLanguage"));
        m_dialog->hide();
        m_dialog->setCollapsed(false);
        m_dialog->setIconHidden(true);
        m_dialog->updateTranLangTitle();
        connect(m_dialog, &TranslationDialog::reSnapShotTranslation, this, &ScreenShotButtons::btnTranslate_clicked);
    }
    const QPixmap picture = m_screen->selectedPicture();
    emit catchSreenShot(ScreenShotScreen::Translate, &picture);
    // A dialog still on show keeps its place, so one the user has moved does not jump.
    if (m_dialog->isHidden())
        placeDialog();
    m_dialog->show();
}

// Puts the dialog below the selection with its right edge near the end corner, or above the
// selection when there is no room below.
void ScreenShotButtons::placeDialog()
{
    QScreen* screen = AppHelper::screenAt();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    const QPoint start = m_screen->startCorner();
    const QPoint end = m_screen->endCorner();
    const double width = m_dialog->width() / ratio;
    int x = int(end.x() + area.left() - width);
    // With ratio 1, a screen starting at 0 and a dialog 400 wide, an end corner at 1000 gives x =
    // 600, which stays. An end corner at 700 gives 300, and 300 - 400 is negative, so the dialog
    // starts at the start corner instead.
    if (x - width < 0)
        x = start.x() + area.left();
    int y = end.y() + area.top() + 40;
    const QWidget* bar = m_screen->barContainer();
    // For example, a bar ending at 900 and a dialog 300 high need 1200 on a screen of 1080, so a
    // start corner at y = 500 puts the dialog at 200.
    if (bar && bar->geometry().bottom() + m_dialog->height() > area.height())
        y = start.y() - m_dialog->height();
    m_dialog->move(x, y);
}
