#!/usr/bin/env python3
"""Python's ctypes as a late-bound client of the desktop component: no header of the project,
only the documented binary layout. It loads the library, makes a report from the class text,
connects an event sink written here (its own IDispatch), and drives the report by name
(GetIDsOfNames, then Invoke): loads the template and data, exports to a PDF file with an
ExportBegin handler that sets the PDF author, exports to a binary object and reads its bytes.

    ctypes_client.py LIBRARY TEMPLATE DATA OUT.pdf AUTHOR

Exit status 0 when the export ran with its events and everything was released; the test around
it judges the file.
"""

import ctypes
import sys
from ctypes import (POINTER, byref, c_int16, c_int32, c_int64, c_uint16, c_uint32,
                    c_void_p, c_double, CFUNCTYPE)

HRESULT = c_int32
S_OK = 0
VT_I4, VT_R8, VT_BSTR, VT_DISPATCH, VT_BOOL, VT_ARRAY_UI1 = 3, 5, 8, 9, 11, 0x2000 | 17
DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT = 1, 2, 4
DISPID_PROPERTYPUT = -3
DISP_E_EXCEPTION = -2147352567


class GUID(ctypes.Structure):
    _fields_ = [("Data1", c_uint32), ("Data2", c_uint16), ("Data3", c_uint16),
                ("Data4", ctypes.c_ubyte * 8)]


class VALUE(ctypes.Union):
    _fields_ = [("llVal", c_int64), ("lVal", c_int32), ("dblVal", c_double),
                ("boolVal", c_int16), ("ptr", c_void_p), ("pair", c_void_p * 2)]


class VARIANT(ctypes.Structure):
    _fields_ = [("vt", c_uint16), ("r1", c_uint16), ("r2", c_uint16), ("r3", c_uint16),
                ("v", VALUE)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)),
                ("cArgs", c_uint32), ("cNamedArgs", c_uint32)]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [("wCode", c_uint16), ("wReserved", c_uint16), ("bstrSource", c_void_p),
                ("bstrDescription", c_void_p), ("bstrHelpFile", c_void_p),
                ("dwHelpContext", c_uint32), ("pvReserved", c_void_p),
                ("pfnDeferredFillIn", c_void_p), ("scode", c_int32)]


assert ctypes.sizeof(VARIANT) == 24 and ctypes.sizeof(EXCEPINFO) == 64


def guid(text):
    g = GUID()
    h = text.strip("{}").replace("-", "")
    g.Data1, g.Data2, g.Data3 = int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16)
    for i in range(8):
        g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
    return g


IID_NULL = GUID()
IID_IUNKNOWN = guid("{00000000-0000-0000-C000-000000000046}")
IID_IDISPATCH = guid("{00020400-0000-0000-C000-000000000046}")
IID_ICLASSFACTORY = guid("{00000001-0000-0000-C000-000000000046}")
IID_ICPC = guid("{B196B284-BAB4-101A-B69C-00AA00341D07}")


def method(obj, slot, *argtypes):
    """The function at `slot` of the object's table of functions."""
    table = ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents
    return CFUNCTYPE(HRESULT, c_void_p, *argtypes)(table[slot])


class Client:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.SysAllocString.restype = c_void_p
        self.lib.SysAllocString.argtypes = [c_void_p]
        self.lib.SysStringLen.restype = c_uint32
        self.lib.SysStringLen.argtypes = [c_void_p]
        self.lib.SysFreeString.argtypes = [c_void_p]
        self.lib.VariantClear.argtypes = [POINTER(VARIANT)]
        self.lib.DllGetClassObject.argtypes = [POINTER(GUID), POINTER(GUID), POINTER(c_void_p)]
        self.lib.CLSIDFromString.argtypes = [c_void_p, POINTER(GUID)]
        self.lib.DllCanUnloadNow.argtypes = []

    def wide(self, text):
        data = (text + "\0").encode("utf-16-le")
        return ctypes.create_string_buffer(data, len(data))

    def bstr(self, text):
        return self.lib.SysAllocString(ctypes.cast(self.wide(text), c_void_p))

    def text(self, b):
        if not b:
            return ""
        return ctypes.string_at(b, 2 * self.lib.SysStringLen(b)).decode("utf-16-le")

    def clsid(self, text):
        g = GUID()
        hr = self.lib.CLSIDFromString(ctypes.cast(self.wide(text), c_void_p), byref(g))
        if hr != S_OK:
            raise RuntimeError(f"CLSIDFromString({text}): {hr:#x}")
        return g

    @staticmethod
    def release(obj):
        return CFUNCTYPE(c_uint32, c_void_p)(
            ctypes.cast(obj, POINTER(POINTER(c_void_p))).contents[2])(obj)

    def dispid(self, obj, name):
        names = (c_void_p * 1)(ctypes.cast(self.wide(name), c_void_p))
        out = c_int32(-1)
        hr = method(obj, 5, POINTER(GUID), POINTER(c_void_p), c_uint32, c_uint32,
                    POINTER(c_int32))(obj, byref(IID_NULL), names, 1, 0x400, byref(out))
        if hr != S_OK:
            raise RuntimeError(f"no member {name}: {hr & 0xFFFFFFFF:#x}")
        return out.value

    def variant(self, value):
        v = VARIANT()
        if isinstance(value, bool):
            v.vt, v.v.boolVal = VT_BOOL, -1 if value else 0
        elif isinstance(value, int):
            v.vt, v.v.lVal = VT_I4, value
        elif isinstance(value, float):
            v.vt, v.v.dblVal = VT_R8, value
        elif isinstance(value, str):
            v.vt, v.v.ptr = VT_BSTR, self.bstr(value)
        else:
            raise TypeError(value)
        return v

    def value(self, v):
        if v.vt == VT_BSTR:
            return self.text(v.v.ptr)
        if v.vt == VT_BOOL:
            return v.v.boolVal != 0
        if v.vt == VT_I4:
            return v.v.lVal
        if v.vt == VT_R8:
            return v.v.dblVal
        if v.vt == VT_DISPATCH:
            return v.v.ptr  # the caller releases it
        if v.vt == VT_ARRAY_UI1:
            array = v.v.ptr
            data = ctypes.c_void_p.from_address(array + 16).value
            count = ctypes.c_uint32.from_address(array + 24).value
            return ctypes.string_at(data, count) if count else b""
        return None

    def invoke(self, obj, name, flags, *args):
        arguments = (VARIANT * max(len(args), 1))()
        for i, a in enumerate(reversed(args)):
            arguments[i] = self.variant(a)
        put = c_int32(DISPID_PROPERTYPUT)
        params = DISPPARAMS(arguments, ctypes.pointer(put) if flags == DISPATCH_PROPERTYPUT else None,
                            len(args), 1 if flags == DISPATCH_PROPERTYPUT else 0)
        result = VARIANT()
        excep = EXCEPINFO()
        err = c_uint32(0)
        hr = method(obj, 6, c_int32, POINTER(GUID), c_uint32, c_uint16, POINTER(DISPPARAMS),
                    POINTER(VARIANT), POINTER(EXCEPINFO), POINTER(c_uint32))(
            obj, self.dispid(obj, name), byref(IID_NULL), 0x400, flags, byref(params),
            byref(result), byref(excep), byref(err))
        for i in range(len(args)):
            self.lib.VariantClear(byref(arguments[i]))
        if hr != S_OK:
            detail = self.text(excep.bstrDescription) if hr == DISP_E_EXCEPTION else ""
            self.lib.SysFreeString(excep.bstrSource)
            self.lib.SysFreeString(excep.bstrDescription)
            raise RuntimeError(f"{name}: {hr & 0xFFFFFFFF:#x} {detail}")
        out = self.value(result)
        if result.vt != VT_DISPATCH:
            self.lib.VariantClear(byref(result))
        return out

    def get(self, obj, name, *args):
        return self.invoke(obj, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, *args)

    def put(self, obj, name, value):
        return self.invoke(obj, name, DISPATCH_PROPERTYPUT, value)

    def call(self, obj, name, *args):
        return self.invoke(obj, name, DISPATCH_METHOD, *args)


class Sink:
    """An IDispatch made here: a table of seven functions and an object pointing to it. Its
    Invoke counts the events; ExportBegin (50) sets the author of the PDF option it is handed."""

    def __init__(self, client, diid, author):
        self.client, self.diid, self.author = client, diid, author
        self.refs, self.events, self.begins, self.ends, self.author_set = 1, 0, 0, 0, False
        qi = CFUNCTYPE(HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p))(self._qi)
        addref = CFUNCTYPE(c_uint32, c_void_p)(self._addref)
        release = CFUNCTYPE(c_uint32, c_void_p)(self._release)
        count = CFUNCTYPE(HRESULT, c_void_p, POINTER(c_uint32))(lambda s, n: 0)
        info = CFUNCTYPE(HRESULT, c_void_p, c_uint32, c_uint32, c_void_p)(
            lambda s, i, l, p: -2147467263)
        names = CFUNCTYPE(HRESULT, c_void_p, c_void_p, c_void_p, c_uint32, c_uint32, c_void_p)(
            lambda *a: -2147467263)
        invoke = CFUNCTYPE(HRESULT, c_void_p, c_int32, c_void_p, c_uint32, c_uint16,
                           POINTER(DISPPARAMS), c_void_p, c_void_p, c_void_p)(self._invoke)
        self._keep = (qi, addref, release, count, info, names, invoke)
        self.table = (c_void_p * 7)(*[ctypes.cast(f, c_void_p) for f in self._keep])
        self.obj = (c_void_p * 1)(ctypes.cast(self.table, c_void_p))

    @property
    def pointer(self):
        return ctypes.cast(self.obj, c_void_p)

    def _qi(self, this, riid, ppv):
        wanted = bytes(riid.contents)
        if wanted in (bytes(IID_IUNKNOWN), bytes(IID_IDISPATCH), bytes(self.diid)):
            ppv[0] = this
            self.refs += 1
            return S_OK
        ppv[0] = None
        return -2147467262  # E_NOINTERFACE

    def _addref(self, this):
        self.refs += 1
        return self.refs

    def _release(self, this):
        self.refs -= 1
        return self.refs

    def _invoke(self, this, dispid, riid, lcid, flags, params, result, excep, argerr):
        self.events += 1
        if dispid == 51:
            self.ends += 1
        if dispid == 50:
            self.begins += 1
            option = params.contents.rgvarg[0].v.ptr
            pdf = self.client.get(option, "AsE2PDFOption")
            if pdf:
                self.client.put(pdf, "Author", self.author)
                self.author_set = True
                Client.release(pdf)
        return S_OK


def main():
    if len(sys.argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    library, template, data, out, author = sys.argv[1:]
    c = Client(library)
    clsid = c.clsid("{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}")
    factory = c_void_p()
    hr = c.lib.DllGetClassObject(byref(clsid), byref(IID_ICLASSFACTORY), byref(factory))
    if hr != S_OK:
        print(f"DllGetClassObject: {hr & 0xFFFFFFFF:#x}")
        return 1
    report = c_void_p()
    hr = method(factory, 3, c_void_p, POINTER(GUID), POINTER(c_void_p))(
        factory, None, byref(IID_IDISPATCH), byref(report))
    if hr != S_OK:
        print(f"CreateInstance: {hr & 0xFFFFFFFF:#x}")
        return 1

    diid = c.clsid("{035D4533-D469-48F4-804F-A44A6EF1B74E}")
    container, point = c_void_p(), c_void_p()
    method(report, 0, POINTER(GUID), POINTER(c_void_p))(report, byref(IID_ICPC), byref(container))
    method(container, 4, POINTER(GUID), POINTER(c_void_p))(container, byref(diid), byref(point))
    sink = Sink(c, diid, author)
    cookie = c_uint32(0)
    if method(point, 5, c_void_p, POINTER(c_uint32))(point, sink.pointer, byref(cookie)) != S_OK:
        print("Advise failed")
        return 1

    failures = []
    if not c.call(report, "LoadFromFile", template):
        failures.append("LoadFromFile")
    if not c.call(report, "LoadDataFromURL", data):
        failures.append("LoadDataFromURL")
    if not c.call(report, "ExportDirect", 5, out, False, False):
        failures.append("ExportDirect")
    binary = c.call(report, "ExportDirectToBinaryObject", 5)
    pdf = c.get(binary, "DataBuf") if binary else b""
    if not pdf.startswith(b"%PDF"):
        failures.append("the binary object's DataBuf is no PDF")
    print(f"sink: {sink.events} events, ExportBegin {sink.begins}, ExportEnd {sink.ends}; "
          f"binary object {len(pdf)} bytes")
    if sink.begins != 2 or sink.ends != 2 or not sink.author_set or sink.events < 100:
        failures.append("the sink's events")

    method(point, 6, c_uint32)(point, cookie.value)
    for obj in (point, container):
        Client.release(obj)
    if binary:
        Client.release(binary)
    if Client.release(report) != 0:
        failures.append("the last Release of the report")
    Client.release(factory)
    if sink.refs != 1:
        failures.append(f"the sink holds {sink.refs} references")
    if c.lib.DllCanUnloadNow() != S_OK:
        failures.append("DllCanUnloadNow")
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
