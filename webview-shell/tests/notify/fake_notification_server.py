#!/usr/bin/python3
"""A freedesktop notification server for tests, on the bus in DBUS_SESSION_BUS_ADDRESS.

Each notification is logged as one JSON line to the file named by the first argument. One
whose summary or body starts with "click" is clicked (its "default" action), one whose summary
or body starts with "dismiss" is closed by the user; both shortly after they are shown.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup", "actions"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "tests", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        nid = self.last_id
        self.log.write(json.dumps({"app_name": str(app_name), "summary": str(summary), "body": str(body),
                                   "actions": [str(a) for a in actions]}) + "\n")
        self.log.flush()
        if summary.startswith("click") or body.startswith("click"):
            GLib.timeout_add(50, self.click, nid)
        elif summary.startswith("dismiss") or body.startswith("dismiss"):
            GLib.timeout_add(50, self.close, nid, 2)
        return nid

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    def click(self, nid):
        self.ActionInvoked(nid, "default")
        self.NotificationClosed(nid, 2)
        return False

    def close(self, nid, reason):
        self.NotificationClosed(nid, reason)
        return False


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], "a", encoding="utf-8")
    server = Server(bus, log)
    name = dbus.service.BusName(INTERFACE, bus)
    log.write("ready\n")
    log.flush()
    GLib.MainLoop().run()
    del server, name


if __name__ == "__main__":
    main()
