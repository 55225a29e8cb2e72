#!/usr/bin/python3
"""Reads the accessibility tree (AT-SPI, over the session's a11y bus) of the running
tarvex-station and checks that a tile names its socket, its unit and its state:

    atspi-tiles.py SOCKET UNIT STATE

Exits 0 when one panel holds the three as the names of its children and is itself named with
all three, and the scan field is named, 1 otherwise (printing the tree), 77 when the a11y bus
cannot be reached."""
import sys

try:
    import dbus
except ImportError:
    print("atspi-tiles.py: SKIP: python3-dbus is missing", file=sys.stderr)
    sys.exit(77)

ACC = "org.a11y.atspi.Accessible"


def main():
    want = sys.argv[1:4]
    try:
        bus = dbus.SessionBus()
        address = bus.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")
        a11y = dbus.bus.BusConnection(address)
    except dbus.DBusException as error:
        print(f"atspi-tiles.py: SKIP: no a11y bus: {error}", file=sys.stderr)
        sys.exit(77)

    lines = []
    scan_named = []

    def walk(bus_name, path, depth):
        node = a11y.get_object(bus_name, path)
        try:
            name = str(node.Get(ACC, "Name", dbus_interface="org.freedesktop.DBus.Properties"))
            role = str(node.GetRoleName(dbus_interface=ACC))
            children = node.GetChildren(dbus_interface=ACC)
        except dbus.DBusException:
            return None
        lines.append("  " * depth + f"{role}: {name}")
        if role == "text" and name == "Scan":
            scan_named.append(path)
        names = []
        found = False
        for child_bus, child_path in children:
            child = walk(str(child_bus), str(child_path), depth + 1)
            if child is None:
                continue
            names.append(child[0])
            found = found or child[1]
        # A tile: its labels name the socket, the unit and the state, and so does the tile.
        found = found or (role == "panel" and all(w in names for w in want) and
                          all(w in name for w in want))
        return name, found

    root = walk("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0)
    if root and root[1] and scan_named:
        return 0
    print("no tile named " + ", ".join(want) + " (or no text field named Scan) in the "
          "accessibility tree:", *lines, sep="\n")
    return 1


sys.exit(main())
