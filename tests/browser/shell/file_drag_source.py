#!/usr/bin/python3
"""An X drag source: a small window at the top left whose whole area drags the given file as text/uri-list,
as a file manager offers it. Prints "ready" once shown, "over" when a drag first reaches a window that takes
part in drag and drop, and "ended" when the drag is over."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    uri = GLib.filename_to_uri(sys.argv[1], None)
    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.move(0, 0)
    window.set_default_size(160, 160)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="file"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()

    def on_data_get(_widget, _context, data, _info, _time):
        data.set_uris([uri])

    def on_begin(_widget, context):
        def watch():
            if context.get_dest_window() is None:
                return True
            print("over", flush=True)
            return False

        GLib.timeout_add(20, watch)

    area.connect("drag-begin", on_begin)
    area.connect("drag-data-get", on_data_get)
    area.connect("drag-end", lambda *_: print("ended", flush=True))
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("ready", flush=True))
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *_: Gtk.main_quit())
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
