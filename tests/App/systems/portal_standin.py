#!/usr/bin/python3
# A stand-in of the desktop portal's RemoteDesktop interface on the test's
# private session bus: it owns org.freedesktop.portal.Desktop, answers each
# request with the Response signal of its request object, as the portal does,
# and writes every call with its arguments as one JSON line to the log file.
#   portal_standin.py LOG [--refuse-start] [--spoof-refusal] [--token-prefix PREFIX]
# --refuse-start answers Start as a user who refused (response 1). A granted
# Start with persist_mode 2 returns the restore token PREFIX-1, PREFIX-2, ...
# --spoof-refusal: another program on the bus answers Start first, with a
# refusal, on the request's path.
import json
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
REMOTE = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"


def plain(value):
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte, dbus.Int16, dbus.UInt16)):
        return int(value)
    return value


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, bus, path):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.log({"method": "Close", "session": self._object_path})

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus, log, refuse_start, prefix, spoofer):
        super().__init__(bus, PATH)
        self.bus = bus
        self.spoofer = spoofer
        self.file = open(log, "a", encoding="utf-8")
        self.refuse_start = refuse_start
        self.prefix = prefix
        self.tokens = 0
        self.persist = {}
        self.objects = []

    def log(self, entry):
        self.file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.file.flush()

    def sender_part(self, sender):
        return sender[1:].replace(".", "_")

    def answer(self, sender, options, response, results):
        path = "%s/request/%s/%s" % (PATH, self.sender_part(sender), options["handle_token"])
        request = Request(self.bus, path)
        self.objects.append(request)
        # Later, as the portal answers once the user did.
        GLib.timeout_add(20, lambda: request.Response(dbus.UInt32(response), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(REMOTE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.log({"method": "CreateSession", "options": plain(options)})
        session = "%s/session/%s/%s" % (PATH, self.sender_part(sender), options["session_handle_token"])
        self.objects.append(Session(self, self.bus, session))
        return self.answer(sender, options, 0, {"session_handle": dbus.String(session, variant_level=1)})

    @dbus.service.method(REMOTE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.log({"method": "SelectDevices", "session": str(session), "options": plain(options)})
        self.persist[str(session)] = int(options.get("persist_mode", 0))
        return self.answer(sender, options, 0, {})

    @dbus.service.method(REMOTE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        self.log({"method": "Start", "session": str(session), "parent": str(parent), "options": plain(options)})
        if self.refuse_start:
            return self.answer(sender, options, 1, {})
        if self.spoofer:
            path = "%s/request/%s/%s" % (PATH, self.sender_part(sender), options["handle_token"])
            message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
            message.append(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"), signature="ua{sv}")
            self.spoofer.send_message(message)
            self.spoofer.flush()
            # A round trip on the same connection: the bus has routed the refusal
            # before the portal's own answer can leave on the other one.
            self.spoofer.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetId", "", ())
        results = {"devices": dbus.UInt32(1, variant_level=1)}
        if self.persist.get(str(session)) == 2:
            self.tokens += 1
            results["restore_token"] = dbus.String("%s-%d" % (self.prefix, self.tokens), variant_level=1)
        return self.answer(sender, options, 0, results)

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        self.log({"method": "NotifyKeyboardKeysym", "session": str(session), "options": plain(options),
                  "keysym": int(keysym), "state": int(state)})

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session, options, keycode, state):
        self.log({"method": "NotifyKeyboardKeycode", "keycode": int(keycode), "state": int(state)})

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == REMOTE and name == "AvailableDeviceTypes":
            return dbus.UInt32(7)
        if interface == REMOTE and name == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")


def main():
    args = sys.argv[1:]
    log = args[0]
    refuse_start = "--refuse-start" in args
    prefix = args[args.index("--token-prefix") + 1] if "--token-prefix" in args else "token"
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    spoofer = dbus.bus.BusConnection(dbus.bus.BUS_SESSION) if "--spoof-refusal" in args else None
    portal = Portal(bus, log, refuse_start, prefix, spoofer)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, replace_existing=True, allow_replacement=True,
                                do_not_queue=True)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP, lambda *a: loop.quit() or False)
    loop.run()
    del name, portal


main()
