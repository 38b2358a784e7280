#!/usr/bin/python3
"""Chart reports through vxbatchrun, beside ReportLab drawing the same charts.

The report: 12 monthly rows per customer, grouped by customer, a 16 x 6 cm bar chart of the
customer's months (with value labels) in every customer's group footer, and in every tenth group
(an outer group of ten customers) a pie of those ten customers' months. For each size the script
writes the template and the XML data into a temporary folder, runs

    vxbatchrun -gen_full T.vxf T.xml T.pdf pdf

under GNU time and prints the wall time, the CPU time (user + system), the peak resident memory,
the page count and the PDF bytes per chart. Goals at 1,000 customers: under 1 s, under 200 MB,
the time and bytes linear in the customers.

The anchor: ReportLab's chart classes (reportlab.graphics.charts: VerticalBarChart and Pie) draw
the same 1,000 bar charts with labels and 100 pies into one PDF in this process; its wall and CPU
time and the file size are printed beside. Needs python3-reportlab (tools/deps/render.txt).

A benchmark, not a test: it asserts nothing. Run it on a Release build, with the machine's load
average noted (it is printed first):
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=OFF
    cmake --build build-rel --target vxbatchrun
    bench/chart_batch_bench.py build-rel/tests/vxbatchrun [--customers 250,500,1000]
"""
import argparse
import io
import json
import os
import subprocess
import sys
import tempfile
import time

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
GNU_TIME = "/usr/bin/time"


def amount(customer, month):
    return 20 + (customer * 37 + month * 53) % 80


def chart_json(name, title, kind, top, by="GroupField", label=True):
    """A chart over the group's detail records: months as categories (GroupField) or, for a pie,
    as its slices (SeriesField)."""
    series = {"YValueField": "amount", "ValueFormat": "0"}
    if kind:
        series["ChartType"] = kind
    if label:
        series["LabelText"] = "[#ChartVar(YVal)#]"
    # A pie's one group: its slices are the series ("Type" must come first).
    extra = {"GroupCount": 1} if by == "SeriesField" else {}
    return json.dumps({
        "Type": "Chart", "Name": name, "Top": top, "Width": 16, "Height": 6,
        "Title": title, by: "month",
        "Recordset": {"Field": [{"Name": "month"}, {"Name": "amount", "Type": "Float"}]},
        **extra, "ChartSeries": [series]})


def template_text():
    return ('{"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},'
            '"Printer":{"LeftMargin":1,"RightMargin":1,"TopMargin":1,"BottomMargin":1},'
            '"DetailGrid":{"Recordset":{"XmlTableName":"row","Field":['
            '{"Name":"ten","Type":"Integer"},{"Name":"customer"},{"Name":"month"},'
            '{"Name":"amount","Type":"Float"}]},'
            '"Column":[{"Name":"Customer","Width":5},{"Name":"Month","Width":3},'
            '{"Name":"Amount","Width":3}],'
            '"ColumnContent":{"Height":0.45,"ColumnContentCell":['
            '{"Column":"Customer","DataField":"customer"},{"Column":"Month","DataField":"month"},'
            '{"Column":"Amount","DataField":"amount"}]},'
            '"Group":['
            '{"Name":"ByTen","ByFields":"ten","GroupFooter":{"Height":6.2,"Control":['
            + chart_json("Share", "Ten customers by month", "PieChart", 0.1, "SeriesField") + ']}},'
            '{"Name":"ByCustomer","ByFields":"customer","GroupFooter":{"Height":6.2,"Control":['
            + chart_json("Months", "Sales by month", "", 0.1) + ']}}]}}')


def data_text(customers):
    parts = ["<data>"]
    for c in range(customers):
        for m, name in enumerate(MONTHS):
            parts.append(f"<row><ten>{c // 10}</ten><customer>Customer {c:05d}</customer>"
                         f"<month>{name}</month><amount>{amount(c, m)}</amount></row>")
    parts.append("</data>")
    return "\n".join(parts)


def page_count(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def run_batch(program, folder, customers):
    vxf, xml, pdf, stats = (os.path.join(folder, f"charts{customers}.{e}")
                            for e in ("vxf", "xml", "pdf", "time"))
    with open(vxf, "w", encoding="utf-8") as f:
        f.write(template_text())
    with open(xml, "w", encoding="utf-8") as f:
        f.write(data_text(customers))
    command = [GNU_TIME, "-f", "%e %U %S %M", "-o", stats, program, "-gen_full", vxf, xml, pdf,
               "pdf"]
    proc = subprocess.run(command, capture_output=True)
    ok = proc.returncode == 0 and os.path.exists(pdf)
    wall, user, system, peak = (float(v) for v in open(stats).read().split()[-4:])
    charts = customers + (customers + 9) // 10
    size = os.path.getsize(pdf) if ok else 0
    print(f"vxbatchrun customers={customers:>5} charts={charts:>5}  wall={wall:6.3f} s  "
          f"cpu={user + system:6.3f} s  peak_rss={peak / 1024:6.1f} MB  "
          f"pages={page_count(pdf) if ok else 0:>5}  bytes/chart={size / charts:8.0f}  "
          f"{'ok' if ok else 'FAILED'}")
    if not ok:
        sys.stdout.write((proc.stdout + proc.stderr).decode("utf-8", "replace"))
    return ok


def reportlab_anchor(customers):
    from reportlab.graphics import renderPDF
    from reportlab.graphics.charts.barcharts import VerticalBarChart
    from reportlab.graphics.charts.piecharts import Pie
    from reportlab.graphics.shapes import Drawing, String
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.units import cm
    from reportlab.pdfgen import canvas

    def bar_drawing(c):
        d = Drawing(16 * cm, 6 * cm)
        chart = VerticalBarChart()
        chart.x, chart.y, chart.width, chart.height = 30, 25, 16 * cm - 50, 6 * cm - 55
        chart.data = [[amount(c, m) for m in range(12)]]
        chart.categoryAxis.categoryNames = MONTHS
        chart.valueAxis.valueMin = 0
        chart.barLabelFormat = "%d"
        chart.barLabels.nudge = 7
        d.add(chart)
        d.add(String(8 * cm, 6 * cm - 12, "Sales by month", textAnchor="middle"))
        return d

    def pie_drawing(ten):
        d = Drawing(16 * cm, 6 * cm)
        pie = Pie()
        pie.x, pie.y, pie.width, pie.height = 6 * cm, 15, 4 * cm, 4 * cm
        first = ten * 10
        pie.data = [sum(amount(c, m) for c in range(first, min(first + 10, customers)))
                    for m in range(12)]
        pie.labels = MONTHS
        d.add(pie)
        d.add(String(8 * cm, 6 * cm - 12, "Ten customers by month", textAnchor="middle"))
        return d

    start, cpu = time.perf_counter(), time.process_time()
    out = io.BytesIO()
    page = canvas.Canvas(out, pagesize=A4)
    slot = 0
    charts = 0

    def place(drawing):
        nonlocal slot, charts
        if slot == 4:
            page.showPage()
            slot = 0
        renderPDF.draw(drawing, page, 1 * cm, A4[1] - 1 * cm - (slot + 1) * 6.5 * cm)
        slot += 1
        charts += 1

    for c in range(customers):
        place(bar_drawing(c))
        if c % 10 == 9 or c == customers - 1:
            place(pie_drawing(c // 10))
    page.save()
    wall, cpu = time.perf_counter() - start, time.process_time() - cpu
    size = len(out.getvalue())
    print(f"reportlab  customers={customers:>5} charts={charts:>5}  wall={wall:6.3f} s  "
          f"cpu={cpu:6.3f} s  bytes/chart={size / charts:8.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="path of vxbatchrun (libvxsrvlib.so beside it)")
    parser.add_argument("--customers", default="250,500,1000")
    args = parser.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("needs GNU time at " + GNU_TIME)
    print("load average: %.2f %.2f %.2f" % os.getloadavg())
    sizes = [int(v) for v in args.customers.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        for customers in sizes:
            run_batch(os.path.abspath(args.program), folder, customers)
    try:
        reportlab_anchor(max(sizes))
    except ImportError as e:
        print(f"reportlab: not installed ({e})")


if __name__ == "__main__":
    main()
