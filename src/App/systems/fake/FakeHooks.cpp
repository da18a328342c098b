/*
 * Stands in for the keyboard and mouse hooks by writing each request into one static record per
 * device, without touching the system. The backends hold no state of their own, so all instances
 * from the factories share that record and it outlives them. Counts and a refusal therefore carry
 * over until reset().
 */
#include "systems/fake/FakeHooks.h"

namespace FakeHooks {

namespace {

class FakeKeyboard : public KeyboardHook::IBackend
{
public:
    bool install(bool withhold) override
    {
        Record& r = keyboard();
        if (r.refuseInstall)
            return false;
        ++r.installs;
        r.installed = true;
        r.withholding = withhold;
        return true;
    }
    void remove() override
    {
        Record& r = keyboard();
        ++r.removes;
        r.installed = false;
        r.withholding = false;
    }
    void setWithholding(bool on) override
    {
        keyboard().withholding = on;
        keyboard().withholdingChanges << on;
    }
};

class FakeMouse : public MouseHook::IBackend
{
public:
    bool install() override
    {
        Record& r = mouse();
        if (r.refuseInstall)
            return false;
        ++r.installs;
        r.installed = true;
        return true;
    }
    void remove() override
    {
        ++mouse().removes;
        mouse().installed = false;
    }
    // Follows the flag as it stands now, not the outcome of the last install().
    int errorCode() const override { return mouse().refuseInstall ? 99 : 0; }
};

} // namespace

Record& keyboard()
{
    static Record r;
    return r;
}

Record& mouse()
{
    static Record r;
    return r;
}

void reset()
{
    // Assigned in place, so references already taken from keyboard() and mouse() stay valid and
    // see the cleared values.
    keyboard() = Record();
    mouse() = Record();
}

std::unique_ptr<KeyboardHook::IBackend> createKeyboard()
{
    return std::make_unique<FakeKeyboard>();
}

std::unique_ptr<MouseHook::IBackend> createMouse()
{
    return std::make_unique<FakeMouse>();
}

} // namespace FakeHooks
