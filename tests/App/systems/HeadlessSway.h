#pragma once

// A headless sway of the test's own, the Wayland compositor that the typing
// tests type into, and a GTK 3 text view on it as the focused native Wayland
// program. sway refuses to run as root, so under root it runs as "nobody";
// its runtime folder (mode 0700) belongs to that user, and the test's own
// programs (root) reach its socket by its full path.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WaylandTest {

class HeadlessSway
{
public:
    ~HeadlessSway() { stop(); }

    // Starts sway and waits for its socket; why says what failed.
    bool start(QString* why)
    {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        // The user sway runs as must reach its configuration.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QString run = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        QFile config(m_dir.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly)) {
            *why = config.errorString();
            return false;
        }
        config.write("xwayland disable\n"
                     "output HEADLESS-1 resolution 1024x768\n"
                     "focus_follows_mouse no\n");
        config.close();
        ::chmod(QFile::encodeName(config.fileName()).constData(), 0644);

        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                *why = QStringLiteral("sway refuses root, and there is no user nobody to run it as");
                return false;
            }
            ::chown(QFile::encodeName(run).constData(), nobody->pw_uid, nobody->pw_gid);
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                                  QStringLiteral("--")} +
                      command;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        // No GPU here: the software renderer.
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("sway.log")));
        m_process.start(command.takeFirst(), command);
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("sway did not start: %1").arg(m_process.errorString());
            return false;
        }
        const bool listening = QTest::qWaitFor(
            [&] {
                for (const QString& name : QDir(run).entryList({QStringLiteral("wayland-*")}, QDir::System)) {
                    if (!name.endsWith(QLatin1String(".lock")))
                        m_socket = QDir(run).filePath(name);
                }
                return !m_socket.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            20000);
        if (!listening || m_socket.isEmpty()) {
            *why = QStringLiteral("sway opened no socket: %1").arg(log());
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The full path of its socket: what WAYLAND_DISPLAY names.
    QString socket() const { return m_socket; }
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
    }

    // The environment of a program of the test's on this compositor.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
            const QString own = m_dir.filePath(QStringLiteral("client"));
            QDir().mkpath(own);
            ::chmod(QFile::encodeName(own).constData(), 0700);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), own);
        }
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        return env;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
};

// The typing tests' GTK 3 text view (tests/App/form/typing_target_gtk.py) on
// the compositor (GDK_BACKEND=wayland): what it holds and whether it has the
// keyboard focus.
class GtkReceiver
{
public:
    ~GtkReceiver() { stop(); }

    bool start(const HeadlessSway& sway, QString* why)
    {
        QProcessEnvironment env = sway.clientEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.setProcessEnvironment(env);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TYPING_TARGET_GTK)});
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("the GTK receiver did not start: %1").arg(m_process.errorString());
            return false;
        }
        // sway gives a new window the focus.
        if (!QTest::qWaitFor(
                [this] {
                    readLines();
                    return m_focused || m_process.state() == QProcess::NotRunning;
                },
                20000) ||
            !m_focused) {
            *why = QStringLiteral("the GTK receiver got no focus: %1")
                       .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool clear()
    {
        readLines();
        // Until the view says what it holds after the clear.
        m_text = QStringLiteral("?");
        m_process.write("clear\n");
        return QTest::qWaitFor(
            [this] {
                readLines();
                return m_text.isEmpty();
            },
            10000);
    }

    QString text()
    {
        readLines();
        return m_text;
    }

private:
    void readLines()
    {
        m_process.waitForReadyRead(10);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "focused") {
                m_focused = true;
            } else if (line.startsWith("text")) {
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
            }
        }
    }

    QProcess m_process;
    QString m_text;
    bool m_focused = false;
};

} // namespace WaylandTest
