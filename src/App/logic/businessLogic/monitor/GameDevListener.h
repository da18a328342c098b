#pragma once

#include "logic/businessLogic/monitor/GameMouseConfig.h"
#include "logic/businessLogic/monitor/HidListenerBase.h"

#include <condition_variable>
#include <mutex>

// The listener of the gaming mouse (ids 0x046D/0x00BA). It hands no reports to
// a device logic: it keeps the mouse's 64-byte configuration report, decodes
// it, changes single fields on request and writes the whole report back. Its
// thread reads the mouse's answer after each write; the setters and config()
// run in the caller's thread. The reset's command and its answer go through
// the thread, the one reader of the mouse, so no other read takes the answer.
class GameDevListener : public HidListenerBase
{
    Q_OBJECT

public:
    static constexpr int ReportSize = GameMouseConfig::ReportSize;
    // How long the reset waits for the mouse's answer.
    static constexpr int ResetAnswerMs = 1000;
    // How long resetDevice waits for the thread: the slice of a read under
    // way, then the reset's own wait.
    static constexpr int ResetWaitMs = ResetAnswerMs + 2 * ReadSliceMs + 50;

    explicit GameDevListener(DeviceContext* context);

    void write(const QByteArray& data) override;
    void refresh() override;
    void paste() override;
    void enter() override;

    GameMouseConfig config() const;
    // The last configuration report, as kept.
    QByteArray report() const;

    // Each changes the kept report and writes the whole configuration.
    void setRptRate(int index);
    void setSleepTmr(int index);
    void setDpiIndex(int index);
    void setidleTime(int index);
    void setLightingOnOff(bool on);
    void setSleepEn(bool on);
    // The lowest set bit of buttonBit (0 for 0) picks the button, 0 to 7; its
    // bit joins the mask and the two bytes become its assignment.
    void setCustomKey(int buttonBit, int low, int high);
    void cancelCustomKey(int buttonBit);
    void setDpiList(int mask);
    void setLightingEffect(int value);
    void setLightingSpeed(int speed);
    void resetLightingEffect();
    // Sends the reset command and decodes the answer, through the listener's
    // thread while it runs (else here), within ResetWaitMs.
    void resetDevice();

protected:
    void run() override;
    void wakeForStop() override;

private:
    template <typename Change> void changeReport(Change change);
    void writeConfig();
    // Reads one report into the kept report; as readReport. Yielding to a
    // reset, the read is given up with 0 once one is asked.
    int readConfig(bool yieldToReset = false);
    // The reset command and its answer, decoded (a warning without one).
    void serveReset();
    bool resetAsked();
    // The identification on a configuration report.
    bool identifyConfig();
    // Call with m_dataMutex held.
    void parseConfig();

    // The kept report and its decoded fields, shared with the caller's thread.
    mutable std::mutex m_dataMutex;
    GameMouseConfig m_config;
    unsigned char m_report[ReportSize] = {};
    // The hand-over: a write asks the thread for one read of the answer, the
    // reset for its command and answer.
    std::mutex m_handOver;
    std::condition_variable m_listenerWake;
    std::condition_variable m_resetServed;
    int m_readsAsked = 0;
    // Resets asked for, taken up by the thread, and served, counted.
    quint64 m_resetsAsked = 0;
    quint64 m_resetsTaken = 0;
    quint64 m_resetsServed = 0;
    bool m_threadDone = false;
};
