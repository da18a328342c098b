/*
 * Drives a real X display through command line tools and one direct Xlib query. The screenshot,
 * geometry and pointer helpers all go through runTool, which bounds the time a tool may take and
 * reports success through a flag. The compositor class starts and stops xcompmgr, but takes the
 * selection owner on the X server, not the process state, as the proof that compositing is on or
 * off.
 */
#include "X11Desktop.h"

#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xlib.h>

namespace TestSupport {

namespace {

// Polls the X server until the selection is as wanted (at most 10 s).
bool waitForSelection(bool owned, const QProcess* process)
{
    QDeadlineTimer deadline(10000);
    while (compositorSelectionOwned() != owned) {
        // When waiting for an owner, a process that has exited ends the wait early. When waiting
        // for the selection to become free, an ended process is expected and only the deadline
        // counts.
        if (deadline.hasExpired() || (owned && process->state() == QProcess::NotRunning))
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    // A tool that never started is already NotRunning; one that ran into the time limit is killed
    // and waited for, so that it does not outlive the call.
    if (!ran && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (ok)
        *ok = ran;
    return process.readAllStandardOutput();
}

QImage rootScreenshot()
{
    bool ok = false;
    const QByteArray ppm = runTool(QStringLiteral("import"),
                                   {QStringLiteral("-silent"), QStringLiteral("-window"),
                                    QStringLiteral("root"), QStringLiteral("ppm:-")},
                                   &ok);
    return ok ? QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32) : QImage();
}

QRect xwininfoGeometry(unsigned long window)
{
    bool ok = false;
    const QString text = QString::fromLatin1(
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &ok));
    if (!ok)
        return QRect();
    // Reads the number between the name's colon and the line's end: "Width: 640" gives 640.
    const auto field = [&text](const QString& name) {
        const int at = text.indexOf(name + QLatin1Char(':'));
        if (at < 0)
            return -1;
        const int end = text.indexOf(QLatin1Char('\n'), at);
        return text.mid(at + name.size() + 1, end < 0 ? -1 : end - at - name.size() - 1).trimmed().toInt();
    };
    return QRect(field(QStringLiteral("Absolute upper-left X")),
                 field(QStringLiteral("Absolute upper-left Y")), field(QStringLiteral("Width")),
                 field(QStringLiteral("Height")));
}

bool xdotool(const QStringList& arguments)
{
    bool ok = false;
    runTool(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

bool compositorSelectionOwned()
{
    const QByteArray name = qgetenv("DISPLAY");
    Display* display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
    if (!display)
        return false;
    // The selection is named per screen: screen 0 gives _NET_WM_CM_S0.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const bool owned =
        XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
    XCloseDisplay(display);
    return owned;
}

Compositor::~Compositor()
{
    stop();
}

bool Compositor::start()
{
    // A second start() launches nothing and only waits for the selection.
    if (!isRunning()) {
        // Plain compositing: no shadows or fades to change the pixels.
        m_process.start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
        if (!m_process.waitForStarted(5000))
            return false;
    }
    return waitForSelection(true, &m_process);
}

bool Compositor::stop()
{
    if (isRunning()) {
        m_process.terminate();
        // xcompmgr gets 5 s to end on the polite request before it is killed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    // Checked even when no process of ours was running, so the result is false while another
    // compositing manager holds the selection.
    return waitForSelection(false, &m_process);
}

} // namespace TestSupport
