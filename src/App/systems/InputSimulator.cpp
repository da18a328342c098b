/*
 * Picks the keyboard simulator that callers get, a test's or else the platform's, and sends key
 * chords through the one handed in.
 */
#include "systems/IInputSimulator.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<IInputSimulator*>& testSimulator()
{
    static std::atomic<IInputSimulator*> simulator{nullptr};
    return simulator;
}

} // namespace

IInputSimulator* inputSimulator()
{
    if (IInputSimulator* simulator = testSimulator().load())
        return simulator;
    // Reached only while no test simulator is set, so a test that sets one first never creates the
    // platform's.
    static const std::unique_ptr<IInputSimulator> platform(createPlatformInputSimulator());
    return platform.get();
}

void setInputSimulator(IInputSimulator* simulator)
{
    testSimulator().store(simulator);
}

int sendKeyChord(IInputSimulator* simulator, const QVector<int>& qtKeys)
{
    if (!simulator)
        return 0;
    int sent = 0;
    for (int key : qtKeys)
        sent += simulator->keyDown(key) ? 1 : 0;
    // A key whose press failed is released all the same.
    for (auto it = qtKeys.crbegin(); it != qtKeys.crend(); ++it)
        sent += simulator->keyUp(*it) ? 1 : 0;
    return sent;
}
