#pragma once

class DeviceContext;
class IAudioDevice;
class IDeviceFactory;
class IDeviceLogic;

// Builds the device factories, once, in the order in which the monitors and
// listeners ask them. Start-up calls it before initAllFactories(); the
// factories are objects of this function, so the static library keeps them.
void registerDeviceFactories();

// What every product factory's createDevice does with the logic it made.
namespace DeviceSetup {

// The context's logic := the logic; its settings := the stored record of the
// device key, made by the logic's createSetting when the device is new.
void attachLogic(DeviceContext* context, IDeviceLogic* logic);
// The device's microphone source, not owned by the context.
IAudioDevice* createAudioSource(DeviceContext* context);
// The device goes: its microphone source is released and the context forgets it.
void releaseAudioSource(DeviceContext* context);
// A factory's whole createDevice: the device type, the factory, the logic
// with its settings, the connection fields of the status for the link, the
// microphone source.
void setUpDevice(DeviceContext* context, IDeviceFactory* factory, IDeviceLogic* logic, int deviceType);

} // namespace DeviceSetup
