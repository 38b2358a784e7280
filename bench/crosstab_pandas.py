#!/usr/bin/python3
"""The anchor of bench_crosstab: pandas.pivot_table over the same rows (Category: 100 values,
Month 1 to 12, Amount, Qty; the formulas of bench/crosstab_bench.cpp), summing Amount and Qty per
category and month with a row total of the amounts. Prints the best of five times per row count.

    bench/crosstab_pandas.py [ROWS ...]      (default 100000 200000 400000)

pandas is a benchmark dependency, not a test one: when it is missing the script installs the
Debian package python3-pandas (through sudo unless it runs as root) and runs under the system's
/usr/bin/python3, whose package that is."""
import os
import subprocess
import sys
import time


SYSTEM_PYTHON = "/usr/bin/python3"


def ensure_pandas():
    try:
        import pandas  # noqa: F401
        return
    except ImportError:
        pass
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import pandas"], capture_output=True)
    if probe.returncode != 0:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends",
                               "python3-pandas"], check=True, env=env)
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)


def rows(n):
    """The columns of rows 0..n-1."""
    import numpy as np
    i = np.arange(n, dtype=np.uint64)
    mixed = (i * np.uint64(2654435761)) & np.uint64(0xFFFFFFFF)
    category = (mixed % np.uint64(100)).astype(np.int64)
    month = ((mixed >> np.uint64(8)) % np.uint64(12)).astype(np.int64) + 1
    amount = ((i * np.uint64(37)) % np.uint64(1000)).astype(np.float64) / 10.0
    qty = (i % np.uint64(9)).astype(np.int64)
    names = np.array(["C%03d" % c for c in range(100)])
    return {"Category": names[category], "Month": month, "Amount": amount, "Qty": qty}


def main():
    ensure_pandas()
    import pandas as pd
    counts = [int(a) for a in sys.argv[1:]] or [100000, 200000, 400000]
    for n in counts:
        frame = pd.DataFrame(rows(n))
        best = None
        for _ in range(5):
            start = time.perf_counter()
            table = pd.pivot_table(frame, index="Category", columns="Month",
                                   values=["Amount", "Qty"], aggfunc="sum")
            table[("Total", "")] = table["Amount"].sum(axis=1)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        assert table.shape == (100, 25), table.shape
        print(f"pandas.pivot_table {n:>7} rows: {best * 1000:8.1f} ms  "
              f"({best / n * 1e9:6.1f} ns/row)")


if __name__ == "__main__":
    main()
