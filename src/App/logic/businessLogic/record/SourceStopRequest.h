#pragma once

class DeviceContext;

// A source that saw the end of its audio ends the running function as a key
// release would: the device logic's invokeFunction with the context's last
// action type, the off flag and "Stop". Emitted directly, since the logic's
// own emitFunction withholds the voice stops this replaces. Nothing without a
// context or logic.
void requestSourceStop(DeviceContext* context);
