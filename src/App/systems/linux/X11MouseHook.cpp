// Mouse hook on X11: buttons and wheel observed through XInput2 raw events,
// never grabbed. A wheel reaches us either as buttons 4 to 7 (devices without
// scroll axes, XTest) or as motion on a scroll axis (smooth-scrolling devices,
// whose emulated wheel buttons have no raw events).
#include "systems/MouseHook.h"
#include "systems/linux/X11Session.h"

#include "QsLog.h"

#include <cmath>
#include <map>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

using namespace MouseHook;

// The object is both the backend and the button state: install() selects the events, onEvent()
// sorts them, and deliver() hands the procedure each message with this object as the IButtonState
// to ask.
class X11MouseHook : public IBackend, public IButtonState
{
public:
    bool install() override
    {
        if (!m_session.open())
            return false;
        m_session.setEventHandler([this](XEvent& event) { onEvent(event); });

        unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw, XI_RawButtonPress);
        XISetMask(raw, XI_RawButtonRelease);
        XISetMask(raw, XI_RawMotion);
        unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(hierarchy, XI_HierarchyChanged);
        XIEventMask masks[2];
        masks[0].deviceid = XIAllMasterDevices;
        masks[0].mask_len = sizeof raw;
        masks[0].mask = raw;
        // The X server accepts a selection of hierarchy events only for XIAllDevices, so they need
        // a mask entry of their own beside the raw events of the master devices.
        masks[1].deviceid = XIAllDevices;
        masks[1].mask_len = sizeof hierarchy;
        masks[1].mask = hierarchy;
        const int error =
            m_session.trapped([&] { XISelectEvents(m_session.display(), m_session.root(), masks, 2); });
        if (error != 0) {
            QLOG_WARN() << "mouse hook not installed: raw pointer events refused, X error" << error;
            m_session.close();
            m_error = 4;
            return false;
        }
        // A button already held when the hook starts counts as held.
        Window rootReturn, child;
        int rx, ry, wx, wy;
        unsigned int state = 0;
        XQueryPointer(m_session.display(), m_session.root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &state);
        // Raw events tell only of changes, so a button pressed earlier would read as up until its
        // release. Reading it here also replaces what an earlier install left, since remove() does
        // not reset it.
        m_leftDown = (state & Button1Mask) != 0;
        QLOG_DEBUG() << "mouse hook installed on the X display";
        return true;
    }

    void remove() override
    {
        m_session.close();
        m_scrollAxes.clear();
    }

    int errorCode() const override { return m_error ? m_error : m_session.errorCode(); }

    bool isLeftButtonDown() const override { return m_leftDown; }

private:
    struct ScrollAxis
    {
        bool vertical = true;
        double increment = 1.0;
    };

    void onEvent(XEvent& event)
    {
        // Other extensions send GenericEvent too, hence the opcode check; the cookie's data is
        // null unless it has been fetched.
        if (event.type != GenericEvent || event.xcookie.extension != m_session.xiOpcode() ||
            !event.xcookie.data)
            return;
        switch (event.xcookie.evtype) {
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
            onButton(*static_cast<const XIRawEvent*>(event.xcookie.data),
                     event.xcookie.evtype == XI_RawButtonPress);
            break;
        case XI_RawMotion:
            onMotion(*static_cast<const XIRawEvent*>(event.xcookie.data));
            break;
        case XI_HierarchyChanged:
            // Devices came, went or were reattached, so an id may now mean another device. The
            // next motion of each device queries its axes again.
            m_scrollAxes.clear();
            break;
        default:
            break;
        }
    }

    void deliver(int message, int delta = 0)
    {
        MouseEvent mouse;
        mouse.message = message;
        mouse.mouseData = wheelData(delta);
        procedure(&mouse, *this);
    }

    void onButton(const XIRawEvent& raw, bool press)
    {
        switch (raw.detail) {
        case 1:
            deliver(press ? WmLButtonDown : WmLButtonUp);
            // Set after the delivery, so a handler that asks isLeftButtonDown() during a press
            // still gets the state before it.
            m_leftDown = press;
            break;
        case 4:
        case 5:
            // A wheel notch comes as a press and a release; counting the press alone gives one
            // message per notch.
            if (press)
                deliver(WmMouseWheel, raw.detail == 4 ? WheelDelta : -WheelDelta);
            break;
        case 6:
        case 7:
            if (press)
                deliver(WmMouseHWheel, raw.detail == 7 ? WheelDelta : -WheelDelta);
            break;
        default:
            break;
        }
    }

    void onMotion(const XIRawEvent& raw)
    {
        // The events are selected on the master devices, but the axis numbers and increments
        // belong to the device that moved, which is sourceid.
        const std::map<int, ScrollAxis>& axes = scrollAxesOf(raw.sourceid);
        if (axes.empty())
            return;
        const double* value = raw.raw_values;
        for (int i = 0; i < raw.valuators.mask_len * 8; ++i) {
            if (!XIMaskIsSet(raw.valuators.mask, i))
                continue;
            // raw_values is packed: it holds a value only for the bits set in the mask. With bits
            // 0, 1 and 3 set, the third value belongs to axis 3. The pointer must therefore
            // advance for every set bit, before any check that skips the axis.
            const double v = *value++;
            auto it = axes.find(i);
            if (it == axes.end() || v == 0.0 || it->second.increment == 0.0)
                continue;
            // A positive step on a scroll axis scrolls down or right; Windows
            // counts a turn away from the user (up) as positive.
            const double steps = v / it->second.increment;
            // With an increment of 15, a value of 30 is two steps down and gives -2 * WheelDelta;
            // 7.5 gives half a notch. A negative increment turns the direction round.
            int delta = int(std::lround(-steps * WheelDelta));
            // A movement too small for one unit still delivers one, with the sign of its
            // direction, so slow scrolling is not swallowed.
            if (delta == 0)
                delta = steps > 0 ? -1 : 1;
            if (it->second.vertical)
                deliver(WmMouseWheel, delta);
            else
                deliver(WmMouseHWheel, -delta);
        }
    }

    const std::map<int, ScrollAxis>& scrollAxesOf(int device)
    {
        auto known = m_scrollAxes.find(device);
        if (known != m_scrollAxes.end())
            return known->second;
        // The entry is made before the query, so a device without scroll axes, or one whose query
        // fails, is remembered as empty and costs no round trip on each motion.
        std::map<int, ScrollAxis>& axes = m_scrollAxes[device];
        int count = 0;
        XIDeviceInfo* info = nullptr;
        // The device may be gone by now; the X error is trapped, info stays null and the loop is
        // skipped.
        m_session.trapped([&] { info = XIQueryDevice(m_session.display(), device, &count); });
        for (int d = 0; info && d < count; ++d) {
            for (int c = 0; c < info[d].num_classes; ++c) {
                if (info[d].classes[c]->type != XIScrollClass)
                    continue;
                const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(info[d].classes[c]);
                ScrollAxis axis;
                axis.vertical = scroll->scroll_type == XIScrollTypeVertical;
                axis.increment = scroll->increment;
                // Keyed by the axis number, the same index onMotion() tests in the event's mask.
                axes[scroll->number] = axis;
            }
        }
        if (info)
            XIFreeDeviceInfo(info);
        return axes;
    }

    X11Session m_session{"mouse hook"};
    // Source device id, then axis number.
    std::map<int, std::map<int, ScrollAxis>> m_scrollAxes;
    bool m_leftDown = false;
    int m_error = 0;
};

} // namespace

std::unique_ptr<IBackend> MouseHook::createPlatformBackend()
{
    return std::make_unique<X11MouseHook>();
}
