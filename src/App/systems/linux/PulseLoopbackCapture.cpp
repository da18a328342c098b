/*
 * Captures what the default sink plays by recording from its monitor source, with PulseAudio's
 * plain main loop. No thread runs that loop: server replies, state changes and audio arrive only
 * while a method iterates it, so calls belong on one thread. open() connects, looks up the sink
 * and creates a paused stream, which start() sets running. After that waitForPackets() and
 * nextPacket() both pull server fragments into one pending buffer, from which packets of equal
 * size are cut.
 */
#include "systems/ILoopbackCapture.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <functional>

namespace {

// 10 ms packets: a hundred of them make the second-long blocks the capture
// hands on.
constexpr pa_usec_t PacketUsec = 10000;
// The connection to the server and that of the stream each get this long, so open() can wait for
// both in turn.
constexpr int ConnectMs = 5000;
constexpr int OperationMs = 2000;

// The loop-back capture on PulseAudio (or PipeWire's pulse server): a record
// stream on the monitor source of the default sink, driven by a main loop of
// its own in the capturing thread. The server converts to float stereo at the
// sink's rate, so every mix format arrives in one form.
class PulseLoopbackCapture : public ILoopbackCapture
{
public:
    ~PulseLoopbackCapture() override { close(); }

    bool open(Format& format, QString& error) override;
    bool start(QString& error) override { return setCorked(false, error); }
    WaitResult waitForPackets(int timeoutMs, QString& error) override;
    bool nextPacket(Packet& packet, QString& error) override;
    bool releasePacket(QString& error) override;
    bool stop(QString& error) override { return setCorked(true, error); }
    void close() override;

private:
    enum Iteration { Done, OutOfTime, LoopFailed };
    Iteration iterateUntil(const std::function<bool()>& done, int timeoutMs);
    // Waits for the operation to end; false when it ran out of time.
    bool finish(pa_operation* operation);
    bool setCorked(bool corked, QString& error);
    // Moves what the server captured into the pending bytes, up to one packet.
    bool fill();
    QString lastError() const;

    // Created in the order loop, context, stream, each depending on the one before; close()
    // releases them in reverse.
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    QByteArray m_sinkName;
    QByteArray m_monitorName;
    pa_sample_spec m_sinkFormat{};
    bool m_sinkFound = false;
    size_t m_frameSize = 0;
    // Server fragments vary in size: packets are cut to 10 ms each, so a
    // hundred of them make a second.
    int m_packetBytes = 0;
    // Captured bytes not yet handed out; what is left after a packet is cut begins the next one.
    QByteArray m_pending;
    // Backs the data pointer of the packet last handed out, so that pointer holds only until the
    // next packet is cut or the object goes.
    QByteArray m_packet;
    bool m_hole = false;
    QString m_fillError;
};

// Runs the loop on the calling thread until the condition holds. The condition is tested before
// the deadline, so one that already holds gives Done even with a timeout of 0. Callbacks run
// inside the dispatch step, which is how their results become visible to the condition.
PulseLoopbackCapture::Iteration PulseLoopbackCapture::iterateUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return OutOfTime;
        // The loop takes microseconds, the deadline gives milliseconds: 250 ms left become 250000.
        // The lower bound of 1 ms keeps a remainder rounded down to 0 from turning the poll into a
        // busy spin.
        const qint64 leftUsec = qMax<qint64>(deadline.remainingTime(), 1) * 1000;
        if (pa_mainloop_prepare(m_loop, static_cast<int>(leftUsec)) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            return LoopFailed;
    }
    return Done;
}

bool PulseLoopbackCapture::finish(pa_operation* operation)
{
    // PulseAudio returns no operation when the request could not even be sent.
    if (!operation)
        return false;
    const bool ended = iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                                    OperationMs)
        == Done;
    // Cancelling makes sure the callback never runs later; it may write to a local variable of a
    // caller that has returned by then.
    if (!ended)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return ended;
}

QString PulseLoopbackCapture::lastError() const
{
    return m_context ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context))) : QString();
}

bool PulseLoopbackCapture::open(Format& format, QString& error)
{
    // A failure further down returns with the objects made so far still held; close() or the
    // destructor releases them.
    m_loop = pa_mainloop_new();
    m_context = m_loop ? pa_context_new(pa_mainloop_get_api(m_loop), "Corvane") : nullptr;
    if (!m_context) {
        error = QStringLiteral("枚举设备创建失败");
        return false;
    }

    // No server, or a server without a playback device: nothing to capture.
    auto contextReady = [this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY
                                     || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); };
    // Done only says that the state has settled, which a refused connection does too, hence the
    // separate test for READY. The NOAUTOSPAWN flag keeps the library from launching a server just
    // for this capture.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || iterateUntil(contextReady, ConnectMs) != Done || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        error = QStringLiteral("声卡设备创建失败 ") + lastError();
        return false;
    }
    auto serverInfo = [](pa_context*, const pa_server_info* info, void* self) {
        if (info && info->default_sink_name)
            static_cast<PulseLoopbackCapture*>(self)->m_sinkName = info->default_sink_name;
    };
    if (!finish(pa_context_get_server_info(m_context, serverInfo, this)) || m_sinkName.isEmpty()) {
        error = QStringLiteral("声卡设备创建失败");
        return false;
    }

    auto sinkInfo = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* self = static_cast<PulseLoopbackCapture*>(data);
        // The callback runs once for the sink and once more with eol set and no info, so that last
        // call must not be read as a sink.
        if (eol != 0 || !info || !info->monitor_source_name)
            return;
        self->m_monitorName = info->monitor_source_name;
        self->m_sinkFormat = info->sample_spec;
        self->m_sinkFound = true;
    };
    if (!finish(pa_context_get_sink_info_by_name(m_context, m_sinkName.constData(), sinkInfo, this)) || !m_sinkFound) {
        error = QStringLiteral("pwfx 获取失败");
        return false;
    }

    pa_sample_spec sample;
    sample.format = PA_SAMPLE_FLOAT32LE;
    sample.channels = 2;
    sample.rate = m_sinkFormat.rate;
    m_frameSize = pa_frame_size(&sample);
    // At 48000 Hz a frame is 2 channels of 4 bytes, so 10 ms are 480 frames or 3840 bytes.
    m_packetBytes = static_cast<int>(pa_usec_to_bytes(PacketUsec, &sample));
    m_stream = pa_stream_new(m_context, "Corvane loop-back", &sample, nullptr);
    if (!m_stream) {
        error = QStringLiteral("audioclinet 创建失败 ") + lastError();
        return false;
    }

    pa_buffer_attr attributes;
    // The value -1 leaves a field to the server's default. For recording, fragsize is the one that
    // matters: it asks for fragments of about one packet, which keeps the delay low.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(m_packetBytes);
    auto streamSettled = [this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY
                                      || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); };
    // The stream starts corked, so no audio gathers between open() and start().
    if (pa_stream_connect_record(m_stream, m_monitorName.constData(), &attributes,
                                 static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY))
            < 0
        || iterateUntil(streamSettled, ConnectMs) != Done || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        error = QStringLiteral("pAudioClient Initialize 失败 ") + lastError();
        return false;
    }

    format.channels = sample.channels;
    format.sampleRate = static_cast<int>(sample.rate);
    format.bitsPerSample = 32;
    return true;
}

bool PulseLoopbackCapture::setCorked(bool corked, QString& error)
{
    if (!m_stream) {
        error = QStringLiteral("no capture stream");
        return false;
    }
    int success = 0;
    auto done = [](pa_stream*, int ok, void* result) { *static_cast<int*>(result) = ok; };
    // Two things must hold: the reply came in time, and the server reported success through the
    // callback.
    if (!finish(pa_stream_cork(m_stream, corked ? 1 : 0, done, &success)) || !success) {
        error = lastError();
        return false;
    }
    return true;
}

ILoopbackCapture::WaitResult PulseLoopbackCapture::waitForPackets(int timeoutMs, QString& error)
{
    if (!m_stream) {
        error = QStringLiteral("no capture stream");
        return Failed;
    }
    bool filled = true;
    // Tested before each pass of the loop, so this also does the reading: every pass moves newly
    // arrived audio over until a packet is complete. A failed read or a dead stream ends the wait
    // as well.
    auto settled = [&] {
        filled = fill();
        return !filled || m_pending.size() >= m_packetBytes || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
    };
    const Iteration iteration = iterateUntil(settled, timeoutMs);
    // A failed read also ends the iteration with Done, so it has to be ruled out before that
    // result is trusted.
    if (!filled) {
        error = m_fillError;
        return Failed;
    }
    if (iteration == LoopFailed || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
        error = lastError();
        return Failed;
    }
    return iteration == Done ? Ready : TimedOut;
}

bool PulseLoopbackCapture::fill()
{
    // Stops once a packet is complete, leaving further audio with the server, so the buffer stays
    // below one packet plus one fragment.
    while (m_pending.size() < m_packetBytes && pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            m_fillError = lastError();
            return false;
        }
        // No bytes means the server buffer is empty, and then there is nothing to drop; a hole has
        // a length but no data.
        if (bytes == 0)
            break;
        // A hole is audio the server lost: it stands in as silence.
        if (data)
            m_pending.append(static_cast<const char*>(data), static_cast<int>(bytes));
        else {
            m_pending.append(QByteArray(static_cast<int>(bytes), '\0'));
            m_hole = true;
        }
        // Frees the fragment just peeked and moves on to the next; its data pointer ends here, so
        // the bytes are copied first.
        if (pa_stream_drop(m_stream) < 0) {
            m_fillError = lastError();
            return false;
        }
    }
    return true;
}

bool PulseLoopbackCapture::nextPacket(Packet& packet, QString& error)
{
    packet = Packet();
    if (!m_stream || !fill()) {
        error = m_stream ? m_fillError : QStringLiteral("no capture stream");
        return false;
    }
    // Too little audio for a packet is no error: the call succeeds and the packet stays as
    // default-constructed.
    if (m_pending.size() < m_packetBytes)
        return true;
    m_packet = m_pending.left(m_packetBytes);
    m_pending.remove(0, m_packetBytes);
    packet.data = m_packet.constData();
    packet.frames = m_packetBytes / static_cast<int>(m_frameSize);
    // Marks the first packet cut after a hole was read, even when the silence itself begins in a
    // later one.
    packet.discontinuity = m_hole;
    m_hole = false;
    return true;
}

bool PulseLoopbackCapture::releasePacket(QString&)
{
    // Nothing to give back, as the server's fragments were already dropped when they were copied.
    return true;
}

// Pointers are reset as they are released, so a second call, such as the destructor's after an
// explicit close, does nothing more.
void PulseLoopbackCapture::close()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    m_pending.clear();
}

} // namespace

ILoopbackCapture* createPlatformLoopbackCapture()
{
    // The caller owns the object; no server is contacted before open().
    return new PulseLoopbackCapture;
}
