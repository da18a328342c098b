#!/usr/bin/python3
"""A stand-in for the Bluetooth daemon on a private bus, for the BLE tests.

It owns "org.bluez" on the bus that DBUS_SYSTEM_BUS_ADDRESS names and exports
what the daemon exports: the object manager at "/", adapters
(org.bluez.Adapter1), devices (org.bluez.Device1) and, while a device is
connected, its GATT services and characteristics (org.bluez.GattService1,
org.bluez.GattCharacteristic1), each with org.freedesktop.DBus.Properties.
Discovery and notification sessions are kept per client, as the daemon keeps
them. The test drives it through "org.corvane.BluezStandIn" at /standin:
devices come and go, notifications are sent, writes and the state are read.

Prints "ready" once the name is owned.
"""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BLUEZ = "org.bluez"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
SERVICE = "org.bluez.GattService1"
CHARACTERISTIC = "org.bluez.GattCharacteristic1"
CONTROL = "org.corvane.BluezStandIn"


class BluezError(dbus.DBusException):
    def __init__(self, name, message):
        super().__init__(message, name="org.bluez.Error." + name)


class Exported(dbus.service.Object):
    """An object with one interface and its properties."""

    interface = None

    def __init__(self, bus, path):
        self.path = path
        self.props = {}
        super().__init__(bus, path)

    def all_props(self):
        return dbus.Dictionary(self.props, signature="sv")

    def set_prop(self, name, value):
        self.props[name] = value
        self.PropertiesChanged(self.interface, dbus.Dictionary({name: value}, signature="sv"),
                               dbus.Array([], signature="s"))

    def drop_prop(self, name):
        if name in self.props:
            del self.props[name]
            self.PropertiesChanged(self.interface, dbus.Dictionary({}, signature="sv"),
                                   dbus.Array([name], signature="s"))

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != self.interface or name not in self.props:
            raise dbus.DBusException("No such property " + name,
                                     name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.props[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != self.interface:
            return dbus.Dictionary({}, signature="sv")
        return self.all_props()

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, name, value):
        raise dbus.DBusException("Property " + name + " is read-only",
                                 name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Root(dbus.service.Object):
    def __init__(self, bus, world):
        self.world = world
        super().__init__(bus, "/")

    @dbus.service.method(OBJECT_MANAGER, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = dbus.Dictionary({}, signature="oa{sv}")
        for obj in self.world.exported():
            objects[dbus.ObjectPath(obj.path)] = dbus.Dictionary({obj.interface: obj.all_props()},
                                                                 signature="sa{sv}")
        return objects

    @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OBJECT_MANAGER, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Characteristic(Exported):
    interface = CHARACTERISTIC

    def __init__(self, bus, path, service, desc):
        super().__init__(bus, path)
        self.service = service
        self.flags = list(desc.get("flags", []))
        self.notify_sessions = set()
        self.props = {
            "UUID": dbus.String(desc["uuid"].lower()),
            "Service": dbus.ObjectPath(service.path),
            "Value": dbus.Array([], signature="y"),
            "Flags": dbus.Array(self.flags, signature="s"),
        }
        if "notify" in self.flags or "indicate" in self.flags:
            self.props["Notifying"] = dbus.Boolean(False)

    def device(self):
        return self.service.device

    @dbus.service.method(CHARACTERISTIC, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        if not self.device().connected():
            raise BluezError("Failed", "Not connected")
        return self.props["Value"]

    @dbus.service.method(CHARACTERISTIC, in_signature="aya{sv}", sender_keyword="sender")
    def WriteValue(self, value, options, sender=None):
        if not self.device().connected():
            raise BluezError("Failed", "Not connected")
        kind = str(options.get("type", "request"))
        needed = {"command": "write-without-response", "request": "write", "reliable": "reliable-write"}
        if kind not in needed:
            raise BluezError("InvalidArguments", "Invalid arguments in method call")
        if needed[kind] not in self.flags:
            raise BluezError("NotSupported", "Operation is not supported")
        self.device().writes.append((str(self.props["UUID"]), kind, bytes(value)))

    @dbus.service.method(CHARACTERISTIC, sender_keyword="sender")
    def StartNotify(self, sender=None):
        if not self.device().connected():
            raise BluezError("Failed", "Not connected")
        if "notify" not in self.flags and "indicate" not in self.flags:
            raise BluezError("NotSupported", "Operation is not supported")
        if sender in self.notify_sessions:
            return
        self.notify_sessions.add(sender)
        if len(self.notify_sessions) == 1:
            self.set_prop("Notifying", dbus.Boolean(True))

    @dbus.service.method(CHARACTERISTIC, sender_keyword="sender")
    def StopNotify(self, sender=None):
        if sender not in self.notify_sessions:
            raise BluezError("Failed", "No notify session started")
        self.notify_sessions.discard(sender)
        if not self.notify_sessions:
            self.set_prop("Notifying", dbus.Boolean(False))

    def notify(self, value):
        if not self.notify_sessions:
            return False
        self.set_prop("Value", dbus.Array(value, signature="y"))
        return True


class Service(Exported):
    interface = SERVICE

    def __init__(self, bus, path, device, desc):
        super().__init__(bus, path)
        self.device = device
        self.props = {
            "UUID": dbus.String(desc["uuid"].lower()),
            "Primary": dbus.Boolean(True),
            "Device": dbus.ObjectPath(device.path),
        }


class Device(Exported):
    interface = DEVICE

    def __init__(self, bus, path, world, adapter, desc):
        super().__init__(bus, path)
        self.world = world
        self.adapter = adapter
        self.desc = desc
        self.on_bus = False
        self.connect_calls = 0
        self.disconnect_calls = 0
        self.writes = []  # (characteristic UUID, write type, bytes), oldest first
        self.gatt = []  # services and characteristics, exported while connected
        self.props = {
            "Address": dbus.String(desc["address"]),
            "AddressType": dbus.String("random"),
            "Alias": dbus.String(desc.get("name") or desc["address"].replace(":", "-")),
            "Adapter": dbus.ObjectPath(adapter.path),
            "Paired": dbus.Boolean(desc.get("paired", False)),
            "Trusted": dbus.Boolean(False),
            "Blocked": dbus.Boolean(False),
            "Connected": dbus.Boolean(False),
            "ServicesResolved": dbus.Boolean(False),
            "UUIDs": dbus.Array([u.lower() for u in desc.get("uuids", [])], signature="s"),
        }
        if desc.get("name"):
            self.props["Name"] = dbus.String(desc["name"])

    def address(self):
        return str(self.props["Address"])

    def connected(self):
        return bool(self.props["Connected"])

    def export_gatt(self):
        handle = 0x000a
        for sdesc in self.desc.get("services", []):
            service = Service(self.connection, "%s/service%04x" % (self.path, handle), self, sdesc)
            self.gatt.append(service)
            self.world.announce(service)
            handle += 1
            for cdesc in sdesc.get("chars", []):
                char = Characteristic(self.connection, "%s/char%04x" % (service.path, handle), service, cdesc)
                self.gatt.append(char)
                self.world.announce(char)
                handle += 2
            handle += 1

    def drop_gatt(self):
        for obj in reversed(self.gatt):
            self.world.withdraw(obj)
        self.gatt = []

    def link_up(self):
        self.set_prop("Connected", dbus.Boolean(True))
        self.export_gatt()

    def resolve(self):
        if self.connected() and not self.props["ServicesResolved"]:
            self.set_prop("ServicesResolved", dbus.Boolean(True))
        return False

    def link_down(self):
        if not self.connected():
            return
        self.set_prop("ServicesResolved", dbus.Boolean(False))
        self.drop_gatt()
        self.set_prop("Connected", dbus.Boolean(False))

    def characteristic(self, uuid):
        for obj in self.gatt:
            if isinstance(obj, Characteristic) and obj.props["UUID"] == uuid.lower():
                return obj
        return None

    @dbus.service.method(DEVICE, async_callbacks=("reply", "fail"))
    def Connect(self, reply, fail):
        self.connect_calls += 1
        # A radio link takes a while to come up.
        GLib.timeout_add(int(self.desc.get("connectDelayMs", 0)), self.finish_connect, reply, fail)

    def finish_connect(self, reply, fail):
        error = self.desc.get("connectError")
        if error:
            fail(BluezError(error[0], error[1]))
        elif not self.adapter.powered():
            fail(BluezError("NotReady", "Resource Not Ready"))
        else:
            if not self.connected():
                self.link_up()
                # The services resolve after the reply, as they may on a real link.
                GLib.timeout_add(20, self.resolve)
            reply()
        return False

    @dbus.service.method(DEVICE)
    def Disconnect(self):
        self.disconnect_calls += 1
        self.link_down()


class Adapter(Exported):
    interface = ADAPTER

    def __init__(self, bus, path, world, address, powered):
        super().__init__(bus, path)
        self.world = world
        self.discovery_sessions = []
        self.filters = {}
        self.props = {
            "Address": dbus.String(address),
            "AddressType": dbus.String("public"),
            "Name": dbus.String("standin"),
            "Alias": dbus.String("standin"),
            "Powered": dbus.Boolean(powered),
            "Discoverable": dbus.Boolean(False),
            "Pairable": dbus.Boolean(True),
            "Discovering": dbus.Boolean(False),
            "UUIDs": dbus.Array([], signature="s"),
        }

    def powered(self):
        return bool(self.props["Powered"])

    def set_powered(self, on):
        if on == self.powered():
            return
        if not on:
            self.discovery_sessions = []
            self.set_discovering(False)
            for device in self.world.devices_of(self):
                device.link_down()
        self.set_prop("Powered", dbus.Boolean(on))

    def set_discovering(self, on):
        if bool(self.props["Discovering"]) == on:
            return
        self.set_prop("Discovering", dbus.Boolean(on))
        if on:
            GLib.timeout_add(20, self.find_devices)
        else:
            for device in self.world.devices_of(self):
                if device.on_bus:
                    device.drop_prop("RSSI")

    def find_devices(self):
        if self.props["Discovering"]:
            for device in self.world.devices_of(self):
                self.world.found(device)
        return False

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, name, value):
        if interface == ADAPTER and name == "Powered":
            self.set_powered(bool(value))
            return
        Exported.Set(self, interface, name, value)

    @dbus.service.method(ADAPTER, sender_keyword="sender")
    def StartDiscovery(self, sender=None):
        if not self.powered():
            raise BluezError("NotReady", "Resource Not Ready")
        if sender in self.discovery_sessions:
            raise BluezError("InProgress", "Operation already in progress")
        self.discovery_sessions.append(sender)
        self.set_discovering(True)

    @dbus.service.method(ADAPTER, sender_keyword="sender")
    def StopDiscovery(self, sender=None):
        if sender not in self.discovery_sessions:
            raise BluezError("Failed", "No discovery started")
        self.discovery_sessions.remove(sender)
        if not self.discovery_sessions:
            self.set_discovering(False)

    @dbus.service.method(ADAPTER, in_signature="a{sv}", sender_keyword="sender")
    def SetDiscoveryFilter(self, properties, sender=None):
        if properties:
            self.filters[sender] = {str(k): str(v) for k, v in properties.items()}
        else:
            self.filters.pop(sender, None)

    @dbus.service.method(ADAPTER, in_signature="o")
    def RemoveDevice(self, path):
        device = self.world.device_at(str(path))
        if device is None:
            raise BluezError("DoesNotExist", "Does Not Exist")
        self.world.remove_device(device)


class Control(dbus.service.Object):
    def __init__(self, bus, world):
        self.world = world
        super().__init__(bus, "/standin")

    def device(self, address):
        device = self.world.device_by_address(address)
        if device is None:
            raise dbus.DBusException("no device " + address, name="org.corvane.Error.NoDevice")
        return device

    @dbus.service.method(CONTROL, in_signature="ssb")
    def AddAdapter(self, name, address, powered):
        self.world.add_adapter(name, address, powered)

    @dbus.service.method(CONTROL, in_signature="s")
    def RemoveAdapter(self, name):
        self.world.remove_adapter(name)

    @dbus.service.method(CONTROL, in_signature="sb")
    def SetPowered(self, name, on):
        self.world.adapters[name].set_powered(bool(on))

    # desc: {"address", "name", "uuids", "known", "inRange", "connected", "resolveAfterMs", "paired",
    #        "connectDelayMs",
    #        "services": [{"uuid", "chars": [{"uuid", "flags"}]}], "connectError": [name, text],
    #        "adapter"}
    @dbus.service.method(CONTROL, in_signature="s", out_signature="o")
    def AddDevice(self, desc):
        return dbus.ObjectPath(self.world.add_device(json.loads(desc)).path)

    @dbus.service.method(CONTROL, in_signature="s")
    def RemoveDevice(self, address):
        self.world.remove_device(self.device(address))

    @dbus.service.method(CONTROL, in_signature="s")
    def DropConnection(self, address):
        self.device(address).link_down()

    @dbus.service.method(CONTROL, in_signature="ssay", out_signature="b")
    def Notify(self, address, uuid, value):
        char = self.device(address).characteristic(uuid)
        return char is not None and char.notify(bytes(value))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="o")
    def Path(self, address, uuid):
        """The object path of the connected device's characteristic."""
        char = self.device(address).characteristic(uuid)
        if char is None:
            raise dbus.DBusException("no characteristic " + uuid, name="org.corvane.Error.NoCharacteristic")
        return dbus.ObjectPath(char.path)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="a(ssay)")
    def Writes(self, address):
        return dbus.Array([(uuid, kind, dbus.ByteArray(value)) for uuid, kind, value in self.device(address).writes],
                          signature="(ssay)")

    @dbus.service.method(CONTROL, out_signature="s")
    def State(self):
        return json.dumps(self.world.state(), sort_keys=True)

    @dbus.service.method(CONTROL)
    def Quit(self):
        GLib.idle_add(self.world.loop.quit)


class World:
    def __init__(self, bus, loop):
        self.bus = bus
        self.loop = loop
        self.adapters = {}
        self.devices = []
        self.root = Root(bus, self)
        self.control = Control(bus, self)

    def exported(self):
        for adapter in self.adapters.values():
            yield adapter
        for device in self.devices:
            if device.on_bus:
                yield device
                yield from device.gatt

    def announce(self, obj):
        self.root.InterfacesAdded(dbus.ObjectPath(obj.path),
                                  dbus.Dictionary({obj.interface: obj.all_props()}, signature="sa{sv}"))

    def withdraw(self, obj):
        self.root.InterfacesRemoved(dbus.ObjectPath(obj.path), dbus.Array([obj.interface], signature="s"))
        obj.remove_from_connection()

    def add_adapter(self, name, address, powered):
        adapter = Adapter(self.bus, "/org/bluez/" + name, self, address, powered)
        self.adapters[name] = adapter
        self.announce(adapter)

    def remove_adapter(self, name):
        adapter = self.adapters.pop(name)
        for device in list(self.devices_of(adapter)):
            self.remove_device(device)
        self.withdraw(adapter)

    def devices_of(self, adapter):
        return [d for d in self.devices if d.adapter is adapter]

    def device_by_address(self, address):
        for device in self.devices:
            if device.address().lower() == address.lower():
                return device
        return None

    def device_at(self, path):
        for device in self.devices:
            if device.path == path and device.on_bus:
                return device
        return None

    def add_device(self, desc):
        adapter = self.adapters[desc.get("adapter", "hci0")]
        path = "%s/dev_%s" % (adapter.path, desc["address"].upper().replace(":", "_"))
        device = Device(self.bus, path, self, adapter, desc)
        self.devices.append(device)
        if desc.get("known", False) or desc.get("connected", False):
            resolving = desc.get("resolveAfterMs")
            if desc.get("connected", False):
                device.props["Connected"] = dbus.Boolean(True)
                device.props["ServicesResolved"] = dbus.Boolean(not resolving)
            device.on_bus = True
            self.announce(device)
            if desc.get("connected", False):
                if resolving:
                    # Its services come a while after the link.
                    GLib.timeout_add(int(resolving), lambda: device.export_gatt() or device.resolve())
                else:
                    device.export_gatt()
        if adapter.props["Discovering"]:
            self.found(device)
        return device

    def found(self, device):
        """The radio hears the device while discovering."""
        if not device.desc.get("inRange", True):
            return
        if not device.on_bus:
            device.props["RSSI"] = dbus.Int16(-50)
            device.on_bus = True
            self.announce(device)
        elif "RSSI" not in device.props:
            device.set_prop("RSSI", dbus.Int16(-50))

    def remove_device(self, device):
        device.link_down()
        if device.on_bus:
            self.root.InterfacesRemoved(dbus.ObjectPath(device.path), dbus.Array([DEVICE], signature="s"))
        device.remove_from_connection()
        self.devices.remove(device)

    def client_left(self, name, old_owner, new_owner):
        """The daemon ends the sessions of a client that leaves the bus."""
        if new_owner or not name.startswith(":"):
            return
        for adapter in self.adapters.values():
            adapter.filters.pop(name, None)
            if name in adapter.discovery_sessions:
                adapter.discovery_sessions.remove(name)
                if not adapter.discovery_sessions:
                    adapter.set_discovering(False)
        for device in self.devices:
            for obj in device.gatt:
                if isinstance(obj, Characteristic) and name in obj.notify_sessions:
                    obj.notify_sessions.discard(name)
                    if not obj.notify_sessions:
                        obj.set_prop("Notifying", dbus.Boolean(False))

    def state(self):
        adapters = {}
        for name, adapter in self.adapters.items():
            adapters[name] = {
                "powered": adapter.powered(),
                "discovering": bool(adapter.props["Discovering"]),
                "discoverySessions": len(adapter.discovery_sessions),
                "filters": len(adapter.filters),
            }
        devices = {}
        for device in self.devices:
            notifying = {}
            for obj in device.gatt:
                if isinstance(obj, Characteristic) and obj.notify_sessions:
                    notifying[str(obj.props["UUID"])] = len(obj.notify_sessions)
            devices[device.address()] = {
                "onBus": device.on_bus,
                "connected": device.connected(),
                "connectCalls": device.connect_calls,
                "disconnectCalls": device.disconnect_calls,
                "notifying": notifying,
            }
        return {"adapters": adapters, "devices": devices}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    loop = GLib.MainLoop()
    world = World(bus, loop)
    bus.add_signal_receiver(world.client_left, signal_name="NameOwnerChanged",
                            dbus_interface="org.freedesktop.DBus", bus_name="org.freedesktop.DBus",
                            path="/org/freedesktop/DBus")
    if "--no-adapter" not in sys.argv[1:]:
        world.add_adapter("hci0", "00:1A:7D:DA:71:13", "--powered-off" not in sys.argv[1:])
    name = dbus.service.BusName(BLUEZ, bus, do_not_queue=True)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
