#pragma once

#include "device/Product.h"
#include "form/IMainWindow.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class CefViewWidget;
class ExTabBar;
class QAction;
class QHBoxLayout;
class QMenu;
class QStatusBar;
class QTimer;
class QVBoxLayout;
class WebWinTopLeftPanel;
class WebWinTopRightPanel;
class WebWindow;
class WebviewWidget;
class ZTabBar;
class ZTabWidget;

// Consumes a press on a tab whose catalogue descriptor opens its address in
// the system browser ("action" 1); every other press passes.
class TabFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Tells a key press from its auto-repeats and its release: true only for the
// first key-down of a key that is not held.
class KeyDownFilter
{
public:
    bool isFreshPress(int message, int vkCode);

private:
    QSet<int> m_held;
};

// The program's main window: the frameless base with a row of web tabs for
// the device in use (one device at a time), the title panels, the bar that
// offers a downloaded program package, the screenshot shortcut and the
// battery poll. Page addresses come from pageUrl. The menus and the page
// window are in WebMainWindow_menus.cpp, the screen scaling and page zoom in
// WebMainWindow_screen.cpp.
class WebMainWindow : public IMainWindow
{
    Q_OBJECT

public:
    explicit WebMainWindow(QWidget* parent = nullptr);
    ~WebMainWindow() override;

    // The address of a page path of the catalogue or the menus. Absolute
    // only for an http or https address; otherwise a file of the page folder
    // <appDir>/assets/html, or with "/Setting/UseWebServer" a page of the
    // local web server at http://localhost:<port>/. A path starting with "./"
    // is under the folder's root; other paths under the product's own page
    // set when it exists, else the common set (served) or the root (files).
    static QString pageUrl(DeviceContext* context, const QString& path);

    // The current page, or null.
    CefViewWidget* currentView() const;
    ZTabWidget* tabWidget() const { return m_tabWidget; }
    ZTabBar* tabBar() const;
    ExTabBar* barWidget() const { return m_barWidget; }
    QStatusBar* packageBar() const { return m_statusBar; }
    WebWinTopLeftPanel* leftPanel() const { return m_leftPanel; }
    WebWinTopRightPanel* rightPanel() const { return m_rightPanel; }
    QTimer* batteryTimer() const { return m_batteryTimer; }
    // The one window of the main menu and the add button; null until first used.
    WebWindow* pageWindow() const { return m_pageWindow; }
    QMenu* mainMenu() const { return m_mainMenu; }
    QMenu* debugMenu() const { return m_debugMenu; }
    // The audio-file test's check timer; null until the test first started.
    QTimer* audioTestTimer() const { return m_audioTestTimer; }
    double currentZoomFactor() const { return zoomFactor; }
    double currentPixelRatio() const { return pixelRatio; }

    // The screenshot shortcut on the keyboard hook: the first registered
    // device with settings whose "snapshot_shortcut" the pressed chord
    // matches starts a screenshot translation. Acts on key-down only.
    bool handleSystemShortcut(int message, int vkCode, int modifiers);

    // Page calls on the device tab.
    void updateSoundRecording();
    void updateAssistantRecording();
    void updateCursor(int n);
    void hiddenMenu();
    // The pod mouse's scale, edge and smooth scrolling, OS report and finger
    // swings to its listener.
    void sendPodMouseSettings();

signals:
    void stopSpeakerFunc();

public slots:
    void changeSceen(QScreen* screen) override;
    void zoom(double pixelRatio);
    // Modal at half the screen under the cursor, centred there.
    void showGptDialog(WebWindow* dialog);
    // Loads the address (an empty one keeps the page) and brings the window up.
    void showGptDialog(WebWindow* dialog, QString url) override;
    void onOpenMenu();
    void onOpenDebugMenu();
    void btnMenu_Add_clicked();
    void onLangChanged();
    void addDevice(DeviceContext* context) override;
    void removeDevice(DeviceContext* context) override;
    void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) override;
    void switchAIPage(QString url);
    void changeToAiView(QString url);
    void changeToAiView();
    void onTimeout();
    void saveZoomLevel();
    void reloadDeviceConfig();
    // -1 without a device tab.
    int showFirmwareUpgrade(int show);
    void setCurrentDpi(int index);

protected:
    void showNoDevicePage() override;
    void removeNoDevicePage() override;
    CefViewWidget* currentWebPage() const override { return currentView(); }

private slots:
    void btnMenu_Max_clicked(bool checked = false);
    void onLoadEnd(WebviewWidget* view, DeviceContext* context);
    void upgradeClicked();
    void tabCurrentChanged(int index);
    void adToggled(bool checked);

private:
    struct Form;

    void buildForm();
    void buildStatusBar();
    void connectTitleButtons();
    void buildMenus();
    // The page window, made for the device current now on first use.
    WebWindow* ensurePageWindow(const QString& path);
    void showPage(const QString& path, const QString& title);
    void toggleAudioFileTest();
    void startAudioFileTest();
    void toggleLowBatteryTest();
    void toggleSpeakerFunc();
    void testProxies();
    void openDeveloperLoginPage();
    void refreshPage();
    void addTabs(DeviceContext* context);
    void createTab(DeviceContext* context, int index, const TabInfo& tab, int isDeviceTab);
    void restoreZoomLevels();
    void removeTabAt(int index);
    // Takes every page out of the window; they are released later.
    void removeAllTabs();
    // Stops what serves the device and deletes its context once the events
    // already queued for it are handled.
    void releaseDevice(DeviceContext* context);
    void setCurrentTab(int index);
    CefViewWidget* viewAt(int index) const;
    int deviceTabIndex() const;
    void loginDevice(DeviceContext* context);

    std::unique_ptr<Form> ui;
    ExTabBar* m_barWidget = nullptr;
    ZTabWidget* m_tabWidget = nullptr;
    double zoomFactor = 1.0;
    double pixelRatio = 1.0;
    int baseBarHeight = 60;
    WebWinTopRightPanel* m_rightPanel = nullptr;
    WebWinTopLeftPanel* m_leftPanel = nullptr;
    QTimer* m_batteryTimer = nullptr;
    QStatusBar* m_statusBar = nullptr;
    TabFilter* tabFilter = nullptr;
    QWidget* adWidget = nullptr;
    KeyDownFilter m_shortcutKeys;
    WebWindow* m_pageWindow = nullptr;
    QMenu* m_mainMenu = nullptr;
    QMenu* m_debugMenu = nullptr;
    QAction* m_serverPanelAction = nullptr;
    QTimer* m_audioTestTimer = nullptr;
    // The developer tests' states.
    bool m_audioTestRunning = false;
    bool m_audioRestartAllowed = true;
    bool m_lowBatteryWarnsNext = true;
    bool m_speakerFuncOn = false;
};
