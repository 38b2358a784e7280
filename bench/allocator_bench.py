#!/usr/bin/env python3
"""The W1 export through vxbatchrun's allocator variants and through a plain embedding program.

Configurations, each exporting W1 (../shared/anchors/w1.vxf with the data of gen_data.py) to PDF:
    tcmalloc        vxbatchrun-tcmalloc: tcmalloc, vxbatchrun's default
    system          vxbatchrun-system: glibc's malloc
    embed           bench/embed_w1.c built against the installed library (pkg-config), glibc's
                    malloc, nothing preloaded
The vxbatchrun variants are the programs of apps/batchrun's VEXIL_BATCH_ALLOCATOR choices (built
by name, whatever the tree's own vxbatchrun is); a variant whose target the tree does not have is
left out. The script builds them in the given Release tree, installs that tree into a temporary
folder, builds embed_w1 and the allocation counter (bench/alloccount.c) there and writes the
data; after the timed runs it checks that every configuration wrote the same PDF (creation date
and /ID masked).

Then it runs the configurations interleaved (a new random order each round, both sizes in every
round) and prints for each size and configuration the median wall time and CPU time (user +
system, every thread; the spread is the lowest and highest run), the median peak resident size,
and each configuration's medians against embed's. Last, embed_w1 run once with the counter
preloaded gives the heap allocations of the data load and of the export per detail row.

The peak is the child's own (wait4). The kernel counts the resident size the script has when
it starts a child into the child's peak, so the script reads no output before the timed runs
are over: its own (some 15 MB) then stays below every program's.

A benchmark, not a test: it asserts nothing but the equal output. On a shared machine pin the
runs to cores of their own and repeat:
    make configure-release
    bench/allocator_bench.py build-release [--runs 15] [--rows 10000,100000] [--cores 8-11]
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
VARIANTS = ["tcmalloc", "system"]
MASK = re.compile(rb"/(CreationDate|ModDate) *\([^)]*\)|/ID *\[[^\]]*\]")


def run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def cores(text):
    out = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out


def targets(tree):
    help_text = subprocess.run(["cmake", "--build", tree, "--target", "help"], check=True,
                               capture_output=True, text=True).stdout
    # Ninja: "name: phony"; Makefiles: "... name".
    return {m.group(1) for m in re.finditer(r"^(?:\.\.\. )?([\w.+/-]+)", help_text, re.M)}


def build(tree, work, jobs):
    """The programs of every configuration: {name: argv prefix}."""
    have = targets(tree)
    variants = [v for v in VARIANTS if f"vxbatchrun-{v}" in have]
    run(["cmake", "--build", tree, "-j", str(jobs), "--target", "vxbatchrun"] +
        [f"vxbatchrun-{v}" for v in variants], stdout=subprocess.DEVNULL)
    cache = open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8").read()
    server_dir = re.search(r"^VEXIL_SERVER_DIR[^=]*=(.*)$", cache, re.M)
    folder = server_dir.group(1) if server_dir else os.path.join(tree, "tests")
    programs = {v: [os.path.join(folder, f"vxbatchrun-{v}")] for v in variants}

    prefix = os.path.join(work, "prefix")
    run(["cmake", "--install", tree, "--prefix", prefix], stdout=subprocess.DEVNULL)
    pc = next(os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs if f == "vexil.pc")
    libdir = os.path.dirname(os.path.dirname(pc))
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "vexil"], check=True, env=env,
                           capture_output=True, text=True).stdout.split()
    cc = os.environ.get("CC", "cc")
    embed = os.path.join(work, "embed_w1")
    run([cc, "-std=c11", "-O2", "-Wall", "-Wextra", "-Werror", os.path.join(HERE, "embed_w1.c")] +
        flags + [f"-Wl,-rpath,{libdir}", "-o", embed])
    counter = os.path.join(work, "alloccount.so")
    run([cc, "-std=gnu11", "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC",
         os.path.join(HERE, "alloccount.c"), "-o", counter])
    programs["embed"] = [embed]
    return programs, counter


def spawn(argv, env=None):
    """(wall s, CPU s, peak MB, exit status) of one run, its output to /dev/null."""
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                         file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(null)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, status


def export(program, template, data, out):
    return program + (["-gen_full", template, data, out, "pdf"]
                      if "vxbatchrun" in os.path.basename(program[0]) else [template, data, out])


def masked(path):
    with open(path, "rb") as f:
        return MASK.sub(b"", f.read())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("tree", help="a configured Release build tree")
    ap.add_argument("--runs", type=int, default=11, help="runs of each configuration and size")
    ap.add_argument("--rows", default="10000,100000")
    ap.add_argument("--cores", help="run on these cores only, such as 8-11 or 2,3")
    ap.add_argument("--anchors", default=os.path.join(SOURCE, "..", "shared", "anchors"),
                    help="the folder of w1.vxf and gen_data.py")
    ap.add_argument("--jobs", type=int, default=6, help="build jobs")
    ap.add_argument("--keep", action="store_true", help="keep the work folder (printed)")
    args = ap.parse_args()

    tree = os.path.abspath(args.tree)
    sizes = [int(n) for n in args.rows.split(",")]
    template = os.path.join(os.path.abspath(args.anchors), "w1.vxf")
    work = tempfile.mkdtemp(prefix="allocator-bench-")
    try:
        programs, counter = build(tree, work, args.jobs)
        run([sys.executable, os.path.join(args.anchors, "gen_data.py"), "--out", work] +
            [str(n) for n in sizes], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if args.cores:
            os.sched_setaffinity(0, cores(args.cores))
        names = list(programs)
        data = {n: os.path.join(work, f"w1-{n}.xml") for n in sizes}

        # One run of each to warm the caches.
        for n in sizes:
            for name in names:
                out = os.path.join(work, f"{name}-{n}.pdf")
                status = spawn(export(programs[name], template, data[n], out))[3]
                if status != 0:
                    sys.exit(f"{name} failed on {n} rows (status {status})")

        results = {(name, n): [] for name in names for n in sizes}
        for _ in range(args.runs):
            order = [(name, n) for name in names for n in sizes]
            random.shuffle(order)
            for name, n in order:
                out = os.path.join(work, f"{name}-{n}.pdf")
                wall, cpu, peak, status = spawn(export(programs[name], template, data[n], out))
                if status != 0:
                    sys.exit(f"{name} failed on {n} rows (status {status})")
                results[(name, n)].append((wall, cpu, peak))

        # The outputs compared only now: reading them grows this script, whose peak the kernel
        # counts into its children's.
        for n in sizes:
            first = None
            for name in names:
                text = masked(os.path.join(work, f"{name}-{n}.pdf"))
                if first is None:
                    first = (name, text)
                elif text != first[1]:
                    sys.exit(f"{name} wrote another PDF than {first[0]} for {n} rows")

        where = f"cores {args.cores}" if args.cores else f"{os.cpu_count()} cores"
        print(f"W1 to PDF, {args.runs} runs each, interleaved, {where}; median (lowest-highest)")
        for n in sizes:
            print(f"\n{n:>6} rows      wall s                 CPU s                 peak MB"
                  f"  wall/embed  CPU/embed")
            base = results.get(("embed", n))
            base_wall = statistics.median(r[0] for r in base)
            base_cpu = statistics.median(r[1] for r in base)
            for name in names:
                rs = results[(name, n)]
                walls = [r[0] for r in rs]
                cpus = [r[1] for r in rs]
                wall, cpu = statistics.median(walls), statistics.median(cpus)
                peak = statistics.median(r[2] for r in rs)
                print(f"{name:15} {wall:6.3f} ({min(walls):.3f}-{max(walls):.3f})"
                      f"  {cpu:6.3f} ({min(cpus):.3f}-{max(cpus):.3f})  {peak:7.0f}"
                      f"  {wall / base_wall:10.2f}  {cpu / base_cpu:9.2f}")

        print()
        env = dict(os.environ, LD_PRELOAD=counter)
        for n in sizes:
            out = os.path.join(work, f"count-{n}.pdf")
            line = subprocess.run(export(programs["embed"], template, data[n], out), env=env,
                                  check=True, capture_output=True, text=True).stdout.strip()
            print(f"embed_w1 {n} rows, heap {line}")
    finally:
        if args.keep:
            print(f"work folder: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
