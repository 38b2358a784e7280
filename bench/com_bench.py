#!/usr/bin/env python3
"""The desktop component driven late-bound through IDispatch against the server library's C
API, on the list report of bench/batchrun_bench.py (10,000 rows by default: 7 columns, customer
groups with subtotals, a grand total, "Page N of M"): each run makes a report, loads the template
and the XML data, exports to a PDF binary object and releases the report. Four ways, in one
Python process through ctypes:

  capi        libvxsrvlib.so: VXReportCreate ... VXReportExportDirectToBinaryObject
  capi+count  the same with a C function (a ctypes callback into Python) on each of the report's
              events, counting them
  com         libvxdesktop.so: the class factory, then every call by name (GetIDsOfNames + Invoke)
  com+sink    the same with a sink connected that counts every event (a Python IDispatch, so
              each event costs a call back into Python; the report then also makes a wrapper for
              each event that carries an object)

Each way runs in a process of its own (the two libraries each carry the engine; one process holds
one of them), the ways one after the other, in rounds; each way's figure is the best of its
rounds' medians (a loaded machine slows some rounds), with its ratio to the C API without
handlers. Goal: com within 3% of the C API, with no sink and with the counting one. The C++
counterparts, without the interpreter's cost of a call back, are bench_com's *ExportList*.

A benchmark, not a test: it asserts nothing. Run it on a Release tree (make release-lib), best on
a few cores of their own:
    taskset -c 8-11 bench/com_bench.py build-release/tests [--rows 10000] [--runs 5] [--rounds 3]
"""


import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "com"))
import batchrun_bench  # noqa: E402
import ctypes_client  # noqa: E402
from ctypes_client import GUID, byref, c_void_p, method  # noqa: E402


class CountingSink(ctypes_client.Sink):
    def _invoke(self, this, dispid, riid, lcid, flags, params, result, excep, argerr):
        self.events += 1
        return 0


def utf16(text):
    data = (text + "\0").encode("utf-16-le")
    return ctypes.create_string_buffer(data, len(data))


def run_capi(lib, template, data, counters=None):
    start = time.perf_counter()
    r = lib.VXReportCreate()
    if counters:
        counters.attach(r)
    lib.VXReportLoadFromFile(r, utf16(template))
    lib.VXReportLoadDataFromURL(r, utf16(data))
    result = lib.VXReportExportDirectToBinaryObject(r, 5)
    size = lib.VXBinaryObjectGetDataSize(result) if result else 0
    lib.VXReportRelease(r)
    return time.perf_counter() - start, size


# The C API's event attachments (VXAttachEvent<Name>2) with the arguments after the report.
CAPI_EVENTS = {
    "Initialize": (), "FetchRecord": (), "BeforePostRecord": (), "BeforeSort": (c_void_p,),
    "RuntimeError": (ctypes.c_int32, c_void_p), "ProcessBegin": (), "ProcessEnd": (),
    "GroupBegin": (c_void_p,), "GroupEnd": (c_void_p,), "ProcessRecord": (),
    "GeneratePagesBegin": (), "GeneratePagesEnd": (), "PageProcessRecord": (), "PageStart": (),
    "PageEnd": (), "SectionFormat": (c_void_p,), "FieldGetDisplayText": (c_void_p,),
    "TextBoxGetDisplayText": (c_void_p,), "ControlCustomDraw": (c_void_p, c_void_p),
    "ChartRequestData": (c_void_p,), "PrintBegin": (), "PrintEnd": (), "PrintAborted": (),
    "PrintPage": (ctypes.c_int32,), "ExportBegin": (c_void_p,), "ExportEnd": (c_void_p,),
}


class CapiCounters:
    """A counting C function for each event of the C API (kept alive while attached)."""

    def __init__(self, lib):
        self.events = 0
        self.functions = []
        for name, args in CAPI_EVENTS.items():
            kind = ctypes.CFUNCTYPE(None, c_void_p, *args)
            attach = getattr(lib, f"VXAttachEvent{name}2")
            attach.argtypes = [c_void_p, kind]
            attach.restype = None
            self.functions.append((attach, kind(self._count)))

    def _count(self, *args):
        self.events += 1

    def attach(self, report):
        for attach, function in self.functions:
            attach(report, function)


def run_com(client, factory, template, data, sink=None, diid=None):
    start = time.perf_counter()
    report = c_void_p()
    method(factory, 3, c_void_p, ctypes.POINTER(GUID), ctypes.POINTER(c_void_p))(
        factory, None, byref(ctypes_client.IID_IDISPATCH), byref(report))
    point = cookie = None
    if sink:
        container, point = c_void_p(), c_void_p()
        method(report, 0, ctypes.POINTER(GUID), ctypes.POINTER(c_void_p))(
            report, byref(ctypes_client.IID_ICPC), byref(container))
        method(container, 4, ctypes.POINTER(GUID), ctypes.POINTER(c_void_p))(
            container, byref(diid), byref(point))
        ctypes_client.Client.release(container)
        cookie = ctypes.c_uint32(0)
        method(point, 5, c_void_p, ctypes.POINTER(ctypes.c_uint32))(point, sink.pointer,
                                                                     byref(cookie))
    client.call(report, "LoadFromFile", template)
    client.call(report, "LoadDataFromURL", data)
    binary = client.call(report, "ExportDirectToBinaryObject", 5)
    size = client.get(binary, "DataSize") if binary else 0
    if binary:
        ctypes_client.Client.release(binary)
    if point:
        method(point, 6, ctypes.c_uint32)(point, cookie.value)
        ctypes_client.Client.release(point)
    ctypes_client.Client.release(report)
    return time.perf_counter() - start, size


def measure(libdir, way, rows, runs):
    """One way's median seconds, the export's bytes and the events a run (this process)."""
    client = factory = diid = counters = None
    if way.startswith("capi"):
        capi = ctypes.CDLL(os.path.join(libdir, "libvxsrvlib.so"))
        capi.VXReportCreate.restype = c_void_p
        capi.VXReportRelease.argtypes = [c_void_p]
        for name in ("VXReportLoadFromFile", "VXReportLoadDataFromURL"):
            getattr(capi, name).argtypes = [c_void_p, ctypes.c_char_p]
            getattr(capi, name).restype = ctypes.c_int32
        capi.VXReportExportDirectToBinaryObject.argtypes = [c_void_p, ctypes.c_int32]
        capi.VXReportExportDirectToBinaryObject.restype = c_void_p
        capi.VXBinaryObjectGetDataSize.argtypes = [c_void_p]
        capi.VXBinaryObjectGetDataSize.restype = ctypes.c_int32
    else:
        client = ctypes_client.Client(os.path.join(libdir, "libvxdesktop.so"))
        clsid = client.clsid("{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}")
        diid = client.clsid("{035D4533-D469-48F4-804F-A44A6EF1B74E}")
        factory = c_void_p()
        client.lib.DllGetClassObject(byref(clsid), byref(ctypes_client.IID_ICLASSFACTORY),
                                     byref(factory))
    with tempfile.TemporaryDirectory() as tmp:
        template = os.path.join(tmp, "list.vxf")
        data = os.path.join(tmp, "list.xml")
        with open(template, "w", encoding="utf-8") as f:
            f.write(batchrun_bench.template_text(os.path.join(ROOT, "samples", "orders.vxf")))
        with open(data, "w", encoding="utf-8") as f:
            f.write(batchrun_bench.data_text(rows))
        sink = CountingSink(client, diid, "") if way == "com+sink" else None
        if way == "capi+count":
            counters = CapiCounters(capi)
            once = lambda: run_capi(capi, template, data, counters)  # noqa: E731
        elif way == "capi":
            once = lambda: run_capi(capi, template, data)  # noqa: E731
        else:
            once = lambda: run_com(client, factory, template, data, sink, diid)  # noqa: E731
        once()  # warm the fonts, caches and pages
        results = [once() for _ in range(runs)]
    if factory:
        ctypes_client.Client.release(factory)
    counted = sink or counters
    events = counted.events // (runs + 1) if counted else 0
    return statistics.median(r[0] for r in results), results[-1][1], events


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("libdir", help="the folder of libvxsrvlib.so and libvxdesktop.so")
    ap.add_argument("--rows", type=int, default=10000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.only:
        seconds, size, events = measure(args.libdir, args.only, args.rows, args.runs)
        print(f"{seconds} {size} {events}")
        return 0
    ways = ("capi", "capi+count", "com", "com+sink")
    figures = {}
    for _ in range(args.rounds):
        for way in ways:
            out = subprocess.run([sys.executable, os.path.abspath(__file__), args.libdir,
                                  "--rows", str(args.rows), "--runs", str(args.runs),
                                  "--only", way],
                                 check=True, capture_output=True, text=True).stdout.split()
            t, size, events = float(out[0]), int(out[1]), int(out[2])
            if way not in figures or t < figures[way][0]:
                figures[way] = (t, size, events)
    base = figures["capi"][0]
    print(f"{args.rows} rows (report made, loaded, exported to a PDF binary object, released); "
          f"best of {args.rounds} rounds' medians of {args.runs} runs, each way in a process of "
          f"its own:")
    for way in ways:
        t, size, events = figures[way]
        extra = f", {events} events a run" if events else ""
        print(f"  {way:10s} {t * 1000:8.1f} ms  {t / base * 100 - 100:+6.1f}% against the C API  "
              f"({size} bytes{extra})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
