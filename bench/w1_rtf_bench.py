#!/usr/bin/env python3
"""W1's RTF export against its PDF export through vxbatchrun, in the same run.

    bench/w1_rtf_bench.py TREE [--other TREE2] [--rows 100000] [--runs 9] [--cores 4-7]

TREE (and TREE2, another build to compare with, such as the one before a change) is a Release
tree with tests/vxbatchrun (`make release`). W1 is the report of ../shared/anchors/ (w1.vxf, with
the data of gen_data.py). Each round exports RTF and PDF with every tree, in a new order each
round, pinned with taskset when --cores is given. Printed per tree and kind: the lowest and the
median wall time, the median CPU time (user + system) and the median peak resident size; then the
RTF time over the PDF time of the same tree, per round (median, lowest and highest) and of the
best runs. Goal at 100,000 rows: RTF within 2 times the PDF, peak under 200 MB. The peak is GNU
time's figure for vxbatchrun alone. Exit status 1 when an export writes no file.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
KINDS = ("rtf", "pdf")


def run_once(exe, vxf, xml, out, kind, cores):
    cmd = ["/usr/bin/time", "-f", "%e %U %S %M"]
    if cores:
        cmd += ["taskset", "-c", cores]
    cmd += [exe, "-gen_full", vxf, xml, out, kind]
    if os.path.exists(out):
        os.unlink(out)
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0 or not os.path.exists(out):
        sys.exit(f"{exe} wrote no {kind} file:\n{done.stderr[-2000:]}")
    wall, user, system, peak = done.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(peak) / 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("tree")
    ap.add_argument("--other", help="a second tree, measured in the same rounds")
    ap.add_argument("--rows", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--cores", help="taskset's core list, such as 4-7")
    ap.add_argument("--anchors", default=os.path.join(SOURCE, "..", "shared", "anchors"))
    args = ap.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("GNU time (/usr/bin/time) is needed for the peak memory")

    trees = [args.tree] + ([args.other] if args.other else [])
    exes = []
    for tree in trees:
        exe = os.path.join(os.path.abspath(tree), "tests", "vxbatchrun")
        if not os.access(exe, os.X_OK):
            sys.exit(f"no vxbatchrun at {exe}")
        exes.append(exe)
    anchors = os.path.abspath(args.anchors)
    vxf = os.path.join(anchors, "w1.vxf")
    with tempfile.TemporaryDirectory(prefix="w1-rtf-") as work:
        subprocess.run([sys.executable, os.path.join(anchors, "gen_data.py"), "--out", work,
                        str(args.rows)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        xml = os.path.join(work, f"w1-{args.rows}.xml")
        jobs = [(t, k) for t in range(len(exes)) for k in KINDS]
        results = {job: [] for job in jobs}
        rng = random.Random(args.rows)
        for _ in range(args.runs):
            order = jobs[:]
            rng.shuffle(order)
            for t, kind in order:
                out = os.path.join(work, f"out{t}.{kind}")
                results[(t, kind)].append(run_once(exes[t], vxf, xml, out, kind, args.cores))

    print(f"W1 {args.rows} rows, {args.runs} rounds" +
          (f", cores {args.cores}" if args.cores else ", all cores"))
    for t, tree in enumerate(trees):
        for kind in KINDS:
            runs = results[(t, kind)]
            walls = [r[0] for r in runs]
            print(f"  {tree} {kind}: wall {min(walls):.2f} s best, "
                  f"{statistics.median(walls):.2f} s median; "
                  f"CPU {statistics.median(r[1] for r in runs):.2f} s; "
                  f"peak {statistics.median(r[2] for r in runs):.0f} MB")
        rtf, pdf = results[(t, "rtf")], results[(t, "pdf")]
        ratios = [a[0] / b[0] for a, b in zip(rtf, pdf)]
        best = min(r[0] for r in rtf) / min(r[0] for r in pdf)
        print(f"  {tree} RTF / PDF: {statistics.median(ratios):.2f} median per round "
              f"({min(ratios):.2f}-{max(ratios):.2f}), {best:.2f} of the best runs (goal 2)")


if __name__ == "__main__":
    main()
