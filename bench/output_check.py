#!/usr/bin/env python3
"""The export outputs of a build, compared with those of another build: a change meant to make
the engine faster must leave every byte of what it writes as it was.

    bench/output_check.py TREE --save SUMS.json     the masked outputs' digests of TREE's vxbatchrun
    bench/output_check.py TREE --check SUMS.json    the same exports again, compared with SUMS.json

The exports, all through TREE's vxbatchrun (-gen_full): W1 (../shared/anchors/: w1.vxf with the
data of gen_data.py) at 10,000 rows to PDF (fonts embedded, not embedded, uncompressed), RTF,
text and CSV, and at 100,000 rows to PDF and RTF; the sample report (samples/orders.vxf with
samples/orders.xml) to PDF, RTF, text and CSV; the HTML-field reports of the batch tests
(tests/fixtures/batch/html_report.py) to PDF. Masked before the digest: a PDF's creation and
modification dates and its /ID, an RTF's creation time. --keep DIR keeps the outputs (to compare
a failing one by hand). Exit status 0 when every output was written (and, with --check, every
digest is the saved one); 1 otherwise, with the outputs that differ named.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
MASKS = {
    "pdf": re.compile(rb"/(CreationDate|ModDate) *\([^)]*\)|/ID *\[[^\]]*\]"),
    "rtf": re.compile(rb"\{\\creatim[^}]*\}"),
}


def exports(anchors):
    w1 = os.path.join(anchors, "w1.vxf")
    orders = (os.path.join(SOURCE, "samples", "orders.vxf"),
              os.path.join(SOURCE, "samples", "orders.xml"))
    out = []
    for kind in ["pdf", "pdf-s", "pdf-c", "rtf", "txt", "csv"]:
        out.append((f"w1-10000.{kind}", w1, "w1-10000.xml", kind))
    for kind in ["pdf", "rtf"]:
        out.append((f"w1-100000.{kind}", w1, "w1-100000.xml", kind))
    for kind in ["pdf", "rtf", "txt", "csv"]:
        out.append((f"orders.{kind}", orders[0], orders[1], kind))
    # The HTML-field reports of the batch tests (written into the work folder first).
    for name in ["h", "l"]:
        out.append((f"html-{name}.pdf", f"{name}.vxf", f"{name}.xml", "pdf"))
    return out


def digest(path, kind):
    with open(path, "rb") as f:
        data = f.read()
    mask = MASKS.get(kind.split("-")[0])
    if mask:
        data = mask.sub(b"", data)
    return hashlib.sha256(data).hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("tree", help="a build tree with tests/vxbatchrun (or the VEXIL_SERVER_DIR)")
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--save", metavar="SUMS")
    group.add_argument("--check", metavar="SUMS")
    ap.add_argument("--anchors", default=os.path.join(SOURCE, "..", "shared", "anchors"))
    ap.add_argument("--keep", metavar="DIR", help="keep the outputs in DIR")
    args = ap.parse_args()

    exe = os.path.join(os.path.abspath(args.tree), "tests", "vxbatchrun")
    if not os.access(exe, os.X_OK):
        sys.exit(f"no vxbatchrun at {exe}")
    anchors = os.path.abspath(args.anchors)
    work = args.keep or tempfile.mkdtemp(prefix="output-check-")
    os.makedirs(work, exist_ok=True)
    try:
        subprocess.run([sys.executable, os.path.join(anchors, "gen_data.py"), "--out", work,
                        "10000", "100000"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # Their web pictures name a port nobody listens on: they show as not fetched.
        subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "fixtures", "batch",
                                                     "html_report.py"), work, "9"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sums = {}
        failed = []
        for name, template, data, kind in exports(anchors):
            out = os.path.join(work, name)
            data_path = data if os.path.isabs(data) else os.path.join(work, data)
            if not os.path.isabs(template):
                template = os.path.join(work, template)
            done = subprocess.run([exe, "-gen_full", template, data_path, out, kind],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode != 0 or not os.path.exists(out):
                failed.append(f"{name}: vxbatchrun exited with {done.returncode}")
                continue
            sums[name] = digest(out, kind)
        if args.save:
            with open(args.save, "w", encoding="utf-8") as f:
                json.dump(sums, f, indent=1, sort_keys=True)
            print(f"{len(sums)} outputs saved to {args.save}")
        else:
            with open(args.check, encoding="utf-8") as f:
                saved = json.load(f)
            for name in sorted(saved):
                if name not in sums:
                    continue
                if sums[name] != saved[name]:
                    failed.append(f"{name}: differs")
            for name in sorted(set(saved) ^ set(sums)):
                if name in sums:
                    failed.append(f"{name}: not in {args.check}")
            same = len(sums) - sum(1 for f in failed if f.endswith("differs"))
            print(f"{same} of {len(saved)} outputs as saved")
        for line in failed:
            print(line)
        sys.exit(1 if failed else 0)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
