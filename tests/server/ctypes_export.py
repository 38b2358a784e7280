#!/usr/bin/env python3
"""Python's ctypes as a first client of the server library: loads it, reads the constant of the
PDF export from the public enumeration header, exports a template with its data and writes the
bytes.

    ctypes_export.py LIBRARY ENUMS_H TEMPLATE DATA OUT.pdf

Exit status 0 when the PDF was written; the test around it judges the file.
"""

import ctypes
import re
import sys


def utf16(text):
    """A NUL-terminated UTF-16 text for a const VXChar* argument."""
    data = (text + "\0").encode("utf-16-le")
    return ctypes.create_string_buffer(data, len(data))


def main():
    if len(sys.argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    library, enums_h, template, data, out = sys.argv[1:]
    with open(enums_h, encoding="utf-8") as f:
        found = re.search(r"\bvxetPDF = (\d+),", f.read())
    if not found:
        sys.stderr.write("vxetPDF is not in " + enums_h + "\n")
        return 1
    pdf_type = int(found.group(1))

    lib = ctypes.CDLL(library)
    handle = ctypes.c_void_p
    lib.VXReportCreate.restype = handle
    lib.VXReportRelease.argtypes = [handle]
    for name in ("VXReportLoadFromFile", "VXReportLoadDataFromURL"):
        getattr(lib, name).argtypes = [handle, ctypes.c_char_p]
        getattr(lib, name).restype = ctypes.c_int32
    lib.VXReportExportDirectToBinaryObject.argtypes = [handle, ctypes.c_int32]
    lib.VXReportExportDirectToBinaryObject.restype = handle
    lib.VXBinaryObjectGetDataSize.argtypes = [handle]
    lib.VXBinaryObjectGetDataSize.restype = ctypes.c_int32
    lib.VXBinaryObjectGetDataBuf.argtypes = [handle]
    lib.VXBinaryObjectGetDataBuf.restype = ctypes.POINTER(ctypes.c_ubyte)

    report = lib.VXReportCreate()
    if not report:
        sys.stderr.write("VXReportCreate gave null\n")
        return 1
    try:
        if not lib.VXReportLoadFromFile(report, utf16(template)):
            sys.stderr.write("the template did not load\n")
            return 1
        if not lib.VXReportLoadDataFromURL(report, utf16(data)):
            sys.stderr.write("the data did not load\n")
            return 1
        result = lib.VXReportExportDirectToBinaryObject(report, pdf_type)
        size = lib.VXBinaryObjectGetDataSize(result) if result else 0
        if size <= 0:
            sys.stderr.write("the export gave nothing\n")
            return 1
        # The result lives until the report's next export or release: copy the bytes now.
        data_bytes = ctypes.string_at(lib.VXBinaryObjectGetDataBuf(result), size)
    finally:
        lib.VXReportRelease(report)
    with open(out, "wb") as f:
        f.write(data_bytes)
    print(f"{out}: {len(data_bytes)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
