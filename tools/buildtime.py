#!/usr/bin/env python3
"""Prints where a build's time went, from the `.ninja_log` of one or more build folders.

    tools/buildtime.py [--top N] BUILD [BUILD ...]

For each folder: the number of steps and their summed time by kind (compile, precompiled header,
link, other), the N slowest compile units (a unity batch is named by the files it holds), and the
time per source folder (`engine/model`, `tests/pages`, ...). The times are those ninja records per
step: the wall time from start to end of each command. Steps run in parallel, so the sum is close
to the CPU time the build took when the machine had a free core for each step (a build run with
`-j` at most the number of cores), and larger on a busy machine. The log keeps the latest run of
each output; a build restarted half-way still counts each output once, and outputs that the
build no longer has (files moved to other batches, removed targets) are left out.
"""

import argparse
import os
import re
import sys

KINDS = ("compile", "pch", "link", "other")


def current_outputs(build):
    """The outputs of BUILD/build.ninja's steps, or None when it cannot be read."""
    try:
        with open(os.path.join(build, "build.ninja"), encoding="utf-8", errors="replace") as f:
            outputs = set()
            for line in f:
                if line.startswith("build "):
                    head = line[6:].split(":", 1)[0].replace("$ ", "\0")
                    outputs.update(o.replace("\0", " ") for o in head.split() if o != "|")
            return outputs
    except OSError:
        return None


def read_log(build):
    """Returns [(seconds, output)] for the latest run of each command in BUILD/.ninja_log whose
    output the build still has."""
    current = current_outputs(build)
    path = os.path.join(build, ".ninja_log")
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline()
        if not header.startswith("# ninja log v"):
            raise SystemExit(f"{path}: not a ninja log")
        latest = {}
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, _mtime, output, cmdhash = fields[:5]
            if current is not None and output not in current:
                continue
            latest[output] = (int(start), int(end), cmdhash)
    # A command with several outputs is logged once per output with the same times and hash.
    steps = {}
    for output, (start, end, cmdhash) in latest.items():
        steps.setdefault((start, end, cmdhash), output)
    return [((end - start) / 1000.0, output) for (start, end, _), output in steps.items()]


def source_root(build):
    """The source folder a CMake build folder was configured from, or None."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


def unity_sources(build, output, root):
    """The source files a unity batch includes, relative to the source folder."""
    text_path = os.path.join(build, output[:-2])  # x.cxx.o -> x.cxx
    try:
        with open(text_path, encoding="utf-8") as f:
            names = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
    except OSError:
        return []
    return [os.path.relpath(n, root) if root and os.path.isabs(n) else n for n in names]


def classify(build, root, output):
    """Returns (kind, name, folder) of one step's output."""
    m = re.match(r"^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/(.+)$", output)
    if m:
        subdir, target, rel = m.group(1) or "", m.group(2), m.group(3)
        if rel.endswith(".gch") or "cmake_pch" in rel:
            return "pch", f"{target}: precompiled header", subdir or "."
        if rel.endswith(".o"):
            if rel.startswith("Unity/"):
                sources = unity_sources(build, output, root)
                if sources:
                    folder = os.path.commonpath([os.path.dirname(s) for s in sources]) or "."
                    names = ", ".join(os.path.basename(s) for s in sources)
                    return "compile", f"{target} {os.path.basename(rel[:-2])} [{names}]", folder
                return "compile", f"{target} {rel[:-2]}", subdir or "."
            rel = rel[:-2]
            # CMake names the objects of files outside the target's folder with "__" for "..".
            parts = [".." if p == "__" else p for p in rel.split("/")]
            src = os.path.normpath(os.path.join(subdir, *parts))
            if src.startswith("..") and root:
                src = os.path.relpath(os.path.join(root, subdir, *parts), root)
            return "compile", src, os.path.dirname(src) or "."
        return "other", output, subdir or "."
    if os.path.isabs(output) or "." in os.path.basename(output) and not re.search(
            r"\.(a|so)(\.[0-9]+)*$", output):
        return "other", output, "(other)"
    return "link", output, os.path.dirname(output) or "."


def report(build, top, out):
    root = source_root(build)
    steps = read_log(build)
    totals = dict.fromkeys(KINDS, 0.0)
    folders = {}
    units = []
    for seconds, output in steps:
        kind, name, folder = classify(build, root, output)
        totals[kind] += seconds
        row = folders.setdefault(folder, dict.fromkeys(KINDS, 0.0) | {"steps": 0})
        row[kind] += seconds
        row["steps"] += 1
        if kind in ("compile", "pch"):
            units.append((seconds, name))
    total = sum(totals.values())
    print(f"== {build}: {len(steps)} steps, {total:.0f} s summed "
          f"(compile {totals['compile']:.0f} s, precompiled headers {totals['pch']:.0f} s, "
          f"link {totals['link']:.0f} s, other {totals['other']:.0f} s)", file=out)
    units.sort(reverse=True)
    print(f"-- the {min(top, len(units))} slowest compile units", file=out)
    for seconds, name in units[:top]:
        print(f"{seconds:8.1f} s  {name}", file=out)
    print("-- per folder          steps   compile       pch      link     total", file=out)
    for folder, row in sorted(folders.items(), key=lambda kv: -sum(kv[1][k] for k in KINDS)):
        print(f"   {folder:<20} {row['steps']:5d} {row['compile']:9.1f} {row['pch']:9.1f} "
              f"{row['link']:9.1f} {sum(row[k] for k in KINDS):9.1f}", file=out)
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--top", type=int, default=15, help="how many slowest units (15)")
    parser.add_argument("builds", nargs="+", metavar="BUILD", help="a build folder")
    args = parser.parse_args()
    grand = 0.0
    shown = 0
    for build in args.builds:
        if not os.path.exists(os.path.join(build, ".ninja_log")):
            print(f"== {build}: no .ninja_log (not built with Ninja yet)")
            continue
        grand += report(build, args.top, sys.stdout)
        shown += 1
    if shown > 1:
        print(f"== all builds: {grand:.0f} s summed over the steps "
              f"({grand / 60:.1f} min; on 2 cores about {grand / 120:.1f} min)")


if __name__ == "__main__":
    main()
