// The dispatcher's cases that need no speech: presenter effects and their
// levels, the M key, key and shell actions, the AI page, wheel gestures.

#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"
#include "config/UiNames.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "form/WebMainWindow.h"
#include "form/floating/FullScreenWidget.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QCoreApplication>

namespace {

const int kWheelUpKey = 113;
const int kWheelDownKey = 114;
const int kToastMs = 2000;

// The function the M key moved to: the entry at mKey_functionIndex of the
// long-press list, as the device logic reads it, or mKey_function without an
// index; -1 when the list does not cover the index.
int mKeyValue(const BaseSetting& s)
{
    // With an index of 1 the result is the second entry of the list. An index of 5 into three
    // entries gives -1, which runMKey rejects as invalid.
    if (s.mKey_functionIndex < 0)
        return s.mKey_function;
    return IDeviceLogic::mKeyLongPressList(s).value(s.mKey_functionIndex, -1);
}

} // namespace

void FunctionImpl::runEffect(int mode, int flags)
{
    // The effect is chosen before the overlay appears and stopped before it is hidden. Requests
    // with neither On nor Off leave the overlay as it is.
    if (flags & FunctionFlag_On) {
        m_fullScreen->startFunction(mode);
        if (mode == FullScreenWidget::Spotlight)
            m_fullScreen->showFullScreen();
        else
            m_fullScreen->show();
    } else if (flags & FunctionFlag_Off) {
        m_fullScreen->stopFunction();
        m_fullScreen->hide();
    }
}

void FunctionImpl::runLevel(int flags)
{
    // Without an effect there is no level to change. The request still counts as handled, since
    // runCase returns true for it.
    if (m_fullScreen->mode() == FullScreenWidget::None)
        return;
    if (flags & FunctionFlag_Up)
        m_fullScreen->levelUp();
    else if (flags & FunctionFlag_Down)
        m_fullScreen->levelDown();
}

bool FunctionImpl::runMKey(int flags, const QString& msg)
{
    DeviceContext* device = context();
    if (flags & FunctionFlag_On) {
        BaseSetting* settings = device->settings;
        // Missing settings and an index outside the list both end as -1, so one check covers them.
        // Past it, settings is not null and can be saved.
        const int value = settings ? mKeyValue(*settings) : -1;
        if (value < 0) {
            Toast::instance()->show(Toast::Warning, QCoreApplication::translate("TNotify", "M设置无效!"), kToastMs);
            // Ends the request before the statistics, and nothing is saved.
            return false;
        }
        const int base = device->deviceType() != DeviceContext::Pointer ? 1000 : 0;
        Toast::instance()->show(
            Toast::Info, QCoreApplication::translate("TNotify", "M键切换至: %1 ").arg(functionTypeName(base, value)),
            kToastMs);
        // Reached only with a valid function, so the M key's new position is stored after the
        // toast has named it.
        DeviceConfigHelper::instance()->saveSetting(settings);
    } else if (flags & FunctionFlag_MessageOnly) {
        Toast::instance()->show(Toast::Warning, msg, kToastMs);
    }
    return true;
}

void FunctionImpl::runKeyAction(int type, int flags)
{
    // Acts on the release only, so one press and release gives one action.
    if (!(flags & FunctionFlag_Off))
        return;
    OsFunctionImpl os;
    // Null when the settings are missing or of another kind. The shortcut, web search and web page
    // cases then do nothing, while the others need no settings. The context itself is not checked,
    // as invokeFunction has done so.
    auto* mouse = dynamic_cast<MouseSetting*>(context()->settings);
    switch (type) {
    case ActionType_Enter:
        os.pressEnter();
        break;
    case ActionType_Backspace:
        os.pressBackspace();
        break;
    case ActionType_ShowDesktop:
        os.showDesktop();
        break;
    case ActionType_SwitchWindow:
        os.switchWindow();
        break;
    case ActionType_CustomShortcut:
        if (mouse)
            os.keyChord(mouse->mKey_shortcut_modifiers, mouse->mKey_shortcut_key);
        break;
    case ActionType_WebSearch:
        if (mouse)
            os.openUrl(mouse->mKey_searchEngine);
        break;
    case ActionType_OpenWebPage:
        if (mouse)
            os.openUrl(mouse->mKey_url);
        break;
    default:
        break;
    }
}

void FunctionImpl::runAiPage(int flags)
{
    if (!(flags & FunctionFlag_Off))
        return;
    // The cast gives null when there is no main widget or it is of another class, and the request
    // then does nothing. The method is found by name at run time, so the compiler does not notice
    // if it is renamed.
    if (auto* window = qobject_cast<WebMainWindow*>(AppHelper::instance()->mainWidget()))
        QMetaObject::invokeMethod(window, "changeToAiView", Qt::QueuedConnection);
}

void FunctionImpl::handleLeftButtonScrollUp()
{
    resolveWheelKey(kWheelUpKey);
}

void FunctionImpl::handleLeftButtonScrollDown()
{
    resolveWheelKey(kWheelDownKey);
}

void FunctionImpl::resolveWheelKey(int key)
{
    DeviceContext* device = context();
    // The wheel gestures do not pass through invokeFunction, so the released and context checks
    // are repeated here.
    if (m_released || !device || !device->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    // Two clicks with no interval make one wheel turn look like a finished double click, so
    // resolveKey handles it by the same path as a real key.
    event.clickCount = 2;
    event.clickIntervel = 0;
    event.key = key;
    device->logic->resolveKey(event);
}
