#!/usr/bin/env python3
"""Benchmark of the Java binding against the C API it forwards to.

1. Getters: nanoseconds per call of an int (Report.getCodePage), a text (Report.getTitle) and an
   enumeration (Report.getUnit) getter from Java, beside the same C functions called from C.
   Goals: at most 50, 150 and 100 ns more than C.
2. A listener call: reading a field's display text fires FieldGetDisplayText; the time with a Java
   listener attached less the time without it. Goal: under 1 microsecond.
3. The 10,000-row list report of bench/batchrun_bench.py: vxbatchrun -gen_full against the same
   steps from Java (load the template, load the data file, export to a binary object with an
   ExportBegin listener, write the file), timed inside a fresh JVM from before the first report is made, so that both
   include the module's start-up; the JVM plain and with tcmalloc preloaded (vxbatchrun links
   it). Medians of several runs. Goal: Java within 5% of vxbatchrun.
4. Resident size of a JVM over 10,000 create/load/export/close cycles of the sample report,
   printed along the way (it should level off).
5. Resident size over 10,000 cycles of every object the utility object makes (big number,
   binary object, date-time, picture, recordset, text format), each used and freed on one
   report; one cycle in a thousand leaves its objects to the report's release (it should stay
   flat).
6. Custom drawing: a 1,000-row list whose every row's box is drawn with twenty graphics calls
   (rectangles, moves, lines, ellipses) by a Java ControlCustomDraw listener, against the same
   drawing by a C function attached with VXAttachEventControlCustomDraw2 (best export of several
   after a warm-up). Goal: Java within 10% of C. Then nanoseconds per graphics call (MoveTo on
   the report's graphics object outside a drawing, where it does nothing) from Java beside C.
   Goal: at most 50 ns more than C.

A benchmark, not a test: it asserts nothing. Run it on a Release build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXIL_BENCH=ON -DVEXIL_TESTS=OFF
    cmake --build build-rel --target vxbatchrun vxsrvjni
    bench/jni_bench.py build-rel/tests [--runs 5] [--cycles 10000] [--skip getters,list,cycles,created,graphics]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import batchrun_bench  # noqa: E402

C_BASELINE = r"""
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <time.h>
#include "vexil/vxsrvlib.h"

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}
static volatile long sink;
#define BEST(NAME, EXPR)                                                        \
    do {                                                                        \
        double best = 1e30;                                                     \
        for (int round = 0; round < 8; ++round) {                               \
            double start = Now();                                               \
            for (int i = 0; i < N; ++i) sink += (long)(EXPR);                   \
            double per = (Now() - start) / N;                                   \
            if (round > 0 && per < best) best = per;                            \
        }                                                                       \
        printf(NAME " %.1f\n", best);                                           \
    } while (0)

int main(void) {
    enum { N = 2000000 };
    VXReportHandle r = VXReportCreate();
    VXReportSetTitle(r, u"A report title of some length");
    BEST("int_getter_ns", VXReportGetCodePage(r));
    BEST("text_getter_ns", VXReportGetTitle(r)[0]);
    BEST("enum_getter_ns", VXReportGetUnit(r));
    VXReportRelease(r);
    return 0;
}
"""

C_GRAPHICS = r"""
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include "vexil/vxsrvlib.h"

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}
static long g_draws;

/* The same twenty calls as JniBench.drawRow. */
static void DrawRow(VXReportHandle report, VXControlHandle control, VXGraphicsHandle g) {
    (void)report;
    (void)control;
    ++g_draws;
    for (int i = 0; i < 5; ++i) {
        double x = 10 + 50 * i;
        VXGraphicsRectangle(g, x, 2, 40, 16, i & 1);
        VXGraphicsMoveTo(g, x, 1);
        VXGraphicsLineTo(g, x + 30, 18);
        VXGraphicsEllipse(g, x + 5, 4, 12, 12, 0);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int rows = atoi(argv[2]);
    VXChar path[4096];
    int k = 0;
    for (; argv[1][k] && k < 4095; ++k) path[k] = (VXChar)(unsigned char)argv[1][k];
    path[k] = 0;
    VXReportHandle r = VXReportCreate();
    if (!VXReportLoadFromFile(r, path)) return 1;
    VXAttachEventControlCustomDraw2(r, DrawRow);
    VXRecordsetHandle rs = VXDetailGridGetRecordset(VXReportGetDetailGrid(r));
    VXFieldHandle n = VXRecordsetFieldByName(rs, u"n");
    double best = 1e30;
    long bytes = 0;
    for (int run = 0; run < 6; ++run) {
        VXReportPrepareLoadData(r);
        for (int i = 0; i < rows; ++i) {
            VXRecordsetAppend(rs);
            VXFieldSetAsInteger(n, i);
            VXRecordsetPost(rs);
        }
        g_draws = 0;
        double start = Now();
        VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(r, 5);
        double seconds = (Now() - start) / 1e9;
        bytes = pdf ? VXBinaryObjectGetDataSize(pdf) : 0;
        if (g_draws < rows) return 1;
        if (run > 0 && seconds < best) best = seconds;
    }
    printf("customdraw_s %.4f\n", best);
    printf("customdraw_pdf_bytes %ld\n", bytes);
    VXGraphicsHandle g = VXReportGetGraphics(r);
    enum { N = 2000000 };
    double call = 1e30;
    for (int round = 0; round < 8; ++round) {
        double start = Now();
        for (int i = 0; i < N; ++i) VXGraphicsMoveTo(g, i & 255, 3);
        double per = (Now() - start) / N;
        if (round > 0 && per < call) call = per;
    }
    printf("graphics_call_ns %.1f\n", call);
    VXReportRelease(r);
    return 0;
}
"""

# A list whose second column is a free cell holding one custom-drawn shape box a row.
DRAWN_LIST = """{
 "Version": "7.0.0.0",
 "Font": {"Name": "DejaVu Sans", "Point": 9},
 "DetailGrid": {
  "Recordset": {"Field": [{"Name": "n", "Type": "Integer"}]},
  "Column": [{"Name": "N", "Width": 3}, {"Name": "Drawn", "Width": 8}],
  "ColumnContent": {
   "Height": 0.6,
   "ColumnContentCell": [
    {"Column": "N", "DataField": "n"},
    {"Column": "Drawn", "FreeCell": true, "Control": [{
      "Type": "ShapeBox", "Name": "Box", "Width": 8, "Height": 0.6, "CustomDraw": true}]}
   ]
  }
 }
}
"""
GRAPHICS_ROWS = 1000

TCMALLOC = "/usr/lib/x86_64-linux-gnu/libtcmalloc_minimal.so.4"
GOALS = {"int_getter_ns": 50, "text_getter_ns": 150, "enum_getter_ns": 100}


def values(output):
    out = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return out


def run(command, env=None):
    proc = subprocess.run(command, capture_output=True, text=True, env=env)
    if proc.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{proc.stdout}{proc.stderr}")
    return proc.stdout


def c_program(source, name, folder, work):
    """Compiles a C program against the library of `folder`; gives the program's path."""
    c_src = os.path.join(work, name + ".c")
    with open(c_src, "w") as f:
        f.write(source)
    c_bin = os.path.join(work, name)
    run(["cc", "-O2", "-std=c11", "-I", os.path.join(ROOT, "include"), c_src, "-o", c_bin,
         "-L", folder, "-lvxsrvlib", f"-Wl,-rpath,{folder}"])
    return c_bin


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the folder of libvxsrvlib.so, libvxsrvjni.so, "
                                       "vexil-jni.jar and vxbatchrun")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cycles", type=int, default=10000)
    parser.add_argument("--skip", default="")
    args = parser.parse_args()
    skip = set(args.skip.split(","))
    folder = os.path.abspath(args.folder)
    jar = os.path.join(folder, "vexil-jni.jar")
    work = tempfile.mkdtemp(prefix="jni_bench_")
    run(["javac", "-cp", jar, "-d", work, os.path.join(HERE, "JniBench.java"),
         os.path.join(ROOT, "tests", "jni", "java", "vexil", "jnitest", "CreatedCycles.java")])
    # The JDK's signal chaining library, as every Java program using the binding should preload.
    java_home = os.path.dirname(os.path.dirname(os.path.realpath(
        subprocess.run(["which", "java"], capture_output=True, text=True).stdout.strip())))
    env = dict(os.environ, LD_PRELOAD=os.path.join(java_home, "lib", "libjsig.so"))
    java = ["java", f"-Djava.library.path={folder}", "-cp", f"{jar}:{work}", "JniBench"]

    if "getters" not in skip:
        c = values(run([c_program(C_BASELINE, "baseline", folder, work)]))
        j = values(run(java + ["getters"], env))
        for name, goal in GOALS.items():
            extra = j[name] - c[name]
            print(f"{name:<16} C {c[name]:7.1f} ns  Java {j[name]:7.1f} ns  "
                  f"extra {extra:6.1f} ns (goal +{goal})  {'ok' if extra <= goal else 'OVER'}")
        call = j["listener_call_ns"]
        print(f"listener call    {call:7.1f} ns (display text {j['display_text_ns']:.1f} ns "
              f"without, {j['display_text_with_listener_ns']:.1f} ns with; goal < 1000)  "
              f"{'ok' if call < 1000 else 'OVER'}")

    vxf = os.path.join(work, "list.vxf")
    xml = os.path.join(work, "list.xml")
    with open(vxf, "w", encoding="utf-8") as f:
        f.write(batchrun_bench.template_text(os.path.join(ROOT, "samples", "orders.vxf")))
    with open(xml, "w", encoding="utf-8") as f:
        f.write(batchrun_bench.data_text(10000))

    if "list" not in skip:
        # vxbatchrun allocates through tcmalloc (an export frees on one thread what another
        # allocated); a JVM gets it by preloading, measured beside the plain JVM.
        variants = {"Java": env}
        if os.path.exists(TCMALLOC):
            variants["Java+tcmalloc"] = dict(env, LD_PRELOAD=f"{TCMALLOC} {env['LD_PRELOAD']}")
        batch, jvm = [], {name: [] for name in variants}
        for _ in range(args.runs):
            wall, _, _, ok, out = batchrun_bench.timed_run(
                [os.path.join(folder, "vxbatchrun"), "-gen_full", vxf, xml,
                 os.path.join(work, "c.pdf"), "pdf"], work)
            if not ok:
                sys.exit(out.decode("utf-8", "replace"))
            batch.append(wall)
            for name, variant_env in variants.items():
                jvm[name].append(values(run(java + ["list", vxf, xml,
                                                    os.path.join(work, "j.pdf")],
                                            variant_env))["list_s"])
        b = statistics.median(batch)
        print(f"list 10000 rows  vxbatchrun {b:.3f} s (pages "
              f"{batchrun_bench.page_count(os.path.join(work, 'c.pdf'))}, Java's "
              f"{batchrun_bench.page_count(os.path.join(work, 'j.pdf'))})")
        for name, times in jvm.items():
            j = statistics.median(times)
            print(f"  {name:<14} {j:.3f} s  ({(j / b - 1) * 100:+.1f}%, goal within 5%)")

    if "cycles" not in skip:
        out = run(java + ["cycles", os.path.join(ROOT, "samples", "orders.vxf"),
                          os.path.join(ROOT, "samples", "orders.xml"), str(args.cycles)], env)
        rss = values(out)
        print("resident size over create/export/close cycles: " +
              ", ".join(f"{k.rsplit('_', 1)[1]}: {v / 1024:.0f} MB" for k, v in rss.items()))

    if "graphics" not in skip:
        drawn = os.path.join(work, "drawn.vxf")
        with open(drawn, "w", encoding="utf-8") as f:
            f.write(DRAWN_LIST)
        c = values(run([c_program(C_GRAPHICS, "graphics", folder, work), drawn,
                        str(GRAPHICS_ROWS)]))
        j = values(run(java + ["customdraw", drawn, str(GRAPHICS_ROWS)], env))
        ratio = j["customdraw_s"] / c["customdraw_s"] - 1
        print(f"custom draw {GRAPHICS_ROWS} rows x 20 calls  C {c['customdraw_s']:.3f} s  "
              f"Java {j['customdraw_s']:.3f} s  ({ratio * 100:+.1f}%, goal within 10%)  "
              f"{'ok' if ratio <= 0.10 else 'OVER'}  (PDF {c['customdraw_pdf_bytes']:.0f} / "
              f"{j['customdraw_pdf_bytes']:.0f} bytes)")
        extra = j["graphics_call_ns"] - c["graphics_call_ns"]
        print(f"graphics call    C {c['graphics_call_ns']:7.1f} ns  Java "
              f"{j['graphics_call_ns']:7.1f} ns  extra {extra:6.1f} ns (goal +50)  "
              f"{'ok' if extra <= 50 else 'OVER'}")

    if "created" not in skip:
        rss = values(run(java + ["created", str(args.cycles)], env))
        print("resident size over utility create/use/free cycles on one report: " +
              ", ".join(f"{k.rsplit('_', 1)[1]}: {v / 1024:.0f} MB" for k, v in rss.items()))


if __name__ == "__main__":
    main()
