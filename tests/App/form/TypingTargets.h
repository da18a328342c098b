#pragma once

// Programs that nobody here wrote, or that stand for them, as the focused
// application the typing output types into: a GTK 3 text view (a Python
// program), xterm running cat, and a Qt text editor, each a process of its
// own, and what each of them received.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

namespace TypingTargets {

enum Kind { Gtk, XTerm, QtEditor };

inline const char* nameOf(Kind kind)
{
    switch (kind) {
    case Gtk:
        return "gtk";
    case XTerm:
        return "xterm";
    default:
        return "qt";
    }
}

// The window itself or the nearest one above it that has a class: the
// top-level window of the program.
inline Window classWindow(Display* x, Window window)
{
    for (int depth = 0; window != None && depth < 64; ++depth) {
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(x, window, &hint)) {
            XFree(hint.res_name);
            XFree(hint.res_class);
            return window;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return None;
        window = parent;
    }
    return None;
}

inline bool holds(Display* x, Window ancestor, Window window)
{
    for (int depth = 0; window != None && window != PointerRoot && depth < 64; ++depth) {
        if (window == ancestor)
            return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        window = parent;
    }
    return false;
}

inline bool windowManagerRuns(Display* x)
{
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool runs = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                         &count, &after, &data) == Success &&
                      count == 1;
    if (data)
        XFree(data);
    return runs;
}

// Gives the window the keyboard focus, through the window manager where one
// runs, and waits until it has it.
inline bool focus(Display* x, Window window)
{
    if (windowManagerRuns(x)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: always obeyed
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(x, window);
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
    }
    XSync(x, False);
    return QTest::qWaitFor(
        [&] {
            Window focused = None;
            int revert = 0;
            XGetInputFocus(x, &focused, &revert);
            return holds(x, window, focused);
        },
        10000);
}

// One program: started, shown, focused on request, and asked what it holds.
class Target
{
public:
    Target(Kind kind, Display* x) : m_kind(kind), m_x(x) {}
    ~Target() { stop(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    Kind kind() const { return m_kind; }
    Window window() const { return m_window; }
    qint64 pid() const { return m_process.processId(); }

    // Starts the program and waits for its window; why says what failed.
    bool start(QString* why)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("GDK_BACKEND", "x11");
        env.insert("NO_AT_BRIDGE", "1");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        switch (m_kind) {
        case Gtk:
            m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TYPING_TARGET_GTK)});
            break;
        case QtEditor:
            m_process.start(QStringLiteral(TYPING_TARGET), QStringList());
            break;
        case XTerm: {
            m_files = std::make_unique<QTemporaryDir>();
            const QString script = QStringLiteral("echo $WINDOWID > '%1'; stty raw -echo; exec cat > '%2'")
                                       .arg(m_files->filePath("window"), m_files->filePath("received"));
            m_process.start(QStringLiteral("xterm"), {"-u8", "-geometry", "80x24+100+100", "-e", "/bin/sh", "-c", script});
            break;
        }
        }
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("%1 did not start: %2").arg(nameOf(m_kind), m_process.errorString());
            return false;
        }
        const bool shown = QTest::qWaitFor([this] { return readWindow() != None; }, 20000);
        if (!shown) {
            *why = QStringLiteral("%1 showed no window: %2")
                       .arg(nameOf(m_kind), QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        // Mapped and able to take the focus.
        return QTest::qWaitFor(
            [this] {
                XWindowAttributes attributes;
                return XGetWindowAttributes(m_x, m_window, &attributes) && attributes.map_state == IsViewable;
            },
            10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool focus() { return TypingTargets::focus(m_x, m_window); }

    // Empties what it holds (xterm: forgets what cat wrote so far).
    bool clear()
    {
        if (m_kind == XTerm) {
            m_seen = QFileInfo(m_files->filePath("received")).size();
            return true;
        }
        m_process.write("clear\n");
        return QTest::qWaitFor([this] { return received().isEmpty(); }, 10000);
    }

    // What arrived since clear(): the text of the view, or the bytes cat got
    // (a Return or a pasted line break is a carriage return there, an erase
    // takes the last character back).
    QString received()
    {
        if (m_kind != XTerm) {
            readLines();
            return m_text;
        }
        QFile file(m_files->filePath("received"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_seen))
            return QString();
        QString text;
        for (uint cp : QString::fromUtf8(file.readAll()).toUcs4()) {
            if (cp == '\r')
                text += QLatin1Char('\n');
            else if (cp == 0x7F || cp == 0x08)
                text.chop(text.isEmpty() ? 0 : (text.at(text.size() - 1).isLowSurrogate() ? 2 : 1));
            else
                text += QString::fromUcs4(&cp, 1);
        }
        return text;
    }

    // GTK only: the text onto the clipboard, as the user's own copy.
    bool ownClipboard(const QString& text)
    {
        m_owned = false;
        m_process.write("own " + text.toUtf8().toBase64() + "\n");
        return QTest::qWaitFor(
            [this] {
                readLines();
                return m_owned;
            },
            10000);
    }

    // Stops and resumes the program, as a busy machine does.
    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    Window readWindow()
    {
        if (m_window != None)
            return m_window;
        if (m_kind == XTerm) {
            QFile file(m_files->filePath("window"));
            if (!file.open(QIODevice::ReadOnly))
                return None;
            const Window vt = Window(file.readAll().trimmed().toULongLong());
            m_window = vt ? classWindow(m_x, vt) : None;
        } else {
            readLines();
        }
        return m_window;
    }

    void readLines()
    {
        m_process.waitForReadyRead(20);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("window "))
                m_window = Window(line.mid(7).toULongLong());
            else if (line.startsWith("text "))
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
            else if (line == "text")
                m_text.clear();
            else if (line == "owned")
                m_owned = true;
        }
    }

    Kind m_kind;
    Display* m_x;
    QProcess m_process;
    Window m_window = None;
    QString m_text;
    bool m_owned = false;
    std::unique_ptr<QTemporaryDir> m_files;
    qint64 m_seen = 0;
};

} // namespace TypingTargets
