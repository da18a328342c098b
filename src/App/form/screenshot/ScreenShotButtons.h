#pragma once

#include "device/ContextContainer.h"
#include "form/screenshot/ScreenShotScreen.h"

#include <QWidget>

#include <functional>

class QFrame;
class QPushButton;
class TranslationDialog;

// The capture window's button bar: translate, copy (confirm), save or cancel
// the selection. Main thread only.
class ScreenShotButtons : public QWidget, public ContextContainer
{
    Q_OBJECT

public:
    // (parent window, caption, start directory, filter) -> the chosen file, empty when cancelled.
    using SaveFileAsker = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    ScreenShotButtons(DeviceContext* context, ScreenShotScreen* screen, QWidget* parent = nullptr);
    ~ScreenShotButtons() override;

    TranslationDialog* translationDialog() const { return m_dialog; }
    // Tests answer the save question here; an empty function restores the file dialog.
    static void setSaveFileAsker(SaveFileAsker asker);

    QPushButton* btnAskAi;
    QPushButton* btnGenSim;
    QPushButton* btnTranslate;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnConfirm;
    QFrame* fnButtons;
    QFrame* fmTranlation;

signals:
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap* image);

public slots:
    void btnCancel_clicked();
    void btnSave_clicked();
    void btnConfirm_clicked();
    void btnTranslate_clicked();
    void btnGenSim_clicked() {}
    void btnAskAi_clicked() {}

private:
    void placeDialog();
    void closeAll();

    ScreenShotScreen* m_screen;
    TranslationDialog* m_dialog = nullptr;
};
