#!/usr/bin/env python3
"""Hostile templates through vxbatchrun: time and peak memory of each bomb the engine bounds.

Each case writes a template (and its data) into a private module folder (a copy of the program,
its library, the language files and, where the case needs one, a configuration file), runs

    vxbatchrun -gen_full T.vxf DATA OUT pdf

and prints the wall time, the peak resident memory (GNU time), whether the PDF came out (qpdf
--check), the images it holds (pdfimages: the metafile cases draw theirs as one) and whether the
log holds the record that says what was left out. Goal for every case: under 5 s and
300 MB on a Release build, with the part that fits drawn.

The cases:
  html_stray_end_tags   8,000 divs with stray closing tags between them
  html_signed_spans     colspan="+2000000000" and a row span written as character references
  html_wide_cells       19,000 cells of column span 1,000
  html_10mb_text        a 10 MB text in a box that cannot grow (the plain-text fallback)
  html_slow_pictures    20 pictures from a server that never answers (the run's resource budget)
  wmf_rle_bitmaps       a 3 KB metafile of RLE8 bitmap records (tests/fuzz/seeds/wmf)
  wmf_far_coordinates   a metafile whose coordinates lie near the ends of 32 bits
  crosstab_items        a cross table of 16,000 column items over 1,000 rows
  crosstab_weeks        weekly periods over 300 years
  chart_series          a chart with 100,000 explicit series
  chart_largest_values  the largest finite values of either sign in every chart of the sample
  database_endless      an endless recursive SQLite query (the fetch's row budget; needs the
                        SQLite ODBC driver, skipped without it): the rows of the budget
                        (Database.MaxRows, 1,000,000 by default) are laid out, so its time is
                        that of a list report of that many rows

A benchmark, not a test: it asserts nothing. Run it on a Release build:
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-release --target vxbatchrun vxsrvlib
    bench/hostile_bench.py build-release/tests [--only html_wide_cells,chart_series]
"""

import argparse
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import batchrun_bench  # noqa: E402

GOAL_SECONDS = 5.0
GOAL_MB = 300.0


def box_template(text, html=True, grow=False):
    """A report header with one static box of the text."""
    return json.dumps({
        "Version": "7.0.0.0", "Font": {"Name": "DejaVu Sans", "Point": 9},
        "ReportHeader": [{"Name": "H", "Height": 4, "Control": [{
            "Type": "StaticBox", "Name": "T", "Width": 12, "Height": 3.5, "HtmlTags": html,
            "WordWrap": True, "CanGrow": grow, "Text": text}]}]})


def picture_template(path):
    return json.dumps({
        "Version": "7.0.0.0",
        "ReportHeader": [{"Name": "H", "Height": 8, "Control": [
            {"Type": "StaticBox", "Name": "Before", "Width": 4, "Height": 1, "Text": "BEFORE"},
            {"Type": "PictureBox", "Name": "P", "Top": 1, "Width": 12, "Height": 6,
             "ImageFile": path}]}]})


def crosstab_template(periods):
    """Category rows, one Amount column per horizontal item (an Item value, or a week)."""
    across = "Date" if periods else "Item"
    cells = [("Category", "Category", "Category", 3), ("Amount", f"[#{across}#]", "Amount", 1.0)]
    fields = [{"Name": "Category"}, {"Name": "Amount", "Type": "Float"}]
    fields.append({"Name": "Date", "Type": "DateTime"} if periods else {"Name": "Item"})
    cross = {"HCrossFields": across, "VCrossFields": "Category"}
    report = {"Version": "7.0.0.0", "Font": {"Name": "DejaVu Sans", "Point": 7}}
    if periods:
        cross.update({"HCrossPeriodType": "Week", "BeginDateParameter": "B",
                      "EndDateParameter": "E"})
        report["Parameter"] = [{"Name": "B", "DataType": "DateTime", "Value": "2024-01-01"},
                               {"Name": "E", "DataType": "DateTime", "Value": "2324-01-01"}]
    report["DetailGrid"] = {
        "IsCrossTab": True, "Recordset": {"Field": fields},
        "Column": [{"Name": c[0], "Width": c[3]} for c in cells],
        "ColumnContent": {"ColumnContentCell": [{"Column": c[0], "DataField": c[2]}
                                                for c in cells]},
        "ColumnTitle": {"ColumnTitleCell": [{"GroupTitle": False, "Column": c[0], "Text": c[1]}
                                            for c in cells]},
        "CrossTab": cross}
    return json.dumps(report)


def series_template(count):
    series = [{"ChartType": "BarChart", "LabelText": f"S{i}"} for i in range(count)]
    return json.dumps({
        "Version": "7.0.0.0", "Font": {"Name": "DejaVu Sans", "Point": 9},
        "ReportHeader": [{"Name": "H", "Height": 8, "Control": [{
            "Type": "Chart", "Name": "C", "Width": 12, "Height": 7, "Title": "MANY",
            "GroupCount": 3, "ChartSeries": series}]}]})


def largest_values_data():
    with open(os.path.join(ROOT, "tests/fixtures/batch/charts.xml"), encoding="utf-8") as f:
        data = f.read()
    k = 0
    for tag in ("amount", "x", "y", "z"):
        at = data.find(f"<{tag}>")
        while at != -1:
            end = data.find(f"</{tag}>", at)
            value = ("-" if k % 3 == 1 else "") + "1.7976931348623157e308"
            data = data[:at + len(tag) + 2] + value + data[end:]
            k += 1
            at = data.find(f"<{tag}>", at + 1)
    return data


def database_template(db):
    query = ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
             "SELECT 'row ' || i AS A FROM n")
    return json.dumps({
        "Version": "7.0.0.0", "Font": {"Name": "DejaVu Sans", "Point": 9},
        "DetailGrid": {
            "Recordset": {"ConnectionString": f"DRIVER=SQLite3;Database={db}",
                          "QuerySQL": query, "Field": [{"Name": "A"}]},
            "Column": [{"Name": "A", "Width": 6}],
            "ColumnContent": {"Height": 0.5,
                              "ColumnContentCell": [{"Column": "A", "DataField": "A"}]}}})


class SilentServer:
    """A web server that takes every connection and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.running = True
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.running = False
        self.sock.close()
        for conn in self.held:
            conn.close()


def module_copy(build, folder, config):
    shutil.copy(os.path.join(build, "vxbatchrun"), folder)
    shutil.copy(os.path.join(build, "libvxsrvlib.so"), os.path.join(folder, "libvxsrvlib.so.7"))
    shutil.copytree(os.path.join(build, "lang"), os.path.join(folder, "lang"))
    script = os.path.join(build, "libvxjsc.so")
    if os.path.exists(script):
        shutil.copy(script, folder)
    if config:
        with open(os.path.join(folder, "vxsvr-config.json"), "w") as f:
            json.dump(config, f)


def log_records(folder):
    try:
        with open(os.path.join(folder, "log", "vxsrv.log"), encoding="utf-8") as f:
            return [r.get("data", "") for r in json.loads(f.read() or "[]")]
    except (OSError, ValueError):
        return []


def repeat(piece, n):
    return piece * n


def cases(silent_port):
    """(name, files, data file name or "", configuration, record to find); a file is its text,
    ("copy", path) or a function of the case's folder that gives the text."""
    seeds = os.path.join(ROOT, "tests/fuzz/seeds/wmf")
    out = [
        ("html_stray_end_tags",
         {"t.vxf": box_template("FIRSTWORD " + repeat("<div></x></i>", 8000) + "deep")}, "",
         None, "HTML text"),
        ("html_signed_spans",
         {"t.vxf": box_template("<table><tr><td colspan='+2000000000' "
                                "rowspan=' &#43;&#50;'>CELLTEXT</td></tr></table>")}, "",
         None, ""),
        ("html_wide_cells",
         {"t.vxf": box_template("<table><tr><td>FIRSTCELL" +
                                repeat("<td colspan=1000>c", 19000))}, "", None, "HTML text"),
        ("html_10mb_text",
         {"t.vxf": box_template("STARTWORD " + repeat("lorem ipsum dolor sit amet ",
                                                      (10 << 20) // 27) + " LASTWORD")}, "",
         None, "laid out as plain text"),
        ("html_slow_pictures",
         {"t.vxf": box_template("".join(
             f"<img src='http://127.0.0.1:{silent_port}/slow.png?{i}' width=8 height=8>"
             for i in range(20)) + "<p>AFTERPICTURES</p>")}, "",
         {"HTML": {"ExternalResources": True}}, "HTML.ResourceTimeBudgetSeconds"),
        ("wmf_rle_bitmaps", {"t.vxf": lambda d: picture_template(os.path.join(d, "rle.wmf")),
                             "rle.wmf": ("copy", os.path.join(seeds, "rle_bitmaps"))}, "",
         None, "Picture.MaxWmfBitmapPixels"),
        ("wmf_far_coordinates", {"t.vxf": lambda d: picture_template(os.path.join(d, "far.wmf")),
                                 "far.wmf": ("copy", os.path.join(seeds, "far_coordinates"))},
         "", None, ""),
        ("crosstab_items",
         {"t.vxf": crosstab_template(False),
          "d.xml": "<xml>" + "".join(
              f"<row><Category>C{i % 1000:04d}</Category><Item>I{i:05d}</Item>"
              f"<Amount>{i % 97}</Amount></row>" for i in range(16000)) + "</xml>"},
         "d.xml", None, "CrossTab.MaxItems"),
        ("crosstab_weeks",
         {"t.vxf": crosstab_template(True),
          "d.xml": "<xml><row><Category>N</Category><Amount>1</Amount>"
                   "<Date>2024-01-10</Date></row><row><Category>N</Category><Amount>5</Amount>"
                   "<Date>2100-01-10</Date></row></xml>"},
         "d.xml", None, "CrossTab.MaxItems"),
        ("chart_series", {"t.vxf": series_template(100000)}, "", None,
         "series past the 1000"),
        ("chart_largest_values",
         {"t.vxf": ("copy", os.path.join(ROOT, "tests/fixtures/batch/charts.vxf")),
          "d.xml": largest_values_data()}, "d.xml", None, ""),
    ]
    odbc = subprocess.run(["odbcinst", "-q", "-d", "-n", "SQLite3"], capture_output=True)
    if odbc.returncode == 0:
        out.append(("database_endless",
                    {"t.vxf": lambda folder: database_template(os.path.join(folder, "db.sqlite"))},
                    "", None, "Database.MaxRows"))
    return out


def run_case(build, case):
    name, files, data, config, record = case
    with tempfile.TemporaryDirectory(prefix="vxhostile_") as folder:
        module_copy(build, folder, config)
        for file, content in files.items():
            path = os.path.join(folder, file)
            if isinstance(content, tuple):
                shutil.copy(content[1], path)
                continue
            if callable(content):
                content = content(folder)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        sqlite3.connect(os.path.join(folder, "db.sqlite")).close()
        pdf = os.path.join(folder, "out.pdf")
        wall, peak, note, ok, output = batchrun_bench.timed_run(
            [os.path.join(folder, "vxbatchrun"), "-gen_full", os.path.join(folder, "t.vxf"),
             os.path.join(folder, data) if data else "", pdf, "pdf"], folder)
        ok = ok and os.path.exists(pdf) and os.path.getsize(pdf) > 0
        checked = ok and subprocess.run(["qpdf", "--check", pdf],
                                        capture_output=True).returncode == 0
        images = 0
        if checked:
            listed = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True)
            images = max(len(listed.stdout.splitlines()) - 2, 0)
        said = not record or any(record in r for r in log_records(folder))
        goal = "within goal" if wall < GOAL_SECONDS and peak < GOAL_MB else "OVER GOAL"
        print(f"{name:<22} wall={wall:6.2f} s  peak_rss={peak:7.1f} MB{note}  "
              f"pdf={'ok' if checked else 'FAILED'}  images={images}  "
              f"record={'yes' if said else 'MISSING'}  "
              f"{goal}")
        if not ok:
            sys.stdout.write(output.decode("utf-8", "replace")[-2000:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="folder of vxbatchrun and libvxsrvlib.so (build/tests)")
    parser.add_argument("--only", default="", help="comma-separated case names")
    args = parser.parse_args()
    os.environ.setdefault("LC_ALL", "C.UTF-8")
    os.environ["NO_PROXY"] = "*"
    silent = SilentServer()
    only = set(filter(None, args.only.split(",")))
    try:
        for case in cases(silent.port):
            if not only or case[0] in only:
                run_case(os.path.abspath(args.build), case)
    finally:
        silent.close()


if __name__ == "__main__":
    main()
