#!/usr/bin/env python3
"""Exports a template with its data through the server library, from Python's ctypes.

    python3 export.py [--library PATH] TEMPLATE [DATA] OUT.pdf [TITLE]

The library is libvxsrvlib.so.7 as the system's loader finds it (after `make install`), or the
file that --library names (build-release/tests/libvxsrvlib.so.7 of a Release tree). DATA is a
file or web address of XML, JSON or CSV text; leave it out (or give "") for the template's own
data source. TITLE, when given, replaces the report's Title, which the PDF carries as its title.
Exit status 0 when the PDF was written.
"""

import ctypes
import sys

VXET_PDF = 5  # vxetPDF of <vexil/enums.h>


def utf16(text):
    """A NUL-terminated UTF-16 text for a const VXChar* argument."""
    data = (text + "\0").encode("utf-16-le")
    return ctypes.create_string_buffer(data, len(data))


def from_utf16(pointer):
    """A const VXChar* result as a Python text (the library keeps the memory)."""
    if not pointer:
        return ""
    units = []
    while pointer[len(units)]:
        units.append(pointer[len(units)])
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", "replace")


def load(path):
    lib = ctypes.CDLL(path)
    handle, text = ctypes.c_void_p, ctypes.c_char_p
    lib.VXReportCreate.restype = handle
    lib.VXReportRelease.argtypes = [handle]
    for name in ("VXReportLoadFromFile", "VXReportLoadDataFromURL"):
        getattr(lib, name).argtypes = [handle, text]
        getattr(lib, name).restype = ctypes.c_int32
    lib.VXReportSetTitle.argtypes = [handle, text]
    lib.VXReportExportDirectToBinaryObject.argtypes = [handle, ctypes.c_int32]
    lib.VXReportExportDirectToBinaryObject.restype = handle
    lib.VXBinaryObjectGetDataSize.argtypes = [handle]
    lib.VXBinaryObjectGetDataSize.restype = ctypes.c_int32
    lib.VXBinaryObjectGetDataBuf.argtypes = [handle]
    lib.VXBinaryObjectGetDataBuf.restype = ctypes.POINTER(ctypes.c_ubyte)
    lib.VXGetLastMessage.restype = ctypes.POINTER(ctypes.c_uint16)
    return lib


def main(args):
    library = "libvxsrvlib.so.7"
    if len(args) >= 2 and args[0] == "--library":
        library, args = args[1], args[2:]
    if len(args) == 2:
        args = [args[0], "", args[1]]
    if len(args) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    template, data, out = args[:3]
    lib = load(library)
    report = lib.VXReportCreate()
    if not report:
        sys.stderr.write("the library could not start (see its log)\n")
        return 1
    try:
        if not lib.VXReportLoadFromFile(report, utf16(template)):
            sys.stderr.write("the template did not load: " + from_utf16(lib.VXGetLastMessage()) + "\n")
            return 1
        if data and not lib.VXReportLoadDataFromURL(report, utf16(data)):
            sys.stderr.write("the data did not load: " + from_utf16(lib.VXGetLastMessage()) + "\n")
            return 1
        if len(args) == 4:
            lib.VXReportSetTitle(report, utf16(args[3]))
        result = lib.VXReportExportDirectToBinaryObject(report, VXET_PDF)
        size = lib.VXBinaryObjectGetDataSize(result) if result else 0
        if size <= 0:
            sys.stderr.write("the export failed: " + from_utf16(lib.VXGetLastMessage()) + "\n")
            return 1
        # The result lives until the report's next export or release: copy the bytes now.
        pdf = ctypes.string_at(lib.VXBinaryObjectGetDataBuf(result), size)
    finally:
        lib.VXReportRelease(report)
    with open(out, "wb") as f:
        f.write(pdf)
    print(f"{out}: {len(pdf)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
