// Hooks where no desktop backend was built: nothing is installed, and the log
// says so.
#include "systems/KeyboardHook.h"
#include "systems/MouseHook.h"

#include "QsLog.h"

namespace {

// Refuses every install() and keeps no state, so calls may come in any order.
class NoKeyboardHook : public KeyboardHook::IBackend
{
public:
    bool install(bool) override
    {
        QLOG_WARN() << "keyboard hook not installed: no hook backend on this platform";
        return false;
    }
    // install() never succeeds, so there is nothing to undo.
    void remove() override {}
    void setWithholding(bool) override {}
};

class NoMouseHook : public MouseHook::IBackend
{
public:
    bool install() override
    {
        QLOG_WARN() << "mouse hook not installed: no hook backend on this platform";
        return false;
    }
    void remove() override {}
    // Fixed at -1 from the start, whether or not install() was tried.
    int errorCode() const override { return -1; }
};

} // namespace

// Never null: a caller learns that hooks are missing from install() returning false.
std::unique_ptr<KeyboardHook::IBackend> KeyboardHook::createPlatformBackend()
{
    return std::make_unique<NoKeyboardHook>();
}

std::unique_ptr<MouseHook::IBackend> MouseHook::createPlatformBackend()
{
    return std::make_unique<NoMouseHook>();
}
