#!/usr/bin/env python3
"""Gives every character of a text that the X keyboard map lacks a key of its own, and keeps it there.

xdotool types such a character (Japanese, for one) by binding it to a spare key for a moment and releasing it
again; a program that reads the keyboard map when told of the change can read it after it was changed back, and
the character is lost. With the characters on keys that stay, xdotool finds them in the map and no longer changes
it while typing. Usage: keymap.py TEXT
"""
import ctypes
import sys

NO_SYMBOL = 0


def keysym(char):
    code = ord(char)
    # Latin-1 characters are their own keysyms; every other character has the Unicode keysym.
    return code if 0x20 <= code <= 0xFF else 0x01000000 + code


def main():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    low, high = ctypes.c_int(), ctypes.c_int()
    x.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per_key = ctypes.c_int()
    table = x.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per_key))
    width = per_key.value
    keys = [[table[k * width + j] for j in range(width)] for k in range(count)]
    x.XFree(table)
    mapped = {sym for symbols in keys for sym in symbols}

    wanted = []
    for char in sys.argv[1] if len(sys.argv) > 1 else "":
        sym = keysym(char)
        if ord(char) > 0x7F and sym not in mapped and sym not in wanted:
            wanted.append(sym)

    # Keys that may take a character: empty ones, then those an earlier call gave characters that this
    # text does not need, then the multimedia keys (XF86 keysyms), which no journey presses.
    def only(symbols, test):
        return all(sym == NO_SYMBOL or test(sym) for sym in symbols)

    empty = [k for k, symbols in enumerate(keys) if only(symbols, lambda sym: False)]
    earlier = [k for k, symbols in enumerate(keys) if k not in empty
               and only(symbols, lambda sym: 0x01000100 <= sym < 0x01110000)]
    multimedia = [k for k, symbols in enumerate(keys) if k not in empty
                  and only(symbols, lambda sym: 0x1008FF00 <= sym <= 0x1008FFFF)]
    free = [low.value + k for k in empty + earlier + multimedia]
    if len(wanted) > len(free):
        sys.exit(f"the keyboard map has {len(free)} free keys, {len(wanted)} are needed")
    for sym, keycode in zip(wanted, free):
        # The character on every level of the key, so that no modifier state changes what it types.
        symbols = (ctypes.c_ulong * width)(*([sym] * width))
        x.XChangeKeyboardMapping(display, keycode, width, symbols, 1)
    x.XSync(display, 0)
    x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
