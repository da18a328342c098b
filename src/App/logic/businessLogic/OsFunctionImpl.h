#pragma once

#include <QString>

// The device functions that only simulate input or open something: Enter,
// Backspace, show desktop, a configured key chord, switching windows, opening
// a web address. Keys go through the input layer (inputSimulator) to whatever
// window has the focus. Stateless; the dispatcher makes one per request.
class OsFunctionImpl
{
public:
    void pressEnter();
    void pressBackspace();
    // The Super (Windows) key with D: both pressed, then both released, the
    // Super key first.
    void showDesktop();
    // Qt modifier bits and a Qt key code as the shortcut editor stores them:
    // Ctrl, Alt, Shift (those set, in this order) and the key are pressed,
    // then released in the same order, the key last.
    void keyChord(int modifiers, int key);
    // Alt down, Tab down, Alt up, Tab up.
    void switchWindow();
    // In the default browser; "http://" goes in front of an address without
    // "http://" or "https://".
    void openUrl(QString url);

    // The address openUrl opens.
    static QString withScheme(const QString& url);
};
