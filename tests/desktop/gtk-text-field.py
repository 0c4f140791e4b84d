#!/usr/bin/python3
# A GTK text field of another process for the desktop tests: GTK shows its widgets on the
# accessibility bus whenever the bus is there. Writes the field's whole text to OUTPUT after
# every change, what an input method composes in it (its preedit) to OUTPUT.preedit, and the
# window's id to READY once the field has the focus.
#
#   gtk-text-field.py OUTPUT READY
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def write(path, contents):
    with open(path + ".part", "wb") as file:
        file.write(contents)
    os.replace(path + ".part", path)


def main():
    output, ready = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title="gtk text field")
    window.set_default_size(400, 80)
    entry = Gtk.Entry()
    entry.connect("changed", lambda field: write(output, field.get_text().encode("utf-8")))
    entry.connect("preedit-changed", lambda field, preedit: write(output + ".preedit", preedit.encode("utf-8")))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()

    def announce():
        write(ready, str(window.get_window().get_xid()).encode())
        return False

    GLib.idle_add(announce)
    Gtk.main()


main()
