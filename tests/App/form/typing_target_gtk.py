#!/usr/bin/python3
# A GTK 3 text view in a program of its own, a focused application that the
# typing tests type into, on X11 or (GDK_BACKEND=wayland) as a native Wayland
# program. It prints "window <id>" once shown (the X window; 0 on Wayland),
# "focused" whenever its window gets the keyboard focus and
# "text <Base64 of the UTF-8 text>" after every change of its text. Lines on
# its standard input: "clear" empties the view; "own <Base64>" puts the text
# on the clipboard, as the user's own clipboard content.
import base64
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def changed(buffer):
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
    say("text " + base64.b64encode(text.encode("utf-8")).decode("ascii"))


pending = b""


def command(source, condition, buffer):
    # Every whole line that has come: several may come in one read.
    global pending
    data = os.read(sys.stdin.fileno(), 4096)
    if not data:
        Gtk.main_quit()
        return False
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        words = line.decode("ascii").split()
        if words == ["clear"]:
            buffer.set_text("")
            changed(buffer)
        elif len(words) == 2 and words[0] == "own":
            text = base64.b64decode(words[1]).decode("utf-8")
            Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
            say("owned")
    return True


def main():
    window = Gtk.Window(title="typing target gtk")
    window.set_default_size(600, 300)
    window.move(100, 100)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.connect("changed", changed)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.connect("notify::is-active", lambda w, _param: w.is_active() and say("focused"))
    window.show_all()
    view.grab_focus()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command, buffer)
    shown = window.get_window()
    say("window %d" % (shown.get_xid() if isinstance(shown, GdkX11.X11Window) else 0))
    Gtk.main()


main()
