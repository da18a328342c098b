#include "device/DeviceHardwareInfo.h"
