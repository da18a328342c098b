/*
 * Provides a capture object on which every step that can fail does fail, so a caller checking
 * open() stops there with a text to show.
 */
#include "systems/ILoopbackCapture.h"

namespace {

// Without a sound-server client there is no playback device to capture.
class NoLoopbackCapture : public ILoopbackCapture
{
public:
    // The format is left untouched.
    bool open(Format&, QString& error) override
    {
        error = QStringLiteral("声卡设备创建失败");
        return false;
    }
    bool start(QString&) override { return false; }
    WaitResult waitForPackets(int, QString&) override { return Failed; }
    bool nextPacket(Packet& packet, QString&) override
    {
        // Cleared so that no earlier packet's contents remain in the caller's variable.
        packet = Packet();
        return false;
    }
    bool releasePacket(QString&) override { return false; }
    bool stop(QString&) override { return false; }
    void close() override {}
};

} // namespace

ILoopbackCapture* createPlatformLoopbackCapture()
{
    return new NoLoopbackCapture;
}
