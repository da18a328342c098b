#pragma once

#include "systems/ILoopbackCapture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// The scripted capture of the tests: each wait delivers the next batch of
// packets, or times out after a short nap when none is left. What the capture
// was asked to do is kept in a shared record, readable after the capture
// object is gone.
class FakeLoopbackCapture : public ILoopbackCapture
{
public:
    struct Script
    {
        std::mutex mutex;
        Format format{2, 48000, 32};
        // The step that fails: "open", "start", "wait", "next", "release", "stop".
        QString failAt;
        QString openError = QStringLiteral("声卡设备创建失败");
        // How long open takes.
        int openDelayMs = 0;
        // While set, each wait takes its whole time and brings nothing: a
        // worker that a busy machine holds up.
        bool held = false;
        // Batches of packets; a packet with empty data is a silent one of `silentFrames` frames.
        struct Packet
        {
            QByteArray data;
            int silentFrames = 0;
        };
        QList<QList<Packet>> batches;
        // What happened, in order: "open", "start", "stop", "close".
        QStringList calls;
        int packetsTaken = 0;
    };

    explicit FakeLoopbackCapture(std::shared_ptr<Script> script);

    bool open(Format& format, QString& error) override;
    bool start(QString& error) override;
    WaitResult waitForPackets(int timeoutMs, QString& error) override;
    bool nextPacket(Packet& packet, QString& error) override;
    bool releasePacket(QString& error) override;
    bool stop(QString& error) override;
    void close() override;

private:
    bool fails(const QString& step, QString& error);

    std::shared_ptr<Script> m_script;
    QList<Script::Packet> m_batch;
    Script::Packet m_current;
    bool m_holding = false;
    bool m_closed = false;
};
