/*
 * Ends the running function by emitting the logic's signal straight from here, with the action
 * type read at that moment.
 */
#include "logic/businessLogic/record/SourceStopRequest.h"

#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"

void requestSourceStop(DeviceContext* context)
{
    if (!context || !context->logic)
        return;
    emit context->logic->invokeFunction(static_cast<QuilletActionType>(context->actionType),
                                        QuilletFunctionFlags(FunctionFlag_Off), QStringLiteral("Stop"));
}
