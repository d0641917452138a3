#!/usr/bin/env python3
"""What a window manager would do for the journeys, which run without one.

    x11.py close WINDOW_ID   asks the window to close, as a click on its close button does: sends it the
                             WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol.
    x11.py unfocus           takes the keyboard from every window, as a click on the desktop does, so that no
                             widget draws its focus mark.
"""
import ctypes
import sys


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]

    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    if sys.argv[1:] == ["unfocus"]:
        pointer_root = 1
        x.XSetInputFocus(display, pointer_root, pointer_root, 0)
        x.XFlush(display)
        x.XCloseDisplay(display)
        return 0
    if len(sys.argv) != 3 or sys.argv[1] != "close":
        sys.exit(__doc__)
    window = int(sys.argv[2])
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
