#!/usr/bin/env python3
"""An outside client of the server library: Python's ctypes, nothing of the project but the
member table.

    capi_client.py LIBRARY MEMBERS_TXT [-v]

Reads the member table on its own, resolves every function the table promises for the module,
the events and the built objects, and binds each with the argument and result types the table
gives. Then, on a live object of each built kind made through the library's own functions, it
writes a distinct value to every read/write property of a scalar, enumeration or text type and
reads it back. Texts cross as UTF-16 buffers. A property whose read gives something else than the
value written is either listed below with the read it must give, or the client fails.

Exit status 0 when everything held; each failure is printed (-v: every listed property's values
too).
"""

import ctypes
import decimal
import re
import sys

# ---- The member table ------------------------------------------------------------------------


class Member:
    def __init__(self, kind, name, params, result, access):
        self.kind = kind        # "property", "method" or "function"
        self.name = name
        self.params = params    # [(name, type)]
        self.result = result    # type or "-"
        self.access = access    # property access: "r", "w" or "rw"


def read_table(path):
    """The objects ({name: (base, built, [Member])}), the module functions and the events."""
    objects, module, events = {}, [], []
    current, in_module = None, False
    for raw in open(path, encoding="utf-8"):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        code = line.split(" | ")[0]
        code = code.split(" = ")[0].rstrip()
        if not line.startswith(" "):
            words = code.split()
            in_module = words[0] == "module"
            current = None
            if words[0] == "object":
                m = re.fullmatch(r"object (\w+) : (\w+|-) (built|planned)", code)
                current = objects.setdefault(m.group(1), (m.group(2), m.group(3) == "built", []))
            elif words[0] == "event":
                events.append(words[1])
            continue
        m = re.fullmatch(r"\s+property (\w+) (\S+) (r|w|rw)", code)
        if m:
            current[2].append(Member("property", m.group(1), [], m.group(2), m.group(3)))
            continue
        m = re.fullmatch(r"\s+(method|function) (\w+)\((.*)\) (\S+)", code)
        if not m:
            raise SystemExit(f"{path}: unreadable line: {line}")
        params = [tuple(p.split()) for p in m.group(3).split(",") if p.strip()]
        member = Member(m.group(1), m.group(2), params, m.group(4), "")
        (module if in_module else current[2]).append(member)
    return objects, module, events


def c_names(oname, member):
    """(C name, parameter types, result type, accessor) of each function of a member."""
    if member.kind == "function":
        return [(member.name, [t for _, t in member.params], member.result, "call")]
    if member.kind == "method":
        return [(f"VX{oname}{member.name}", [t for _, t in member.params], member.result, "call")]
    out = []
    if "r" in member.access:
        out.append((f"VX{oname}Get{member.name}", [], member.result, "get"))
    if "w" in member.access:
        out.append((f"VX{oname}Set{member.name}", [member.result], "-", "set"))
    return out


SCALARS = {
    "text": ctypes.c_void_p, "bool": ctypes.c_int32, "int": ctypes.c_int32,
    "int64": ctypes.c_int64, "currency": ctypes.c_int64, "double": ctypes.c_double,
    "colour": ctypes.c_uint32, "bytes": ctypes.c_void_p, "handle": ctypes.c_void_p,
}


def c_type(ty):
    if ty == "-":
        return None
    if ty in SCALARS:
        return SCALARS[ty]
    if ty.startswith("VX"):
        return ctypes.c_int32
    return ctypes.c_void_p  # an object handle


def arg_types(params):
    out = []
    for ty in params:
        out.append(c_type(ty))
        if ty == "bytes":
            out.append(ctypes.c_int32)  # the byte count follows
    return out


# ---- Texts -----------------------------------------------------------------------------------

KEEP = []  # buffers handed to the library stay alive while the client runs


def utf16(text):
    buf = ctypes.create_string_buffer((text + "\0").encode("utf-16-le"))
    KEEP.append(buf)
    return ctypes.cast(buf, ctypes.c_void_p)


def from_utf16(address):
    if not address:
        return None
    units = []
    at = address
    while True:
        unit = ctypes.c_uint16.from_address(at).value
        if unit == 0:
            break
        units.append(unit)
        at += 2
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le")


# ---- The client --------------------------------------------------------------------------------

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


class Api:
    def __init__(self, lib, objects, module, events):
        self.lib = lib
        self.sigs = {}
        for member in module:
            self.bind(member.name, [t for _, t in member.params], member.result)
        for event in events:
            self.bind(f"VXAttachEvent{event}", ["handle", "handle"], "-")
            self.bind(f"VXAttachEvent{event}2", ["handle", "handle"], "-")
        for oname, (_, built, members) in objects.items():
            if not built:
                continue
            for member in members:
                for cname, params, result, _ in c_names(oname, member):
                    self.bind(cname, ["handle"] + params, result)

    def bind(self, cname, params, result):
        try:
            fn = getattr(self.lib, cname)
        except AttributeError:
            fail(f"{cname} is not exported")
            return
        fn.argtypes = arg_types(params)
        fn.restype = c_type(result)
        self.sigs[cname] = (fn, params, result)

    def __getattr__(self, cname):
        return self.sigs[cname][0]

    def call(self, cname, *args):
        fn, params, result = self.sigs[cname]
        conv = [utf16(a) if t == "text" and isinstance(a, str) else a
                for a, t in zip(args, params)]
        value = fn(*conv)
        return from_utf16(value) if result == "text" else value


def live_objects(api):
    """(object kind, handle) pairs made through the library's functions, in an order in which
    each stays valid while its properties are tested: export options are made one at a time."""
    r = api.VXReportCreate()
    yield "Report", r
    grid = api.VXReportInsertDetailGrid(r)
    yield "DetailGrid", grid
    rs = api.VXDetailGridGetRecordset(grid)
    yield "Recordset", rs
    yield "Fields", api.VXRecordsetGetFields(rs)
    yield "Field", api.call("VXRecordsetAddField", rs, "Amount", 3)
    yield "Parameters", api.VXReportGetParameters(r)
    yield "Parameter", api.call("VXReportAddParameter", r, "Period", 1)
    headers = api.VXReportGetReportHeaders(r)
    yield "ReportHeaders", headers
    header = api.VXReportHeadersAdd(headers)
    for kind in ("ReportHeader", "ReportSection", "Section", "Object"):
        yield kind, header
    footers = api.VXReportGetReportFooters(r)
    yield "ReportFooters", footers
    yield "ReportFooter", api.VXReportFootersAdd(footers)
    yield "PageHeader", api.VXReportInsertPageHeader(r)
    yield "PageFooter", api.VXReportInsertPageFooter(r)
    controls = api.VXSectionGetControls(header)
    yield "Controls", controls
    for kind, type_ in (("StaticBox", 1), ("ShapeBox", 2), ("SystemVarBox", 3),
                        ("FieldBox", 4), ("SummaryBox", 5), ("PictureBox", 7), ("MemoBox", 8),
                        ("SubReport", 9), ("Line", 10), ("Barcode", 12), ("CharGridBox", 14)):
        control = api.VXControlsAdd(controls, type_)
        if api.VXControlGetControlType(control) != type_:
            fail(f"VXControlsAdd({type_}) made type {api.VXControlGetControlType(control)}")
        yield kind, control
        if kind == "StaticBox":
            yield "TextBox", control
            yield "Control", control
    chart = api.VXControlGetAsChart(api.VXControlsAdd(controls, 11))
    yield "Chart", chart
    series = api.VXChartGetSeries(chart)
    yield "ChartSeriess", series
    yield "ChartSeries", api.VXChartSeriessAdd(series)
    yield "ChartAxis", api.VXChartGetYAxis(chart)
    for kind, type_ in (("E2XLSOption", 1), ("E2CellOption", 1), ("ExportOption", 1),
                        ("E2TXTOption", 2), ("E2HTMOption", 3), ("E2RTFOption", 4),
                        ("E2PDFOption", 5), ("E2CSVOption", 6), ("E2IMGOption", 7)):
        option = api.VXReportPrepareExport(r, type_)
        if api.VXExportOptionGetExportType(option) != type_:
            fail(f"PrepareExport({type_}) made type {api.VXExportOptionGetExportType(option)}")
        yield kind, option
    yield "BinaryObject", api.VXReportExportDirectToBinaryObject(r, 5)
    yield from grid_objects(api, r, grid, controls)
    yield from value_objects(api, r, controls)
    api.VXReportRelease(r)


def grid_objects(api, r, grid, controls):
    """The detail grid's parts, a group with its sections, the cross table and a free grid."""
    column = api.call("VXDetailGridAddColumn", grid, "Amount", "Amount", "Amount", 3.0)
    yield "Columns", api.VXDetailGridGetColumns(grid)
    yield "Column", column
    title = api.VXDetailGridGetColumnTitle(grid)
    for kind in ("ColumnTitle", "ColumnSection"):
        yield kind, title
    yield "ColumnContent", api.VXDetailGridGetColumnContent(grid)
    title_cell = api.VXColumnGetTitleCell(column)
    for kind in ("ColumnTitleCell", "ColumnCell"):
        yield kind, title_cell
    yield "ColumnTitleCells", api.VXColumnTitleGetTitleCells(title)
    content_cell = api.VXColumnGetContentCell(column)
    for kind in ("ColumnContentCell", "CellBase"):
        yield kind, content_cell
    yield "ColumnContentCells", api.VXColumnContentGetContentCells(
        api.VXDetailGridGetColumnContent(grid))
    groups = api.VXDetailGridGetGroups(grid)
    yield "Groups", groups
    group = api.VXGroupsAdd(groups)
    yield "Group", group
    for kind in ("GroupHeader", "GroupSection"):
        yield kind, api.VXGroupGetHeader(group)
    yield "GroupFooter", api.VXGroupGetFooter(group)
    api.VXDetailGridSetIsCrossTab(grid, 1)
    yield "CrossTab", api.VXDetailGridGetCrossTab(grid)
    api.VXDetailGridSetIsCrossTab(grid, 0)
    free = api.VXControlGetAsFreeGrid(api.VXControlsAdd(controls, 13))
    yield "FreeGrid", free
    api.VXFreeGridSetColumnCount(free, 3)
    api.VXFreeGridSetRowCount(free, 3)
    yield "FreeGridCell", api.VXFreeGridCellAt(free, 1, 1)
    yield "FreeGridColumn", api.VXFreeGridColumnAt(free, 1)
    yield "FreeGridRow", api.VXFreeGridRowAt(free, 1)


def value_objects(api, r, controls):
    """Value objects: parts of a control and of the report, and ones the utility makes."""
    utility = api.VXReportGetUtility(r)
    yield "Utility", utility
    yield "Printer", api.VXReportGetPrinter(r)
    box = api.VXControlsAdd(controls, 1)
    border = api.VXControlGetBorder(box)
    yield "Border", border
    yield "Pen", api.VXBorderGetPen(border)
    yield "Font", api.VXControlGetFont(box)
    yield "TextFormat", api.VXTextBoxGetTextFormat(box)
    yield "ImageList", api.VXReportGetImageList(r)
    yield "Picture", api.VXUtilityCreatePicture(utility)
    yield "BigNum", api.VXUtilityCreateBigNum(utility)
    yield "DateTime", api.VXUtilityCreateDateTime(utility)
    graphics = api.VXReportGetGraphics(r)
    yield "Graphics", graphics
    yield "H5Context2D", api.VXGraphicsgetContext(graphics, None)


# Properties whose read gives something else than the value written, with the read expected:
# a function of (value written, value read before the write, api, handle).
TRANSFORMED = {
    # The canvas context keeps nothing: every read gives what it gave before the write.
    "H5Context2D.*": lambda written, before, api, h: before,
    # The process-wide language of the texts: Simplified Chinese (2052) and English (1033) have
    # language files; any other language falls back to English.
    "Report.Language": lambda written, before, api, h: 2052 if written == 2052 else 1033,
    # A field's value can be written only while its recordset appends or edits; the client
    # writes them once outside (the read gives the value before) and once in append.
    "Field.AsBoolean": lambda written, before, api, h: before,
    "Field.AsCurrency": lambda written, before, api, h: before,
    "Field.AsDateTime": lambda written, before, api, h: before,
    "Field.AsFloat": lambda written, before, api, h: before,
    "Field.AsInteger": lambda written, before, api, h: before,
    "Field.AsString": lambda written, before, api, h: before,
    "Field.Value": lambda written, before, api, h: before,
    # The display text written is the answer of a FieldGetDisplayText handler; a read outside
    # one builds the text from the value (a null field: empty).
    "Field.DisplayText": lambda written, before, api, h: "",
    # The same for a text box: a read builds the box's own text (empty for a new static box),
    # and for a cell, whose inner box shows its data field (the amount of the appended record).
    "TextBox.DisplayText": lambda written, before, api, h: before,
    "CellBase.DisplayText": lambda written, before, api, h: before,
    # Process-wide, clamped to 0.5 .. 1.
    "Utility.ShrinkFontMinWidthRatio": lambda written, before, api, h: min(max(written, 0.5), 1.0),
    # The client runs without a printer (CUPS_SERVER names a closed port): a printer or paper
    # name that no printer has changes nothing.
    "Printer.PaperName": lambda written, before, api, h: before,
    "Printer.PrinterName": lambda written, before, api, h: before,
    # A text that is no number is reported and keeps the value.
    "BigNum.AsString": lambda written, before, api, h: before,
}


# Further writes whose read follows a rule of the object: (property, value or function of (api,
# handle), read expected or function of (api, handle, value before)).
WRITES = {
    # The unit is centimetres (1) or inches (2); any other is refused and nothing changes.
    "Report": [("Unit", 2, 2), ("Unit", 3, 2), ("Unit", 1, 1)],
    # The field's own name stores the empty text: the database name follows the name again.
    "Field": [("DBFieldName", "db_amount", "db_amount"),
              ("DBFieldName", lambda api, h: api.call("VXFieldGetName", h),
               lambda api, h, before: api.call("VXFieldGetName", h))],
    # A parameter's text converts to its data type (3: float).
    "Parameter": [("DataType", 3, 3), ("AsString", "2.5", "2.500000"),
                  ("Value", "x", "0.000000")],
    # A number text; a text format keeps 12 bits of its alignment and orientation.
    "BigNum": [("AsString", "-12.5", "-12.5")],
    "TextFormat": [("TextAlign", 4096 + 36, 36), ("TextOrientation", 8192 + 2, 2),
                   ("TextAlign", 33, 33), ("TextOrientation", 0, 0)],
    "Utility": [("ShrinkFontMinWidthRatio", 0.25, 0.5),
                ("ShrinkFontMinWidthRatio", lambda api, h: 1.0, 1.0)],
    # A control's size comes from the control class: a line's from its end points.
    "Line": [("X2", lambda api, h: api.VXControlGetLeft(h) + 4.0,
              lambda api, h, before: api.VXControlGetLeft(h) + 4.0)],
}


def distinct(ty, before, tag):
    if ty == "text":
        return f"{tag} ✓ 文字 𝄞"
    if ty == "bool":
        return 0 if before else 1
    if ty in ("double",):
        return before + 1.25
    if ty == "colour":
        return before ^ 0x00123456
    if ty in ("int64", "currency"):
        return before + 123457
    return before + 1  # int and enumerations


def same(ty, a, b):
    if ty == "double":
        return abs(a - b) < 1e-9
    return a == b


def round_trips(api, objects):
    tested = set()
    visited = set()
    for kind, handle in live_objects(api):
        visited.add(kind)
        if not handle:
            fail(f"no live {kind}")
            continue
        for member in objects[kind][2]:
            if member.kind != "property" or member.access != "rw":
                continue
            ty = member.result
            if not (ty in ("text", "bool", "int", "int64", "currency", "double", "colour") or
                    (ty.startswith("VX") and ty not in objects)):
                continue
            key = f"{kind}.{member.name}"
            getter, setter = f"VX{kind}Get{member.name}", f"VX{kind}Set{member.name}"
            before = api.call(getter, handle)
            value = distinct(ty, before, key)
            api.call(setter, handle, value)
            after = api.call(getter, handle)
            tested.add(key)
            if "-v" in sys.argv and key in TRANSFORMED:
                print(f"{key}: wrote {value!r}, read {after!r}, before {before!r}")
            if key not in TRANSFORMED and f"{kind}.*" in TRANSFORMED:
                key = f"{kind}.*"
                tested.add(key)
            if key in TRANSFORMED:
                rule = TRANSFORMED[key]
                if rule is not None and not same(ty, after, rule(value, before, api, handle)):
                    fail(f"{key}: wrote {value!r}, read {after!r}, expected "
                         f"{rule(value, before, api, handle)!r}")
            elif not same(ty, after, value):
                fail(f"{key}: wrote {value!r}, read {after!r}")
            # The object goes back to what it was for the properties tested after this one.
            api.call(setter, handle, before)
        for key, value, expected in WRITES.get(kind, []):
            getter, setter = f"VX{kind}Get{key}", f"VX{kind}Set{key}"
            before = api.call(getter, handle)
            api.call(setter, handle, value(api, handle) if callable(value) else value)
            after = api.call(getter, handle)
            want = expected(api, handle, before) if callable(expected) else expected
            if after != want:
                fail(f"{kind}.{key}: read {after!r} after the write, expected {want!r}")
        if kind == "Field":
            field_values(api, handle)
        if kind in ARITHMETIC:
            ARITHMETIC[kind](api, handle)
    # Every built object is reached, but for those no object of the model can be made of yet.
    for kind, (_, built, _) in objects.items():
        if built and kind not in visited and kind not in UNREACHED:
            fail(f"no live {kind} was visited")
    return tested


# Built objects the client makes none of: no member hands out a text metrics object.
UNREACHED = {"H5TextMetrics"}


def field_values(api, field):
    """The field's values round-trip while its recordset appends."""
    rs = api.VXObjectGetParent(field)
    report = api.VXObjectGetOwnerReport(field)
    if api.VXReportPrepareLoadData(report) != 1 or api.VXRecordsetAppend(rs) != 1:
        fail("Field: the recordset does not append")
        return
    cases = [("AsFloat", 2.75), ("AsInteger", -42), ("AsCurrency", 1234567),
             ("AsBoolean", 1), ("AsDateTime", 63871286400), ("AsString", "12.5"),
             ("Value", "7.25")]
    for name, value in cases:
        api.call(f"VXFieldSet{name}", field, value)
        back = api.call(f"VXFieldGet{name}", field)
        expected = value
        if name in ("AsString", "Value"):
            expected = "12.500000" if name == "AsString" else "7.250000"  # a float field's text
        if name == "AsBoolean":
            expected = 1
        if not same("double" if name == "AsFloat" else "int", back, expected):
            fail(f"Field.{name} in append: wrote {value!r}, read {back!r}")
    api.VXRecordsetCancel(rs)


def bignum_arithmetic(api, n):
    """The four operations with another number and with a double; a division by zero is
    reported and keeps the value."""
    other = api.VXBigNumClone(n)
    api.call("VXBigNumSetAsString", n, "123456789012345678901234.5")
    api.VXBigNumSetAsInteger(other, 4)
    api.VXBigNumMultiply(n, other)
    api.VXBigNumAdd2(n, 2.0)
    api.VXBigNumSubtract(n, other)
    api.VXBigNumDivide2(n, 2.0)
    got = api.call("VXBigNumGetAsString", n)
    if decimal.Decimal(got or "NaN") != decimal.Decimal("246913578024691357802468"):
        fail(f"BigNum arithmetic: read {got!r}")
    api.VXBigNumSetAsInteger(other, 0)
    api.VXBigNumDivide(n, other)
    if api.call("VXBigNumGetAsString", n) != got:
        fail("BigNum.Divide by zero changed the value")
    text = api.call("VXBigNumFormat", n, "#,##0.00")
    if not text or not text.endswith(".00"):
        fail(f"BigNum.Format gave {text!r}")
    api.VXBigNumFree(other)


def datetime_arithmetic(api, d):
    """Date-time counts, OLE dates and the parts of a value."""
    api.VXDateTimeValueFromDate(d, 2000, 1, 1)
    if api.VXDateTimeGetValue(d) != 63113817600:
        fail(f"DateTime 2000-01-01 has the count {api.VXDateTimeGetValue(d)}")
    if abs(api.VXDateTimeGetAsFloat(d) - 36526.0) > 1e-9:
        fail(f"DateTime 2000-01-01 has the OLE date {api.VXDateTimeGetAsFloat(d)}")
    api.VXDateTimeSetValue(d, 63113817600 + 40 * 86400 + 3 * 3600 + 4 * 60 + 5)
    parts = (api.VXDateTimeGetYear(d), api.VXDateTimeGetMonth(d), api.VXDateTimeGetDay(d),
             api.VXDateTimeGetHour(d), api.VXDateTimeGetMinute(d), api.VXDateTimeGetSecond(d))
    if parts != (2000, 2, 10, 3, 4, 5):
        fail(f"DateTime parts {parts}")
    if api.call("VXDateTimeFormat", d, "yyyy-MM-dd HH:mm:ss") != "2000-02-10 03:04:05":
        fail("DateTime.Format: " + str(api.call("VXDateTimeFormat", d, "yyyy-MM-dd HH:mm:ss")))


def border_widths(api, b):
    """The side widths are computed from the sides drawn, the pens, the inner line and the
    shadow."""
    api.VXBorderSetStyles(b, 8)
    api.VXPenSetWidth(api.VXBorderGetPen(b), 1.5)
    api.VXBorderSetInnerStyles(b, 0)
    api.VXBorderSetShadow(b, 1)
    api.VXBorderSetShadowWidth(b, 2)
    widths = (api.VXBorderGetLeftWidth(b), api.VXBorderGetTopWidth(b),
              api.VXBorderGetRightWidth(b), api.VXBorderGetBottomWidth(b))
    if widths != (0.0, 0.0, 2.0, 3.5):
        fail(f"Border widths {widths}")


ARITHMETIC = {"BigNum": bignum_arithmetic, "DateTime": datetime_arithmetic,
              "Border": border_widths}


def main():
    if len([a for a in sys.argv if a != "-v"]) != 3:
        raise SystemExit(__doc__)
    lib = ctypes.CDLL(sys.argv[1])
    objects, module, events = read_table(sys.argv[2])
    api = Api(lib, objects, module, events)
    built = [n for n, (_, b, _) in objects.items() if b]
    print(f"bound {len(api.sigs)} functions of {len(built)} built objects")
    tested = round_trips(api, objects)
    print(f"round-tripped {len(tested)} properties")
    for key in TRANSFORMED:
        if key not in tested:
            fail(f"{key} is listed as transformed but was not tested")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
