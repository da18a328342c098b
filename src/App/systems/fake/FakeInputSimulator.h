#pragma once

#include "systems/IInputSimulator.h"

#include <QList>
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
    int lastError() const override;

    // What went out, oldest first.
    QList<Input> inputs() const;
    void clear();
    // From now on every input is refused with this error (NoError: accepted).
    void refuseWith(int error);

private:
    bool record(const Input& input);

    mutable std::mutex m_mutex;
    QList<Input> m_inputs;
    int m_refusal = NoError;
    int m_lastError = NoError;
};
