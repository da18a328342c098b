#pragma once

// A concrete main window for the tests of the main window base and of the
// widgets that forward their mouse events to it, registered as the
// program's main widget while it lives.

#include "form/IMainWindow.h"
#include "util/AppHelper.h"

#include <QList>

class TestMainWindow : public IMainWindow
{
    Q_OBJECT

public:
    explicit TestMainWindow(bool registerAsMain = true)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        if (registerAsMain)
            AppHelper::instance()->setMainWidget(this);
    }

    QList<int> firmwarePrompts;
    QList<QScreen*> screenChanges;
    // What the typing-enter slot takes for the current page.
    CefViewWidget* page = nullptr;

public slots:
    void addDevice(DeviceContext*) override {}
    void removeDevice(DeviceContext*) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void changeSceen(QScreen* screen) override { screenChanges << screen; }
    // The device page's firmware prompt of the web main window.
    void showFirmwareUpgrade(int state) { firmwarePrompts << state; }

public:
    // The base's protected slots, for the tests.
    using IMainWindow::activatedSysTrayIcon;
    using IMainWindow::btnMenu_Close_clicked;
    using IMainWindow::deviceNodesChanged;
    using IMainWindow::firmwareUpgrade_messageTip;
    using IMainWindow::firmwareUpgrade_newVersion;
    using IMainWindow::firmwareUpgrade_upgradeProgress;
    using IMainWindow::openTriggered;
    using IMainWindow::showProgressTriggered;
    using IMainWindow::sltVariantChanged;
    using IMainWindow::upgrade_downloadComplete;
    using IMainWindow::upgrade_downloadProgress;
    using IMainWindow::upgrade_downloadStop;
    using IMainWindow::upgrade_newVersion;

protected:
    void showNoDevicePage() override {}
    void removeNoDevicePage() override {}
    CefViewWidget* currentWebPage() const override { return page; }
};
