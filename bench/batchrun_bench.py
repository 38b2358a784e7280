#!/usr/bin/env python3
"""End-to-end benchmark of vxbatchrun: list reports of 10,000 and 100,000 rows exported to PDF.

The report: 7 columns, grouped by customer (about 20 rows a customer), group and grand totals,
"Page N of M" in the page header, some Chinese customer names. For each size the script writes
the template and the XML data into a temporary folder, runs

    vxbatchrun -gen_full T.vxf T.xml T.pdf pdf

and prints the wall time, the peak resident memory of the process and the page count. Goals at
100,000 rows: under 1.5 s and 200 MB, with the time linear in the rows. The peak memory is the
one GNU time (/usr/bin/time) reports for the program: a child forked from this script would count
the script's own memory (the data text it made) in its peak, since the kernel keeps the peak of
the address space it replaces at exec. Without GNU time that inflated figure is printed, marked
"incl. bench".

It then exports a cross table of 200,000 rows (Category: 100 values, Month 1 to 12, Amount, Qty;
the rows of bench_crosstab) expanded into 100 rows of 12 months with sums and a total column: a
PDF of four landscape pages (whatever --kind says); goal under 1.5 s.

With --phases it also loads the library itself (ctypes) and splits one export's time by the
report's events: data load (LoadDataFromXML), data preparation and row layout (export call to
GeneratePagesBegin), page generation (GeneratePagesBegin to GeneratePagesEnd) and PDF writing
(GeneratePagesEnd to the end of the export). Goals at 100,000 rows: 0.3, 0.15, 0.5 and 0.5 s.

With --kind png (or jpg, tif) it exports the same reports as images at 96 DPI instead, one file
per page (one TIFF file), and prints the wall time, the peak resident memory, that peak less the
bytes of the result (the export holds the images of every page until it hands them over; the
rest should stay flat from 10,000 to 100,000 rows) and the page count; then, for comparison, the
wall time of the PDF export and of poppler's `pdftoppm -r 96` turning that PDF into PNG pages
(the PNG export should be faster than pdftoppm alone).

With --kind csv, txt, htm or rtf (several kinds separated by commas, such as csv,txt,htm) it
exports the same list reports as CSV, plain text, HTML or one RTF document and prints the wall time, the peak resident
memory and the size of the file; add pdf to the list for the PDF export to compare with. Goals at
100,000 rows: CSV and text within the PDF export's time, HTML within 1.5 times it, peak under
200 MB, time linear in the rows; RTF within twice the PDF time. vxbatchrun has no type name for HTML: the HTML export runs in a
child Python process that loads the library (ctypes) and calls VXReportExportDirect(r, 3, ...),
the data read by the library from the file (VXReportLoadDataFromURL); its peak memory includes
the interpreter's (about 10 MB). The RTF export runs that way too (VXReportExportDirect(r, 4,
...): an export to a file, which writes the document to the file as it goes), beside the PDF
export run the same way for the comparison; then through vxbatchrun, whose export to a binary
object holds the whole document in memory (the document alone is about 1.7 KB a row).

With --kind xlsx or xls it exports the same list reports as workbooks and prints the wall time,
the peak resident memory and the size of the file; then, for comparison, a child Python process
writes the same cells (every row of the list with its seven values, the group and page rows
with their labels and sums, the same text and number formats) with XlsxWriter in
constant-memory mode (xlsx) or with xlwt (xls), and its wall time is printed the same way. Goals
at 100,000 rows: faster than the Python writers, peak under 200 MB, time linear in the rows.

With --huge (sizes in MB) it exports one value of that size in a cell that cannot grow, and with
--memo (sizes in MB) one in a growing cell that spans pages: the first costs what its box shows
plus the copies of the value the program holds (UTF-16, two bytes a character: two at a time,
the decoded data text and the value while the data loads, the stored value and the box's
display text while the page is drawn; goal under 1 GB at 200 MB), the second a time linear in
its length.

With --startup N it first runs `vxbatchrun -v` (the module's start-up, one report object made
and released, the versions printed) N times and prints the median and the lowest wall time: the
start-up reads no font (the system's fonts are read when a report first needs one). Goal under
15 ms.

A benchmark, not a test: it asserts nothing. Run it on a Release build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=OFF
    cmake --build build-rel --target vxbatchrun
    bench/batchrun_bench.py build-rel/tests/vxbatchrun [--phases] [--startup 30]
                            [--rows 10000,100000]
                            [--kind pdf|png|jpg|tif|csv|txt|htm|rtf|xlsx|xls[,...]]
                            [--huge 20,200] [--memo 1,2,4]
"""

import argparse
import ctypes
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

CUSTOMERS = ["Acme Tools", "北京星河贸易", "Blue Harbor", "上海东方电子", "Northwind",
             "广州南方物流", "Contoso", "深圳华强电子", "Fabrikam", "杭州西湖茶叶"]
PRODUCTS = [("Bolts M8", 0.35), ("电源适配器", 24.5), ("Cable 2m", 3.9), ("螺丝刀套装", 18.0),
            ("LED panel", 42.0)]


def template_text(sample_template):
    # The sample template has the shape the benchmark needs (7 columns, customer groups with
    # subtotals, a grand total, "Page N of M").
    with open(sample_template, encoding="utf-8") as f:
        return f.read()


def data_rows(rows):
    """The records of the list: (customer, order, date, product, qty, price, amount), grouped."""
    rnd = random.Random(rows)
    n = 0
    group = 0
    while n < rows:
        customer = f"{CUSTOMERS[group % len(CUSTOMERS)]} {group:05d}"
        for _ in range(min(rnd.randint(15, 25), rows - n)):
            product, price = PRODUCTS[rnd.randrange(len(PRODUCTS))]
            qty = rnd.randint(1, 40)
            date = f"2026-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}"
            yield customer, f"SO-{n + 1}", date, product, qty, price, qty * price
            n += 1
        group += 1


def data_text(rows):
    out = ["<xml>"]
    for customer, order, date, product, qty, price, amount in data_rows(rows):
        out.append(f"<row><Customer>{customer}</Customer><OrderNo>{order}</OrderNo>"
                   f"<OrderDate>{date}</OrderDate><Product>{product}</Product><Qty>{qty}</Qty>"
                   f"<Price>{price:.2f}</Price><Amount>{amount:.2f}</Amount></row>")
    out.append("</xml>")
    return "\n".join(out)


def workbook_child(kind, rows, out):
    """The comparison (--workbook-child): the list's cells written by XlsxWriter in
    constant-memory mode or by xlwt, with the formats the export gives them."""
    rows = int(rows)
    if kind == "xlsx":
        import xlsxwriter
        book = xlsxwriter.Workbook(out, {"constant_memory": True})
        sheet = book.add_worksheet("Orders by customer")
        cell = book.add_format({"font_name": "DejaVu Sans", "font_size": 9, "border": 1,
                                "valign": "vcenter"})
        money = book.add_format({"font_name": "DejaVu Sans", "font_size": 9, "border": 1,
                                 "valign": "vcenter", "align": "right", "num_format": "#,##0.00"})
        bold = book.add_format({"font_name": "DejaVu Sans", "font_size": 9, "bold": True})
        write_text = lambda r, c, v, f: sheet.write_string(r, c, v, f)
        write_number = lambda r, c, v, f: sheet.write_number(r, c, v, f)
    else:
        import xlwt
        book = xlwt.Workbook(encoding="utf-8")
        sheets = [book.add_sheet("Orders by customer")]
        cell = xlwt.easyxf("font: name DejaVu Sans, height 180; borders: left thin, right thin, "
                           "top thin, bottom thin; align: vert center")
        money = xlwt.easyxf("font: name DejaVu Sans, height 180; borders: left thin, right thin, "
                            "top thin, bottom thin; align: vert center, horiz right",
                            num_format_str="#,##0.00")
        bold = xlwt.easyxf("font: name DejaVu Sans, height 180, bold on")

        def place(r):
            # xlwt takes 65,536 rows a sheet: the export starts a new one after 60,001.
            while r // 60001 >= len(sheets):
                sheets.append(book.add_sheet(f"Orders by customer{len(sheets) + 1}"))
            return sheets[r // 60001], r % 60001
        write_text = lambda r, c, v, f: (lambda s, rr: s.write(rr, c, v, f))(*place(r))
        write_number = write_text
    r = 0
    current, total, grand = None, 0.0, 0.0
    for customer, order, date, product, qty, price, amount in data_rows(rows):
        if customer != current:
            if current is not None:
                write_text(r, 4, "Subtotal 小计", cell)
                write_number(r, 7, total, money)
                r += 1
            current, total = customer, 0.0
            write_text(r, 0, customer, bold)
            r += 1
        for c, v in enumerate((customer, order, date, product)):
            write_text(r, c, v, cell)
        write_number(r, 5, qty, cell)
        write_text(r, 7, f"{price:,.2f}", money)
        write_text(r, 8, f"{amount:,.2f}", money)
        total += amount
        grand += amount
        r += 1
    write_text(r, 4, "Subtotal 小计", cell)
    write_number(r, 7, total, money)
    write_text(r + 1, 4, "Grand total 总计", cell)
    write_number(r + 1, 7, grand, money)
    if kind == "xlsx":
        book.close()
    else:
        book.save(out)
    return 0


def crosstab_template():
    """Category rows, one Amount and one Qty column per month, the total of the amounts."""
    cells = [("Category", "Category", "Category", 3), ("Amount", "[#Month#]", "Amount", 1.0),
             ("Qty", "Qty", "Qty", 0.7), ("Total", "Total", "Amount", 1.5)]
    columns = ",".join(f'{{"Name":"{c[0]}","Width":{c[3]}}}' for c in cells)
    content = ",".join(f'{{"Column":"{c[0]}","DataField":"{c[2]}"}}' for c in cells)
    titles = ",".join(f'{{"GroupTitle":false,"Column":"{c[0]}","Text":"{c[1]}"}}' for c in cells)
    return ('{"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":7},'
            '"Printer":{"Oriention":"Landscape"},'
            '"DetailGrid":{"IsCrossTab":true,"Recordset":{"Field":[{"Name":"Category"},'
            '{"Name":"Month","Type":"Integer"},{"Name":"Amount","Type":"Float","Format":"0.0"},'
            '{"Name":"Qty","Type":"Integer"}]},'
            f'"Column":[{columns}],"ColumnContent":{{"ColumnContentCell":[{content}]}},'
            f'"ColumnTitle":{{"ColumnTitleCell":[{titles}]}},'
            '"CrossTab":{"HCrossFields":"Month","VCrossFields":"Category","TotalCols":1}}}')


def crosstab_data(rows):
    """The rows of bench_crosstab (bench/crosstab_bench.cpp)."""
    out = ["<xml>"]
    for i in range(rows):
        mixed = (i * 2654435761) & 0xFFFFFFFF
        out.append(f"<row><Category>C{mixed % 100:03d}</Category><Month>{(mixed >> 8) % 12 + 1}"
                   f"</Month><Amount>{(i * 37) % 1000 / 10:.1f}</Amount><Qty>{i % 9}</Qty></row>")
    out.append("</xml>")
    return "\n".join(out)


def page_count(pdf):
    try:
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        m = re.search(r"^Pages:\s+(\d+)", info, re.M)
        return int(m.group(1)) if m else 0
    except OSError:
        return 0


GNU_TIME = "/usr/bin/time"


def timed_run(command, folder):
    """Runs the command; its wall time, peak resident MB (and a note on how it was measured),
    exit status and output."""
    rss_file = os.path.join(folder, "peak_rss")
    timed = os.access(GNU_TIME, os.X_OK)
    if timed:
        command = [GNU_TIME, "-f", "%M", "-o", rss_file] + command
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    ok = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    peak, note = usage.ru_maxrss / 1024, " incl. bench"
    if timed:
        try:
            with open(rss_file) as f:
                peak, note = int(f.read().split()[-1]) / 1024, ""
        except (OSError, ValueError, IndexError):
            pass
    return wall, peak, note, ok, output


def run_batch(program, folder, rows, name="list"):
    vxf, xml, pdf = (os.path.join(folder, f"{name}{rows}.{e}") for e in ("vxf", "xml", "pdf"))
    wall, peak, note, ok, output = timed_run([program, "-gen_full", vxf, xml, pdf, "pdf"], folder)
    ok = ok and os.path.exists(pdf)
    pages = page_count(pdf) if ok else 0
    print(f"{name:<5} rows={rows:>7}  wall={wall:6.3f} s  peak_rss={peak:7.1f} MB{note}  "
          f"pages={pages}  {'ok' if ok else 'FAILED'}")
    if not ok:
        sys.stdout.write(output.decode("utf-8", "replace"))
    return ok


def run_image_batch(program, folder, rows, kind):
    vxf, xml, pdf = (os.path.join(folder, f"list{rows}.{e}") for e in ("vxf", "xml", "pdf"))
    out = os.path.join(folder, f"img{rows}")
    os.makedirs(out, exist_ok=True)
    wall, peak, note, ok, output = timed_run(
        [program, "-gen_full", vxf, xml, os.path.join(out, f"list.{kind}"), kind], folder)
    files = [os.path.join(out, f) for f in os.listdir(out)]
    result = sum(os.path.getsize(f) for f in files) / (1024 * 1024)
    print(f"rows={rows:>7}  {kind}: wall={wall:6.3f} s  peak_rss={peak:7.1f} MB{note}  "
          f"result={result:6.1f} MB  peak-result={peak - result:7.1f} MB  files={len(files)}  "
          f"{'ok' if ok else 'FAILED'}")
    if not ok:
        sys.stdout.write(output.decode("utf-8", "replace"))
    for f in files:
        os.remove(f)
    # The comparison: the PDF export, then poppler's rendering of it at the same resolution.
    if not run_batch(program, folder, rows):
        return
    wall, peak, note, ok, _ = timed_run(
        ["pdftoppm", "-r", "96", "-png", pdf, os.path.join(out, "poppler")], folder)
    print(f"rows={rows:>7}  pdftoppm -r 96 -png: wall={wall:6.3f} s  "
          f"pages={len(os.listdir(out))}  {'ok' if ok else 'FAILED'}")
    for f in os.listdir(out):
        os.remove(os.path.join(out, f))


def run_table_batch(program, folder, rows, kind):
    vxf, xml = (os.path.join(folder, f"list{rows}.{e}") for e in ("vxf", "xml"))
    out = os.path.join(folder, f"list{rows}.{kind}")
    runs = [(kind, [program, "-gen_full", vxf, xml, out, kind])]
    library = [sys.executable, os.path.abspath(__file__), "--lib-child", program]
    if kind == "htm":
        runs = [(kind, library + ["3", vxf, xml, out])]
    elif kind == "rtf":
        pdf = os.path.join(folder, f"list{rows}.lib.pdf")
        runs = [("rtf (library, to a file)", library + ["4", vxf, xml, out]),
                ("pdf (library, to a file)", library + ["5", vxf, xml, pdf]),
                ("rtf (vxbatchrun, in memory)", runs[0][1])]
    for label, command in runs:
        target = command[-1] if command[0] == sys.executable else out
        wall, peak, note, ok, output = timed_run(command, folder)
        ok = ok and os.path.exists(target)
        size = os.path.getsize(target) / (1024 * 1024) if ok else 0
        print(f"rows={rows:>7}  {label}: wall={wall:6.3f} s  peak_rss={peak:7.1f} MB{note}  "
              f"file={size:6.1f} MB  per row={wall / rows * 1e6:5.1f} us  "
              f"{'ok' if ok else 'FAILED'}")
        if not ok:
            sys.stdout.write(output.decode("utf-8", "replace"))
        if os.path.exists(target):
            os.remove(target)
    if kind in ("xlsx", "xls"):
        python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        writer = "XlsxWriter (constant memory)" if kind == "xlsx" else "xlwt"
        wall, peak, note, ok, output = timed_run(
            [python, os.path.abspath(__file__), "--workbook-child", kind, str(rows), out], folder)
        size = os.path.getsize(out) / (1024 * 1024) if ok and os.path.exists(out) else 0
        print(f"rows={rows:>7}  {kind} by {writer}: wall={wall:6.3f} s  peak_rss={peak:7.1f} MB"
              f"{note}  file={size:6.1f} MB  {'ok' if ok else 'FAILED'}")
        if not ok:
            sys.stdout.write(output.decode("utf-8", "replace"))
        if os.path.exists(out):
            os.remove(out)


def lib_child(program, kind, vxf, xml, out):
    """The export of one report to a file through the library (the --lib-child mode)."""
    lib = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(program)), "libvxsrvlib.so"))
    lib.VXReportCreate.restype = ctypes.c_void_p
    lib.VXReportRelease.argtypes = [ctypes.c_void_p]
    for name in ("VXReportLoadFromFile", "VXReportLoadDataFromURL"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.VXReportExportDirect.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                                         ctypes.c_int32, ctypes.c_int32]
    report = lib.VXReportCreate()
    ok = (lib.VXReportLoadFromFile(report, utf16(vxf)) and
          lib.VXReportLoadDataFromURL(report, utf16(xml)) and
          lib.VXReportExportDirect(report, int(kind), utf16(out), 0, 0))
    lib.VXReportRelease(report)
    return 0 if ok else 1


def run_huge(program, folder, megabytes, grow):
    """One value of `megabytes` MB of words in a one-column list, in a cell that grows or not."""
    name = f"{'memo' if grow else 'fixed'}{megabytes}"
    vxf, xml, pdf = (os.path.join(folder, f"{name}.{e}") for e in ("vxf", "xml", "pdf"))
    flag = "true" if grow else "false"
    with open(vxf, "w", encoding="utf-8") as f:
        f.write('{"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},"DetailGrid":{'
                '"Recordset":{"Field":[{"Name":"A"}]},"Column":[{"Name":"A","Width":6}],'
                '"ColumnContent":{"Height":0.8,"ColumnContentCell":[{"Column":"A",'
                f'"DataField":"A","WordWrap":{flag},"CanGrow":{flag}}}]}}}}}}')
    words = "alpha beta gamma delta epsilon zeta eta theta iota kappa "
    block = (words * (2**20 // len(words) + 1))[:2**20]
    with open(xml, "w", encoding="utf-8") as f:
        f.write("<xml><row><A>")
        for _ in range(megabytes):
            f.write(block)
        f.write("</A></row></xml>")
    wall, peak, note, ok, output = timed_run([program, "-gen_full", vxf, xml, pdf, "pdf"], folder)
    ok = ok and os.path.exists(pdf)
    print(f"{name:<9} wall={wall:6.3f} s  peak_rss={peak:7.1f} MB{note}  "
          f"pages={page_count(pdf) if ok else 0}  {'ok' if ok else 'FAILED'}")
    if not ok:
        sys.stdout.write(output.decode("utf-8", "replace"))
    for path in (xml, pdf):
        if os.path.exists(path):
            os.remove(path)


def utf16(text):
    return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")


def run_phases(program, folder, rows):
    lib = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(program)), "libvxsrvlib.so"))
    lib.VXReportCreate.restype = ctypes.c_void_p
    lib.VXReportRelease.argtypes = [ctypes.c_void_p]
    lib.VXReportLoadFromFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.VXReportLoadDataFromXML.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.VXReportExportDirectToBinaryObject.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.VXReportExportDirectToBinaryObject.restype = ctypes.c_void_p
    general = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
    marks = {}
    on_begin = general(lambda r: marks.setdefault("pages_begin", time.perf_counter()))
    on_end = general(lambda r: marks.setdefault("pages_end", time.perf_counter()))
    lib.VXAttachEventGeneratePagesBegin2.argtypes = [ctypes.c_void_p, general]
    lib.VXAttachEventGeneratePagesEnd2.argtypes = [ctypes.c_void_p, general]

    report = lib.VXReportCreate()
    vxf, xml = (os.path.join(folder, f"list{rows}.{e}") for e in ("vxf", "xml"))
    lib.VXReportLoadFromFile(report, utf16(vxf))
    with open(xml, encoding="utf-8") as f:
        data = utf16(f.read())
    t0 = time.perf_counter()
    loaded = lib.VXReportLoadDataFromXML(report, data)
    t1 = time.perf_counter()
    lib.VXAttachEventGeneratePagesBegin2(report, on_begin)
    lib.VXAttachEventGeneratePagesEnd2(report, on_end)
    result = lib.VXReportExportDirectToBinaryObject(report, 5)
    t2 = time.perf_counter()
    lib.VXReportRelease(report)
    if not loaded or not result or len(marks) != 2:
        print(f"rows={rows:>7}  phases: export failed")
        return
    print(f"rows={rows:>7}  data load={t1 - t0:6.3f} s  preparation+row layout="
          f"{marks['pages_begin'] - t1:6.3f} s  page generation="
          f"{marks['pages_end'] - marks['pages_begin']:6.3f} s  PDF writing="
          f"{t2 - marks['pages_end']:6.3f} s")


def run_startup(program, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program, "-v"], stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    times.sort()
    print(f"start-up (vxbatchrun -v, {runs} runs): median {statistics.median(times) * 1000:.1f} ms, "
          f"lowest {times[0] * 1000:.1f} ms (goal under 15 ms)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="path of vxbatchrun (libvxsrvlib.so beside it)")
    parser.add_argument("--rows", default="10000,100000")
    parser.add_argument("--crosstab-rows", default="200000")
    parser.add_argument("--phases", action="store_true")
    parser.add_argument("--startup", type=int, default=0,
                        help="runs of `vxbatchrun -v` to time first")
    parser.add_argument("--kind", default="pdf",
                        help="pdf, png, jpg, tif, csv, txt, htm, rtf, xlsx or xls; several "
                             "separated by commas")
    parser.add_argument("--huge", default="", help="sizes in MB of a value in a fixed cell")
    parser.add_argument("--memo", default="", help="sizes in MB of a value in a growing cell")
    if len(sys.argv) == 7 and sys.argv[1] == "--lib-child":
        sys.exit(lib_child(*sys.argv[2:]))
    if len(sys.argv) == 5 and sys.argv[1] == "--workbook-child":
        sys.exit(workbook_child(*sys.argv[2:]))
    args = parser.parse_args()
    kinds = args.kind.split(",")
    for kind in kinds:
        if kind not in ("pdf", "png", "jpg", "tif", "csv", "txt", "htm", "rtf", "xlsx", "xls"):
            parser.error(f"unknown kind {kind}")
    if args.startup > 0:
        run_startup(args.program, args.startup)
    template = template_text(os.path.join(here, "..", "samples", "orders.vxf"))
    with tempfile.TemporaryDirectory(prefix="vxbench-") as folder:
        for rows in (int(r) for r in args.rows.split(",") if r):
            with open(os.path.join(folder, f"list{rows}.vxf"), "w", encoding="utf-8") as f:
                f.write(template)
            with open(os.path.join(folder, f"list{rows}.xml"), "w", encoding="utf-8") as f:
                f.write(data_text(rows))
            for kind in kinds:
                if kind == "pdf":
                    run_batch(args.program, folder, rows)
                elif kind in ("csv", "txt", "htm", "rtf", "xlsx", "xls"):
                    run_table_batch(args.program, folder, rows, kind)
                else:
                    run_image_batch(args.program, folder, rows, kind)
            if args.phases:
                run_phases(args.program, folder, rows)
        for rows in (int(r) for r in args.crosstab_rows.split(",") if r):
            with open(os.path.join(folder, f"cross{rows}.vxf"), "w", encoding="utf-8") as f:
                f.write(crosstab_template())
            with open(os.path.join(folder, f"cross{rows}.xml"), "w", encoding="utf-8") as f:
                f.write(crosstab_data(rows))
            run_batch(args.program, folder, rows, "cross")
        for grow, sizes in ((False, args.huge), (True, args.memo)):
            for megabytes in (int(m) for m in sizes.split(",") if m):
                run_huge(args.program, folder, megabytes, grow)


if __name__ == "__main__":
    main()
