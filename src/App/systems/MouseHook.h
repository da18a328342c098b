#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The desktop-wide mouse hook: it only watches, it never changes or withholds
// mouse input. Messages and wheel data are the Windows ones (WM_MOUSEWHEEL with
// the signed delta in the high word of the mouse data), whatever the backend.
namespace MouseHook {

enum Message {
    WmMouseMove = 0x0200,
    WmLButtonDown = 0x0201,
    WmLButtonUp = 0x0202,
    WmMouseWheel = 0x020A,
    WmMouseHWheel = 0x020E,
};

constexpr int WheelDelta = 120;

struct MouseEvent
{
    int code = 0;
    int message = 0;
    quint32 mouseData = 0;
};

inline quint32 wheelData(int delta)
{
    return quint32(quint16(qint16(delta))) << 16;
}

class IButtonState
{
public:
    virtual ~IButtonState() = default;
    virtual bool isLeftButtonDown() const = 0;
};

// The hook procedure: a vertical wheel turn while the left button is held calls
// the handler "LButton_WheelUp" (delta > 0) or "LButton_WheelDown" (delta < 0).
// The event itself always goes on.
void procedure(const MouseEvent* event, const IButtonState& buttons);

// Main thread only, like the procedure.
void setHandler(const QString& name, std::function<void()> handler);
void clearHandlers();

class IBackend
{
public:
    virtual ~IBackend() = default;
    // False, with a log line saying why, when no hook can be installed;
    // errorCode() then tells the reason as a number.
    virtual bool install() = 0;
    virtual void remove() = 0;
    virtual int errorCode() const = 0;
};

bool install(int* errorCode);
void remove();
bool isInstalled();

using BackendFactory = std::unique_ptr<IBackend> (*)();
void setBackendFactory(BackendFactory factory);
std::unique_ptr<IBackend> createPlatformBackend();

} // namespace MouseHook

// Turns a wheel turn made while the left button is held into the signals
// leftButtonScrollUp() and leftButtonScrollDown(), emitted after the hook
// procedure has returned.
class MouseEventHelper : public QObject
{
    Q_OBJECT

public:
    static MouseEventHelper* instance();
    ~MouseEventHelper() override;

    bool isRegistered() const { return m_registered; }

signals:
    void leftButtonScrollUp();
    void leftButtonScrollDown();

public slots:
    void registerEvents();
    void leftButtonScrollUpFromHook();
    void leftButtonScrollDownFromHook();

private:
    explicit MouseEventHelper(QObject* parent);

    bool m_registered = false;
};
