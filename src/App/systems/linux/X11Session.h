#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QSocketNotifier;
typedef struct _XDisplay Display;
union _XEvent;

// One connection of ours to the X server named by DISPLAY, read by the main
// thread's event loop. Xlib's headers stay in the .cpp files: their macros
// (None, Bool, KeyPress...) clash with Qt's.
class X11Session
{
public:
    enum Error { NoError = 0, NoDisplayVariable = 1, CannotOpenDisplay = 2, NoXInput2 = 3 };

    // user names the hook in the log lines ("keyboard hook", "mouse hook").
    explicit X11Session(const char* user);
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Opens the display and checks for XInput 2.2; false, with a log line
    // saying why, when it cannot.
    bool open();
    void close();
    bool isOpen() const { return m_display != nullptr; }
    int errorCode() const { return m_error; }

    Display* display() const { return m_display; }
    unsigned long root() const { return m_root; }
    int xiOpcode() const { return m_xiOpcode; }

    // Runs the requests, waits until the server has answered them and returns
    // the first X error code they caused (0 for none). Errors never end the
    // program, as Xlib's default handler would.
    int trapped(const std::function<void()>& requests);

    // Called in the main thread for every event read; XInput2 events come with
    // their data fetched.
    void setEventHandler(std::function<void(_XEvent&)> handler) { m_handler = std::move(handler); }

    // Reads what has arrived; the event loop calls it too.
    void readEvents();

private:
    const char* m_user;
    Display* m_display = nullptr;
    unsigned long m_root = 0;
    int m_xiOpcode = -1;
    int m_error = NoError;
    QSocketNotifier* m_notifier = nullptr;
    QMetaObject::Connection m_idle;
    std::function<void(_XEvent&)> m_handler;
    bool m_reading = false;
};

// Error trapping for a connection of ours that another thread reads on its
// own: registered once opened, forgotten once closed. Like
// X11Session::trapped, returns the first X error code the requests caused.
void registerX11Display(Display* display);
void forgetX11Display(Display* display);
int trapX11Errors(Display* display, const std::function<void()>& requests);

// The Windows virtual-key code of an X keysym; 0 for keys without one.
int vkFromKeysym(unsigned long keysym);
