// Windows of processes on a real X server (Xvfb), with the test standing in for
// the window manager: it announces the client list and the active window.
#include "TestMain.h"

#include "util/AppHelper.h"

#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

class TestX11Windows : public QObject
{
    Q_OBJECT

private:
    Display* m_x = nullptr;
    QWidget* m_window = nullptr;
    Window m_foreign = 0; // another program's window (pid 1)
    Window m_noPid = 0;   // one that names no process

    Atom atom(const char* name) { return XInternAtom(m_x, name, False); }
    void setWindows(const char* property, const QList<Window>& windows)
    {
        std::vector<unsigned long> values(windows.begin(), windows.end());
        XChangeProperty(m_x, DefaultRootWindow(m_x), atom(property), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
        XSync(m_x, False);
    }
    void removeProperty(const char* property)
    {
        XDeleteProperty(m_x, DefaultRootWindow(m_x), atom(property));
        XSync(m_x, False);
    }
    Window ours() const { return Window(m_window->winId()); }

private slots:
    void initTestCase()
    {
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "no X display: this test runs under xvfb-run");
        m_window = new QWidget;
        m_window->setGeometry(100, 100, 200, 100);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        const Window root = DefaultRootWindow(m_x);
        m_foreign = XCreateSimpleWindow(m_x, root, 400, 100, 100, 100, 0, 0, 0);
        m_noPid = XCreateSimpleWindow(m_x, root, 400, 300, 100, 100, 0, 0, 0);
        const unsigned long pid = 1;
        XChangeProperty(m_x, m_foreign, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(m_x, m_foreign);
        XSync(m_x, False);
    }

    void cleanupTestCase()
    {
        delete m_window;
        if (m_x)
            XCloseDisplay(m_x);
    }

    void windowsOfAProcessFromTheClientList()
    {
        const Window gone = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(m_x, gone); // listed, but no longer there: skipped, not fatal
        setWindows("_NET_CLIENT_LIST", {m_foreign, gone, ours(), m_noPid});

        QList<WId> list;
        AppHelper::enumProcessWindows(quint32(getpid()), &list);
        QCOMPARE(list, QList<WId>{WId(ours())});
        list.clear();
        AppHelper::enumProcessWindows(1, &list);
        QCOMPARE(list, QList<WId>{WId(m_foreign)});
        list.clear();
        AppHelper::enumProcessWindows(999999, &list);
        QVERIFY(list.isEmpty());

        removeProperty("_NET_CLIENT_LIST"); // no window manager announces any
        AppHelper::enumProcessWindows(quint32(getpid()), &list);
        QVERIFY(list.isEmpty());
    }

    void foregroundIsTheActiveWindow()
    {
        // Qt's own focus is on our window; the desktop says another is active.
        XSetInputFocus(m_x, ours(), RevertToParent, CurrentTime);
        XSync(m_x, False);
        QTRY_VERIFY(QGuiApplication::focusWindow());
        setWindows("_NET_ACTIVE_WINDOW", {m_foreign});
        QVERIFY(!AppHelper::isForegroundWindow(WId(ours())));
        QVERIFY(AppHelper::isForegroundWindow(WId(m_foreign)));
        setWindows("_NET_ACTIVE_WINDOW", {ours()});
        QVERIFY(AppHelper::isForegroundWindow(WId(ours())));
        QVERIFY(!AppHelper::isForegroundWindow(WId(m_foreign)));

        // Without a window manager naming it: the window with the input focus.
        removeProperty("_NET_ACTIVE_WINDOW");
        QVERIFY(AppHelper::isForegroundWindow(WId(ours())));
        XSetInputFocus(m_x, m_foreign, RevertToParent, CurrentTime);
        XSync(m_x, False);
        QVERIFY(!AppHelper::isForegroundWindow(WId(ours())));
        QVERIFY(AppHelper::isForegroundWindow(WId(m_foreign)));
        QVERIFY(!AppHelper::isForegroundWindow(0));
    }
};

CORVANE_TEST_GUI_MAIN(TestX11Windows)
#include "tst_x11windows.moc"
