#!/usr/bin/python3
# A GTK 3 text view as a native Wayland program (GDK_BACKEND=wayland), the
# focused program that the Wayland typing test types into. It prints
# "focused" once its window has the keyboard focus and "text <Base64 of the
# UTF-8 text>" after every change of its text; "clear" on its standard input
# empties the view and prints "cleared".
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def changed(buffer):
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
    say("text " + base64.b64encode(text.encode("utf-8")).decode("ascii"))


def active(window, _param):
    if window.is_active():
        say("focused")


def command(source, _condition, buffer):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == "clear":
        buffer.set_text("")
        say("cleared")
    return True


def main():
    window = Gtk.Window(title="wayland typing receiver")
    window.set_default_size(600, 300)
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.connect("changed", changed)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.connect("notify::is-active", active)
    window.show_all()
    view.grab_focus()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command, buffer)
    Gtk.main()


main()
