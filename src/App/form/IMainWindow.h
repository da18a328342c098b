#pragma once

#include "device/DeiveStatus.h"
#include "form/ResizeableWindow.h"
#include "form/dialog/UpgradeDialog.h"

#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class CefViewWidget;
class DeviceChangeWatcher;
class DeviceContext;
class FunctionImpl;
class QAction;
class QMenu;
class QMouseEvent;
class QScreen;
class QVariantAnimation;
class TypingQueue;
class WebWindow;

// The abstract base of the program's main window: what does not depend on the
// web content. The tray icon with its menu and the low-battery blink, close to
// tray, device-change rescans, the program and firmware upgrade prompts, the
// orderly quit, the mouse-wheel hook of a device and the typing output
// (IMainWindow_typing.cpp). The device tabs and pages come from the subclass
// through the pure virtual slots.
class IMainWindow : public ResizeableWindow
{
    Q_OBJECT

public:
    explicit IMainWindow(QWidget* parent = nullptr);
    ~IMainWindow() override;

    // Connects the wheel gestures of the mouse hook to the device's dispatcher;
    // only the first device that asks is connected.
    void activateMouseEvent(FunctionImpl* impl);

    // Hands a copy of the event to the registered main window at once, when it
    // is the frameless main window (its tab strip forwards drags this way);
    // false when there is none.
    static bool forwardToMainWindow(const QMouseEvent* event);

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QVariantAnimation* blinkAnimation() const { return m_blink; }
    UpgradeDialog* upgradeDialog() const { return m_upgradeDialog; }
    FirmwareUpgradeDialog* firmwareDialog() const { return m_firmwareDialog; }
    QScreen* currentScreen() const { return m_currentScreen; }

    // --- Typing output: the recognised text into the focused program ---------------------
    // All key output goes out in the typing thread, in the order it came.
    // Backspaces over what of oldChar differs from newChar, then the rest of
    // newChar as typed characters. The common part ends between characters,
    // never inside a surrogate pair, and one Backspace goes per character;
    // "\r\n" is one line break. A rest that would wait long for the keys
    // lent to characters outside the keyboard map is pasted instead, and the
    // user's clipboard put back once the paste was read.
    void typeChangedChars(DeviceContext* context, const QString& newChar, const QString& oldChar);
    // Waits until the key output queued so far went out; false after the timeout.
    bool waitForTyping(int timeoutMs);
    // The text to the clipboard (or its queue) and its paste 100 ms later.
    void pasteText(DeviceContext* context, const QString& text);
    // The clipboard step of the paste queue: written now unless a paste is
    // pending. A text the clipboard refused is dropped (no paste for it).
    void queueClipboard(const QString& text);
    // The paste step: pastes the oldest written text, then, once the program
    // read that paste (150 ms at the least, 3 s at the most), writes the next
    // queued one and pastes it 100 ms later. A gone device (null) pastes
    // with the simulated paste keys.
    void pasteQueued(DeviceContext* context);
    // Texts written to the clipboard and not yet pasted; texts waiting for it.
    QStringList toPasteQueue() const { return m_toPaste; }
    QStringList clipboardQueue() const { return m_clipboardQueue; }
    // The length of the common start of the texts in UTF-16 code units,
    // shortened so that it never ends inside a surrogate pair.
    static int commonPrefixLength(const QString& a, const QString& b);

signals:
    void lowBatteryWarning();
    void lowBatteryRecovery();

public slots:
    virtual void addDevice(DeviceContext* context) = 0;
    virtual void removeDevice(DeviceContext* context) = 0;
    virtual void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) = 0;
    // The window moved to another screen.
    virtual void changeSceen(QScreen* screen);
    virtual void showGptDialog(WebWindow* dialog, QString url = QString());
    // Saves, tears down in order and ends the event loop; checked is ignored.
    void quitApplication(bool checked = false);

    // The typing handler's output, queued from its threads. A partial result
    // replaces the previous one of its utterance; isFinish is not used.
    void typingSlot(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText,
                    int isFinish);
    void typingSlot(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText);
    // At least 100 ms after the previous write (the main thread sleeps).
    void setClipboard(QString text);
    // The focused program's paste keys: Ctrl+V, in terminals their own.
    void vkPasteSlot();
    // Submits the current AI page, or sends one Enter: through the device in
    // paste mode 0, else a simulated key. No Enter after the page's send
    // button was clicked.
    void typingEnterSlot(DeviceContext* context);

protected:
    virtual void showNoDevicePage() = 0;
    virtual void removeNoDevicePage() = 0;
    // The page the user looks at, for the typing-enter slot; null in the base.
    virtual CefViewWidget* currentWebPage() const { return nullptr; }
    // Takes the screen the window is scaled for; the move handling sets it
    // after changeSceen, which may compare against the old one.
    void setCurrentScreen(QScreen* screen) { m_currentScreen = screen; }

    void moveEvent(QMoveEvent* event) override;
    // A close from the window manager (Alt+F4, the title menu) only hides the
    // window; the program stays in the tray.
    void closeEvent(QCloseEvent* event) override;

protected slots:
    void btnMenu_Min_clicked(bool checked = false);
    void btnMenu_Close_clicked(bool checked = false);
    void btnMenu_Scan_clicked(bool checked = false);
    void openTriggered(bool checked = false);
    void checkUpgradeTriggered(bool checked = false);
    void showProgressTriggered(bool checked = false);
    void activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void upgrade_newVersion(QString version, bool isMandatory, QString title, QString content);
    void upgrade_downloadComplete(QString path);
    void upgrade_downloadProgress(double percent);
    void upgrade_downloadStop();
    void firmwareUpgrade_newVersion(QString version, QString title, QString content);
    void firmwareUpgrade_downloadComplete(QString path, int fileSize);
    void firmwareUpgrade_upgradeProgress(int percent);
    void firmwareUpgrade_messageTip(int code);
    void sltVariantChanged(QVariant value);
    // Devices came or went: an HID rescan and, where Bluetooth is allowed, a
    // BLE scan.
    void deviceNodesChanged();

private:
    void connectUpgradeServices();
    void setUpTray();
    void fillTrayMenu(bool downloading);
    void startBlinking();
    void stopBlinking();
    // Shows the window and makes it the active one (also from minimised).
    void activateWindow();
    // Shows the window and a new dialog for the offer.
    template <class Dialog>
    void offerVersion(QPointer<Dialog>& dialog, const QString& version, bool isMandatory,
                      const QString& title, const QString& content);
    void dropUpgradeDialog();
    // The focused program's paste keys, in the typing thread; sentAt (may be
    // null) gets the time they went out.
    void sendPasteKeys(std::shared_ptr<std::atomic<qint64>> sentAt);
    // Writes the text for a paste; a text the clipboard refused gets none.
    void writeForPaste(const QString& text);
    // Writes the next queued text once the paste sent at sentAt was read.
    void awaitPasteRead(DeviceContext* context, std::shared_ptr<std::atomic<qint64>> sentAt);
    // The paste keys went out, or not: the log, and once a warning.
    void pasteKeysSent(bool sent, const QString& keys, const QString& failure);
    // Writes the clipboard after the 100 ms spacing (the selection too for a
    // terminal that pastes it); false when it did not stick.
    bool writeClipboard(const QString& text);
    // One paste step at a time: scheduled unless one is pending.
    void schedulePaste(DeviceContext* context);
    // Runs f after ms with the context, or with null when it was deleted meanwhile.
    void runLaterFor(int ms, DeviceContext* context, std::function<void(DeviceContext*)> f);
    void startInstaller(const QString& path);
    void onApplicationStateChanged(Qt::ApplicationState state);

    QScreen* m_currentScreen = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_scanAction = nullptr;
    QAction* m_checkUpdateAction = nullptr;
    QAction* m_showProgressAction = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QVariantAnimation* m_blink = nullptr;
    QIcon m_logoIcon;
    QIcon m_transparentIcon;
    QPointer<UpgradeDialog> m_upgradeDialog;
    QPointer<FirmwareUpgradeDialog> m_firmwareDialog;
    DeviceChangeWatcher* m_deviceWatcher = nullptr;
    Qt::ApplicationState m_appState = Qt::ApplicationActive;
    QStringList m_toPaste;
    QStringList m_clipboardQueue;
    bool m_pastePending = false;
    // The last paste's text is still on the clipboard, unread.
    bool m_pasteUnread = false;
    std::unique_ptr<TypingQueue> m_typing;
    // Contexts whose AI-page Enter step is scheduled.
    QSet<DeviceContext*> m_webEnterPending;

protected:
    // The manual maximise state and the geometry to restore from it; the
    // subclass's maximise button uses them.
    bool m_maximized = false;
    QRect m_normalGeometry;
};
