#pragma once

#include <QString>
#include <QVector>

// Simulated keyboard input into whatever program has the focus. Keys are Qt
// key codes (Qt::Key; the modifiers also as Qt::ControlModifier,
// Qt::ShiftModifier and Qt::AltModifier), whatever the platform. Every
// operation may be called from any thread.
class IInputSimulator
{
public:
    enum Error {
        NoError = 0,
        NoDisplay = 1,   // no window system to send input to
        NoExtension = 2, // the window system offers no input simulation
        UnknownKey = 3,  // a key with no place in the keyboard table
        NotSent = 4,     // the window system refused the input
    };

    virtual ~IInputSimulator() = default;

    // False, with lastError() saying why, when the input did not go out.
    virtual bool keyDown(int qtKey) = 0;
    virtual bool keyUp(int qtKey) = 0;
    // Types the characters of the text in order, "\r\n" as one line break;
    // false when any did not go out.
    virtual bool typeText(const QString& text) = 0;
    // How many times over typing the text now would wait for keys to lend to
    // the characters that the keyboard has no key for: 0 when it goes out at
    // once, -1 when it cannot go out at all. The caller may paste a text that
    // would wait long instead.
    virtual int typingWaits(const QString& text) { return 0; }
    // Why the last call failed; NoError after a success.
    virtual int lastError() const = 0;
};

// The process-wide simulator: the platform's, unless a test set one.
IInputSimulator* inputSimulator();
// Tests: the simulator to use from now on (not owned); null restores the platform's.
void setInputSimulator(IInputSimulator* simulator);
// The platform's, chosen by systems/CMakeLists.txt; owned by the caller.
IInputSimulator* createPlatformInputSimulator();

// Presses the keys in order and releases them in the reverse order: a key
// chord. The number of key inputs that went out (twice the key count when all did).
int sendKeyChord(IInputSimulator* simulator, const QVector<int>& qtKeys);
