#pragma once

#include "systems/IOsHelper.h"

#include <QString>

#include <memory>
#include <set>

// The one desktop-wide keyboard hook. Named handlers listen on it; each key
// message reaches all of them with the modifier state in Qt's modifier bits.
// While Ctrl, Shift and Alt are all held, nine letters are kept away from every
// other application. The hook exists only while a handler is registered.
//
// Messages and key codes are the Windows ones (WM_KEYDOWN, VK_*), whatever the
// backend, so handlers read the same values on every platform.
namespace KeyboardHook {

enum Message {
    WmKeyDown = 0x0100,
    WmKeyUp = 0x0101,
    WmChar = 0x0102,
    WmSysKeyDown = 0x0104,
    WmSysKeyUp = 0x0105,
    WmSysChar = 0x0106,
};

// Virtual-key codes of the modifiers: the plain codes are what the key-state
// source answers for either side, the sided codes are what key events carry.
enum ModifierKey {
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12,
    VkLShift = 0xA0,
    VkRShift = 0xA1,
    VkLControl = 0xA2,
    VkRControl = 0xA3,
    VkLMenu = 0xA4,
    VkRMenu = 0xA5,
};

// VkControl, VkShift or VkMenu for either side's code; any other code as it is.
int plainModifier(int vkCode);

// One key message as the hook receives it; code 0 is an action to process.
struct KeyEvent
{
    int code = 0;
    int message = WmKeyDown;
    int vkCode = 0;
};

// Which keys are held at the time of an event (before the event itself).
class IKeyState
{
public:
    virtual ~IKeyState() = default;
    virtual bool isDown(int vkCode) const = 0;
};

// Key state kept from the key messages seen so far; VkControl, VkShift and
// VkMenu are down while either side is.
class TrackedKeyState : public IKeyState
{
public:
    bool isDown(int vkCode) const override;
    // Call after the event has been handled.
    void apply(const KeyEvent& event);
    void press(int vkCode) { m_down.insert(vkCode); }
    void clear() { m_down.clear(); }

private:
    std::set<int> m_down;
};

// The one table of withheld chords, which both the decision below and a
// backend's grabs are made from: while every modifier of withheldModifiers()
// is down (either side; whatever else is held too), the letters of
// withheldLetters() (A B G P U V X Y Z) are kept from other applications.
const int* withheldModifiers(int* count); // VkControl, VkShift, VkMenu
const int* withheldLetters(int* count);
bool isWithheldLetter(int vkCode);
bool shouldSwallow(const KeyEvent& event, const IKeyState& state);
int modifierBits(const IKeyState& state);

// The hook procedure: unless paused, calls every handler in name order with
// (message, key code, modifier bits). Returns whether the event is withheld
// from other applications (never while paused).
bool procedure(const KeyEvent& event, const IKeyState& state);

// Installs the hook if none is, then stores the handler under the name,
// replacing one stored there.
void registerHandler(const QString& name, KeyHandler handler);
// Removes the name's handler, or every handler for an empty name; the hook goes
// with the last one.
void unregisterHandler(const QString& name);
// While paused no handler is called and nothing is withheld; the hook stays.
void setPaused(bool paused);
bool isPaused();
bool isInstalled();
void removeHook();

// What stands under the hook on a platform: it delivers key events to
// procedure() in the main thread, and withholds the chords while asked to.
class IBackend
{
public:
    virtual ~IBackend() = default;
    // False, with a log line saying why, when no hook can be installed.
    virtual bool install(bool withhold) = 0;
    virtual void remove() = 0;
    virtual void setWithholding(bool on) = 0;
};

using BackendFactory = std::unique_ptr<IBackend> (*)();
// Tests put a recording backend here; null restores the platform's.
void setBackendFactory(BackendFactory factory);
// The backend systems/CMakeLists.txt chose for this platform.
std::unique_ptr<IBackend> createPlatformBackend();

} // namespace KeyboardHook
