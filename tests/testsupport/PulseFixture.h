#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A PulseAudio server of the test's own, for machines without a sound card:
// one null sink "nullsink" whose monitor source "nullsink.monitor" serves as
// the microphone. What a test plays into the sink comes back from the monitor.
//
// The server runs under a private runtime folder (below the test's
// XDG_RUNTIME_DIR) and the process's PULSE_SERVER points at it while the
// fixture runs, so every client of the process (Qt Multimedia, paplay, pactl)
// reaches this server and no other. Start it before the first audio call of
// the process: Qt connects once. Stopped by its pid; the environment is put
// back. Tests that use it carry the ctest label "sound".
class PulseFixture
{
public:
    static constexpr const char* SinkName = "nullsink";
    static constexpr const char* MonitorName = "nullsink.monitor";

    PulseFixture();
    ~PulseFixture();
    PulseFixture(const PulseFixture&) = delete;
    PulseFixture& operator=(const PulseFixture&) = delete;

    // Starts the daemon and waits until it answers; false (with error()) when
    // pulseaudio is missing or does not come up.
    bool start();
    // Ends what plays, then the daemon (SIGTERM, SIGKILL after 5 s).
    void stop();
    bool isRunning() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }
    QString error() const { return m_error; }
    // The server's folder (socket "native", "pid").
    QString runtimePath() const;

    // A WAV file made by sox in the runtime folder: a sine of the frequency in
    // Hz (0: digital silence) at half scale, 16-bit mono at the rate. Empty on
    // failure.
    QString makeTone(const QString& name, double seconds, int frequency, int rate = 16000);
    // paplay of the file into the null sink; waits for its end when wait is true.
    bool play(const QString& file, bool wait = false);
    // Records the monitor into a raw s16le file (mono at the rate) until
    // stopRecording; parecord does the work.
    bool startRecording(const QString& rawFile, int rate = 16000);
    void stopRecording();

    // pactl with the arguments against this server; its exit code.
    int pactl(const QStringList& arguments) const;

private:
    void restoreEnvironment();

    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_pid = 0;
    QString m_error;
    QByteArray m_savedServer;
    bool m_hadServer = false;
    std::unique_ptr<QProcess> m_player;
    std::unique_ptr<QProcess> m_recorder;
};

} // namespace TestSupport
