// Builds without the X11 and XTest development files: no input simulation.
#include "QsLog.h"
#include "systems/IInputSimulator.h"
#include "systems/linux/KeyOutput.h"

#include <atomic>

namespace {

class NoInputSimulator : public IInputSimulator
{
public:
    bool keyDown(int) override { return refuse(); }
    bool keyUp(int) override { return refuse(); }
    bool typeText(const QString&) override { return refuse(); }
    // The same answer before and after a refused call.
    int lastError() const override { return NoExtension; }

private:
    // The exchange hands back the old value, so exactly one caller sees false and logs, even when
    // several threads arrive together; later calls are refused silently.
    bool refuse()
    {
        if (!m_logged.exchange(true)) {
            QLOG_WARN() << "input simulation off: built without XTest";
        }
        return false;
    }
    std::atomic<bool> m_logged{false};
};

} // namespace

IInputSimulator* createXTestInputSimulator()
{
    return new NoInputSimulator;
}
