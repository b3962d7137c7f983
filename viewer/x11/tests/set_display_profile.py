#!/usr/bin/python3
"""set_display_profile.py PROFILE: puts PROFILE on the root window as a colour manager does
(_ICC_PROFILE, CARDINAL, format 8). xprop -set takes at most 64 elements, far fewer than a profile
has, so libX11 is called directly."""
import ctypes
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
data = open(sys.argv[1], "rb").read()
d = x.XOpenDisplay(None)
if not d:
    sys.exit("set_display_profile: no X display")
XA_CARDINAL, PropModeReplace = 6, 0
x.XChangeProperty(d, x.XDefaultRootWindow(d), x.XInternAtom(d, b"_ICC_PROFILE", 0), XA_CARDINAL, 8,
                  PropModeReplace, data, len(data))
x.XCloseDisplay(d)
