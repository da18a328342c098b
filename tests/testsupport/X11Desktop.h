#pragma once

// What tests of real windows on the X display (under Xvfb) share: the root
// window as the X server shows it, a compositing manager the test starts and
// stops, a window's place as xwininfo reads it, and pointer input through
// xdotool, as a person's hand gives it.

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Runs the program to its end (at most 10 s); its standard output. ok tells
// whether it ran and exited with 0.
QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr);

// The root window as `import -window root` reads it; null on failure.
QImage rootScreenshot();

// The window's place on the screen and its size, from `xwininfo -id`; null
// when xwininfo cannot tell.
QRect xwininfoGeometry(unsigned long window);

// xdotool with these arguments; true when it exited with 0.
bool xdotool(const QStringList& arguments);

// Whether a compositing manager owns the display's _NET_WM_CM_S<screen>
// selection, asked of the X server on a connection of this call.
bool compositorSelectionOwned();

// xcompmgr on the test's display. start() returns once it owns the
// compositing-manager selection, stop() once the selection is free again;
// both wait on the X server, never for a fixed time.
class Compositor
{
public:
    ~Compositor();
    bool start();
    bool stop();
    // start() or stop() as asked; true when the display is then as asked.
    bool setRunning(bool running) { return running ? start() : stop(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

} // namespace TestSupport
