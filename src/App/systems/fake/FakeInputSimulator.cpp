/*
 * Sends key presses, releases and texts through record(), which runs the hold and then either
 * refuses the input or appends it with its time. One mutex guards the list, the hold and both
 * errors, so a test can read or change them while another thread types.
 */
#include "systems/fake/FakeInputSimulator.h"

#include <QDateTime>

bool FakeInputSimulator::keyDown(int qtKey)
{
    return record({Input::Down, qtKey, QString()});
}

bool FakeInputSimulator::keyUp(int qtKey)
{
    return record({Input::Up, qtKey, QString()});
}

bool FakeInputSimulator::typeText(const QString& text)
{
    return record({Input::Text, 0, text});
}

int FakeInputSimulator::typingWaits(const QString&)
{
    return m_waits.load();
}

void FakeInputSimulator::holdWith(std::function<void()> hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = std::move(hold);
}

int FakeInputSimulator::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

QList<FakeInputSimulator::Input> FakeInputSimulator::inputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputs;
}

void FakeInputSimulator::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs.clear();
    m_lastError = NoError;
}

void FakeInputSimulator::refuseWith(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusal = error;
}

bool FakeInputSimulator::record(const Input& input)
{
    std::function<void()> hold;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hold = m_hold;
    }
    // Runs on a copy with the mutex free: the hold may block, and inputs() or refuseWith() must
    // still get through meanwhile.
    if (hold)
        hold();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read after the hold, so a refusal set while it blocked already counts for this input.
    m_lastError = m_refusal;
    if (m_refusal != NoError)
        return false;
    m_inputs.append(input);
    m_inputs.last().atMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}
