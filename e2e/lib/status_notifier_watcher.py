#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher (and host) on the session bus, for the tests.

Owns org.kde.StatusNotifierWatcher, says a host is registered, and for every item that
registers prints one JSON line: the item's bus name and path, its Id and Title, and its
exported menu (com.canonical.dbusmenu) as a tree of {id, label, enabled, type,
children}. Reads commands from standard input: "click LABEL" sends the menu's "clicked"
event to the entry with that label (submenus included) and prints {"clicked": LABEL};
"menu" reads the last item's menu again and prints {"menu": [...]}; "describe" reads it again
and prints it as at registration.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in" name="service"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in" name="service"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []
last_menu = {}


def emit(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def get_property(name, path, interface, prop):
    reply = bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (interface, prop)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def layout_tree(node):
    entry_id, props, children = node
    return {
        "id": entry_id,
        "label": props.get("label", ""),
        "enabled": props.get("enabled", True),
        "visible": props.get("visible", True),
        "type": props.get("type", "standard"),
        "children": [layout_tree(child) for child in children],
    }


def read_menu(name, menu_path):
    reply = bus.call_sync(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    _revision, root = reply.unpack()
    menu = layout_tree(root)
    last_menu.update({"name": name, "path": menu_path, "tree": menu})
    return menu


def describe(name, path):
    menu_path = get_property(name, path, "org.kde.StatusNotifierItem", "Menu")
    menu = read_menu(name, menu_path)
    last_menu["item_path"] = path
    emit({
        "item": name,
        "path": path,
        "id": get_property(name, path, "org.kde.StatusNotifierItem", "Id"),
        "title": get_property(name, path, "org.kde.StatusNotifierItem", "Title"),
        "menu": menu["children"],
    })


def on_call(_connection, sender, _path, _interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # An item may register by bus name or by object path (then the sender is its name).
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(name + path)
        invocation.return_value(None)
        # The menu is exported once the item has answered; ask from the main loop.
        GLib.timeout_add(300, lambda: (describe(name, path), False)[1])
    else:
        invocation.return_value(None)


def on_get_property(_connection, _sender, _path, _interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def find_entry(node, label):
    for child in node["children"]:
        if child["label"] == label:
            return child
        found = find_entry(child, label)
        if found is not None:
            return found
    return None


def on_command(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command, _, argument = line.strip().partition(" ")
    if command == "menu" and last_menu:
        emit({"menu": read_menu(last_menu["name"], last_menu["path"])["children"]})
    elif command == "describe" and last_menu:
        describe(last_menu["name"], last_menu["item_path"])
    elif command == "click" and last_menu:
        entry = find_entry(last_menu["tree"], argument)
        if entry is None:
            emit({"error": "no entry " + argument})
        else:
            bus.call_sync(last_menu["name"], last_menu["path"], "com.canonical.dbusmenu", "Event",
                          GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("s", ""), 0)),
                          None, Gio.DBusCallFlags.NONE, 5000, None)
            emit({"clicked": argument})
    return True


node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get_property, None)
Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: emit({"ready": True}), lambda *_: emit({"error": "name taken"}))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_command)
loop.run()
