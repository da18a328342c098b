/*
 * Keeps the mouse's 64-byte configuration report in memory and edits it in place. A setter changes
 * a few bits under m_dataMutex, the whole report goes out, and the thread in run() then reads the
 * mouse's answer, which replaces the kept report and is decoded into m_config. m_dataMutex guards
 * the report and its decoded form; m_handOver guards the counters by which callers ask the thread
 * for a read or a reset. The two locks are not held together, so they need no order between them.
 */
#include "logic/businessLogic/monitor/GameDevListener.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "device/IDeviceFactory.h"
#include "device/hid/IHidBackend.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <cstring>

namespace {

const unsigned char writeHeader[4] = {0x00, 0x55, 0xAA, 0x02};

// A request is the three fixed bytes and then the code: Reset gives 00 55 aa 04.
QByteArray command(unsigned char code)
{
    return QByteArray::fromHex("0055aa") + char(code);
}

enum Command : unsigned char { InfoRequest = 0x00, ConfigRequest = 0x01, Reset = 0x04 };

QByteArray hex(const unsigned char* bytes, int length)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), length).toHex();
}

// The button of a custom-key request: the lowest set bit; 0 for none.
int buttonIndex(int buttonBit)
{
    // Shifts right until the lowest set bit reaches place 0: 0x04 takes two shifts and gives 2.
    // The test for 0 keeps the loop from running forever.
    int i = 0;
    while (buttonBit != 0 && (buttonBit & 1) == 0) {
        buttonBit >>= 1;
        ++i;
    }
    return i;
}

constexpr int ButtonCount = 8;
// The lighting zones fill bytes 32 to 38 of the report, ZoneCount of them.
constexpr int ZoneFirst = 32;

} // namespace

GameDevListener::GameDevListener(DeviceContext* context) : HidListenerBase(context, "GameDevListener") {}

void GameDevListener::write(const QByteArray& data)
{
    writeReport(data, QStringLiteral("call hid_write: ") + QString::fromLatin1(data.toHex()));
}

// Only logs. The requests that identify this mouse are sent by run() itself at its start.
void GameDevListener::refresh()
{
    QLOG_DEBUG() << "GameDevListener Refresh Device: "
                 << "给设备发送更新请求, 设备收到请求后会发消息, 程序根据消息判断设备类型";
}

void GameDevListener::paste()
{
    QLOG_DEBUG() << "GameDevListener::paste()";
    write(DeviceCommand::bytes(DeviceCommand::GamePaste));
}

void GameDevListener::enter()
{
    QLOG_DEBUG() << "GameDevListener::enter()";
    write(DeviceCommand::bytes(DeviceCommand::GameEnter));
}

// Returns a copy made under the lock, so a caller can't see fields of two different reports.
GameMouseConfig GameDevListener::config() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_config;
}

QByteArray GameDevListener::report() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return QByteArray(reinterpret_cast<const char*>(m_report), ReportSize);
}

// Applies the change under the lock and lets the lock go before writeConfig, which takes the same
// non-recursive mutex itself and would deadlock otherwise.
template <typename Change> void GameDevListener::changeReport(Change change)
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        change(m_report);
    }
    writeConfig();
}

void GameDevListener::setRptRate(int index)
{
    QLOG_DEBUG() << "GameDevListener::setRptRate"
                 << "send! rptIx :" << index;
    // Bits 0-1 of byte 6. The other bits belong to the sleep timer and the DPI index and must
    // survive; an index above 3 is cut to its low two bits.
    changeReport([index](unsigned char* r) { r[6] = (r[6] & ~0x03) | (index & 0x03); });
}

void GameDevListener::setSleepTmr(int index)
{
    QLOG_DEBUG() << "GameDevListener::setSleepTmr"
                 << "send! sleepTmrIx :" << index;
    // Bits 2-4 of byte 6: index 3 becomes 0x0C.
    changeReport([index](unsigned char* r) { r[6] = (r[6] & ~0x1C) | ((index & 0x07) << 2); });
}

void GameDevListener::setDpiIndex(int index)
{
    // Bits 5-7 of byte 6: index 3 becomes 0x60, and what the shift pushes past bit 7 is dropped.
    changeReport([index](unsigned char* r) { r[6] = (r[6] & 0x1F) | ((index << 5) & 0xFF); });
}

void GameDevListener::setidleTime(int index)
{
    QLOG_DEBUG() << "GameDevListener::setidleTime"
                 << "send! idleIx :" << index;
    changeReport([index](unsigned char* r) { r[7] = (r[7] & ~0x03) | (index & 0x03); });
}

void GameDevListener::setLightingOnOff(bool on)
{
    QLOG_DEBUG() << "GameDevListener::setLightingOnOff"
                 << "send! isOpen :" << on;
    // Bit 2 of byte 7, which it shares with the idle index (bits 0-1) and the sleep switch (bit
    // 3).
    changeReport([on](unsigned char* r) { r[7] = on ? (r[7] | 0x04) : (r[7] & ~0x04); });
}

void GameDevListener::setSleepEn(bool on)
{
    QLOG_DEBUG() << "GameDevListener::setSleepEn"
                 << "send! isOpen :" << on;
    changeReport([on](unsigned char* r) { r[7] = on ? (r[7] | 0x08) : (r[7] & ~0x08); });
}

void GameDevListener::setCustomKey(int buttonBit, int low, int high)
{
    const int i = buttonIndex(buttonBit);
    QLOG_DEBUG() << "zeroCnt : " << i;
    // The assignments of buttons 0 to 7 fill bytes 9 to 24; a higher bit
    // would write over the DPI mask and beyond the report.
    if (i >= ButtonCount) {
        QLOG_WARN() << "setCustomKey: no button for the bit" << buttonBit;
        return;
    }
    // Button bit 0x04 gives i = 2, so the assignment goes to bytes 13 and 14; button 7 ends at
    // byte 24.
    changeReport([=](unsigned char* r) {
        r[8] |= static_cast<unsigned char>(buttonBit);
        r[9 + 2 * i] = static_cast<unsigned char>(low);
        r[10 + 2 * i] = static_cast<unsigned char>(high);
    });
}

// Clears only the button's mask bit (0x04 gives the mask 0xFB); the two assignment bytes stay in
// the report. A bit above button 7 changes nothing, but the report is written all the same.
void GameDevListener::cancelCustomKey(int buttonBit)
{
    const int i = buttonIndex(buttonBit);
    changeReport([i](unsigned char* r) {
        if (i < ButtonCount)
            r[8] &= static_cast<unsigned char>(~(1 << i));
    });
}

void GameDevListener::setDpiList(int mask)
{
    changeReport([mask](unsigned char* r) { r[26] = static_cast<unsigned char>(mask); });
}

void GameDevListener::setLightingEffect(int value)
{
    changeReport([value](unsigned char* r) { r[27] = static_cast<unsigned char>(value); });
}

// Puts the speed into the high half of every zone byte and keeps the low half: speed 3 turns 0x25
// into 0x35.
void GameDevListener::setLightingSpeed(int speed)
{
    changeReport([speed](unsigned char* r) {
        for (int i = 0; i < GameMouseConfig::ZoneCount; ++i)
            r[ZoneFirst + i] = static_cast<unsigned char>(((speed << 4) & 0xF0) | (r[ZoneFirst + i] & 0x0F));
    });
}

void GameDevListener::resetLightingEffect()
{
    changeReport([](unsigned char* r) { std::memset(r + ZoneFirst, 0x25, GameMouseConfig::ZoneCount); });
}

// Builds the outgoing report, whose layout differs from the kept one: the fields from byte 6 on
// move down by one place. The 58 bytes 6 to 63 land in 5 to 62, which leaves byte 63 to be zero.
// The kept report itself is not changed.
void GameDevListener::writeConfig()
{
    QByteArray out(ReportSize, '\0');
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        std::memcpy(out.data(), writeHeader, sizeof writeHeader);
        out[4] = char(m_report[3] - 2);
        std::memcpy(out.data() + 5, m_report + 6, ReportSize - 6);
    }
    out[ReportSize - 1] = 0;
    write(out);
    {
        std::lock_guard<std::mutex> lock(m_handOver);
        // One read is asked for each write, and only after it, since the thread sleeps until there
        // is an answer to fetch.
        ++m_readsAsked;
    }
    m_listenerWake.notify_all();
}

// Hands the reset to the thread and waits for it by ticket. The ticket is the count of resets
// asked so far, and the wait ends once m_resetsServed reaches it or the thread ends, so a caller
// isn't left waiting on a finished thread.
void GameDevListener::resetDevice()
{
    std::unique_lock<std::mutex> lock(m_handOver);
    if (!isRunning() || m_threadDone) {
        // No reader of the mouse but this one.
        lock.unlock();
        serveReset();
        return;
    }
    const quint64 ticket = ++m_resetsAsked;
    m_listenerWake.notify_all();
    // A mouse that does not answer must not hold the caller (the main thread).
    if (!m_resetServed.wait_for(lock, std::chrono::milliseconds(ResetWaitMs),
                                [&] { return m_resetsServed >= ticket || m_threadDone; })) {
        // Not taken up yet: it is not made later, behind the caller's back.
        if (m_resetsTaken < ticket)
            m_resetsAsked = m_resetsTaken;
        QLOG_WARN() << "resetDevice: the listener did not come to the reset";
    }
}

// Asked by readConfig before each read slice, so a read under way gives up within about one slice.
bool GameDevListener::resetAsked()
{
    std::lock_guard<std::mutex> lock(m_handOver);
    return m_resetsAsked > m_resetsTaken;
}

// Runs on the listener's thread, or on the caller's when that thread isn't running. Without an
// answer the kept report and m_config stay as they were.
void GameDevListener::serveReset()
{
    write(command(Reset));
    DeviceContext* ctx = context();
    IHidDevice* handle = ctx && ctx->device ? ctx->device->handle : nullptr;
    unsigned char answer[ReportSize] = {};
    int result = -1;
    if (handle) {
        // The deadline is tested before each slice of 100 ms, so this wait can last about 1100 ms;
        // the 1250 ms of resetDevice allow for that.
        const QDeadlineTimer deadline(ResetAnswerMs);
        result = readReport(answer, ReportSize, [&deadline] { return deadline.hasExpired(); });
    }
    if (result <= 0) {
        QLOG_WARN() << "resetDevice: no answer from the device" << result;
        return;
    }
    std::lock_guard<std::mutex> lock(m_dataMutex);
    std::memcpy(m_report, answer, ReportSize);
    QLOG_DEBUG() << "resetDevice buf: " << hex(m_report, ReportSize);
    parseConfig();
}

void GameDevListener::parseConfig()
{
    QLOG_DEBUG() << "set buf" << hex(m_report, ReportSize);
    QLOG_DEBUG() << "rptRateIx: " << (m_report[6] & 0x03);
    m_config = GameMouseConfig::fromReport(m_report);
}

// Reads into a local buffer so that m_dataMutex isn't held while the read blocks and the setters
// stay usable; a failed or abandoned read leaves the kept report alone.
int GameDevListener::readConfig(bool yieldToReset)
{
    unsigned char answer[ReportSize] = {};
    const int result = yieldToReset ? readReport(answer, ReportSize, [this] { return resetAsked(); })
                                    : readReport(answer, ReportSize);
    if (result > 0) {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        std::memcpy(m_report, answer, ReportSize);
    }
    return result;
}

// Byte 2 of the report must be 1. The model is set before the factories are asked, because match()
// gets nothing but the context; the first factory that matches creates the device.
bool GameDevListener::identifyConfig()
{
    DeviceContext* ctx = context();
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        QLOG_DEBUG() << "filter buf: " << hex(m_report, ReportSize);
        if (m_report[2] != 1)
            return false;
    }
    ctx->device->setModel(100);
    bool matched = false;
    for (IDeviceFactory* factory : IDeviceFactory::factories()) {
        if (factory->match(ctx)) {
            factory->createDevice(ctx);
            matched = true;
            break;
        }
    }
    if (!matched)
        return false;
    const QString key = ctx->device->key;
    // Test and insertion share one lock. An entry under this key makes canStart() refuse a further
    // listener for the same device.
    deviceContexts.locked([&](DeviceKeyMap<DeviceContext*>::Map& map) {
        if (!map.contains(key))
            map.insert(key, ctx);
    });
    {
        // Decoded before newDevice goes out, so a receiver that asks config() finds real values
        // and not the initial -1.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        parseConfig();
    }
    emit newDevice(ctx);
    return true;
}

// Takes the lock so that the wake-up can't fall between the thread's test of its condition and its
// going to sleep, where it would be lost.
void GameDevListener::wakeForStop()
{
    std::lock_guard<std::mutex> lock(m_handOver);
    m_listenerWake.notify_all();
}

void GameDevListener::run()
{
    // Runs on every way out of run(). Setting m_threadDone under the lock releases a waiting
    // resetDevice and makes later resets run in their caller's thread.
    const auto handBack = qScopeGuard([this] {
        {
            std::lock_guard<std::mutex> lock(m_handOver);
            m_threadDone = true;
        }
        m_resetServed.notify_all();
        handLogicBack();
    });
    if (!canStart())
        return;

    // The two requests go out one after the other, each answer read before the next request, so an
    // answer can't be taken for the other one. A result of 0 means a stop.
    write(command(InfoRequest));
    int result = readConfig();
    if (result == 0)
        return;
    QLOG_DEBUG() << "info buf: " << report().toHex();
    write(command(ConfigRequest));
    result = readConfig();
    if (result == 0)
        return;
    if (result > 0)
        identifyConfig();

    QLOG_INFO() << "Hid消息开启...";
    while (!isInterruptionRequested()) {
        QLOG_DEBUG() << "wait for reading.....  4: " << static_cast<const void*>(context()->device->handle);
        bool reset = false;
        quint64 taken = 0;
        {
            std::unique_lock<std::mutex> lock(m_handOver);
            // Tested under the lock the stop takes to wake us: no stop is missed.
            m_listenerWake.wait(lock, [this] {
                return isInterruptionRequested() || m_readsAsked > 0 || m_resetsAsked > m_resetsTaken;
            });
            if (isInterruptionRequested())
                return;
            if (m_resetsAsked > m_resetsTaken) {
                // Takes all waiting resets at once: with 3 asked and 1 taken, one command is sent,
                // and m_resetsServed = 3 then releases tickets 2 and 3.
                taken = m_resetsTaken = m_resetsAsked;
                // The reset's answer is the whole configuration: earlier
                // answers are not waited for.
                m_readsAsked = 0;
                reset = true;
            } else {
                --m_readsAsked;
            }
        }
        if (reset) {
            serveReset();
            {
                std::lock_guard<std::mutex> lock(m_handOver);
                // Set only after serveReset has decoded the answer, so a caller released by it
                // reads the new configuration.
                m_resetsServed = taken;
            }
            m_resetServed.notify_all();
            continue;
        }
        QLOG_DEBUG() << "read.....  6: ";
        result = readConfig(true);
        // A stop, which the loop ends on, or a reset, which its wait takes.
        if (result == 0)
            continue;
        QLOG_DEBUG() << "read.....  5: " << report().toHex();
        if (result < 0) {
            deviceLost(result);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            parseConfig();
        }
        if (!pause(50))
            return;
    }
}
