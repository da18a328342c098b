#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

typedef struct _XDisplay Display;
union _XEvent;

// The withheld chords of the keyboard hook, grabbed on the root window
// (XGrabKey) for every modifier state the hook's table calls a chord.
//
// A grab freezes the keyboard as it starts; the grab's own thread and
// connection answer at once, whatever the main thread is doing. The chord's
// press is taken; of what follows, the chord's letters (a repeat, another
// withheld letter, their releases) are taken too, and the first other event
// (a modifier let go, another key) ends the grab and goes on to the focused
// window, replayed by the server, as does everything after it. So only the
// chord's own keys are withheld, and no key is lost or stuck.
class X11ChordGrabs
{
public:
    X11ChordGrabs() = default;
    ~X11ChordGrabs() { stop(); }
    X11ChordGrabs(const X11ChordGrabs&) = delete;
    X11ChordGrabs& operator=(const X11ChordGrabs&) = delete;

    // Opens a connection of its own and starts its thread; false, with a log
    // line, when there is no display.
    bool start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // Grabs the chords or lets them go; returns once the server has done it.
    void setWithholding(bool on);

private:
    using Grab = std::pair<unsigned int, unsigned int>; // keycode, modifiers

    void run();
    void readTable();
    void grab();
    void ungrab();
    void onEvent(_XEvent& event);
    bool isChord(unsigned int keycode, unsigned int state) const;
    void wake();

    Display* m_display = nullptr;
    int m_wakeFd = -1;
    std::thread m_thread;

    // Between the caller and the thread.
    std::mutex m_mutex;
    std::condition_variable m_applied;
    bool m_want = false;
    bool m_quit = false;
    unsigned int m_requested = 0;
    unsigned int m_done = 0;

    // The thread's alone.
    bool m_withholding = false;
    std::set<unsigned int> m_letterCodes;
    std::set<unsigned int> m_chordStates; // modifier states that make a chord
    std::set<Grab> m_grabbed;
    bool m_active = false;              // the keyboard is ours
    unsigned int m_activator = 0;       // the key that started the grab
    std::set<unsigned int> m_takenDown; // withheld keys not yet released
};
