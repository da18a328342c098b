#pragma once

#include "systems/IInputSimulator.h"

#include <QList>

#include <atomic>
#include <functional>
#include <mutex>

// The recording simulator of the tests: install it with setInputSimulator()
// and read what would have been typed.
class FakeInputSimulator : public IInputSimulator
{
public:
    struct Input
    {
        enum Kind { Down, Up, Text };
        Kind kind;
        int key = 0;
        QString text;
        // When it went out, in milliseconds since the epoch; not compared.
        qint64 atMs = 0;

        bool operator==(const Input& o) const { return kind == o.kind && key == o.key && text == o.text; }
    };

    bool keyDown(int qtKey) override;
    bool keyUp(int qtKey) override;
    bool typeText(const QString& text) override;
    int typingWaits(const QString& text) override;
    int lastError() const override;

    // What went out, oldest first.
    QList<Input> inputs() const;
    void clear();
    // From now on every input is refused with this error (NoError: accepted).
    void refuseWith(int error);
    // What typingWaits() answers from now on (0 at first).
    void setTypingWaits(int waits) { m_waits.store(waits); }
    // Runs before every input goes out, in the caller's thread (a test holds
    // the typing there); empty: nothing.
    void holdWith(std::function<void()> hold);

private:
    bool record(const Input& input);

    mutable std::mutex m_mutex;
    std::function<void()> m_hold;
    std::atomic<int> m_waits{0};
    QList<Input> m_inputs;
    int m_refusal = NoError;
    int m_lastError = NoError;
};
