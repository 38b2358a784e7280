#!/usr/bin/env python3
"""The web print client's transport against Node's "ws", in one run:
  - small round trips per second (a Printers call and its reply) at least half of what a Node
    "ws" echo server does for the same message;
  - 1 MiB messages per second at least the echo server's rate;
  - 200 sessions making 10,000 calls in under 30 s, with the program's peak memory under 200 MB
    and its resident memory back within 10 MB of where it was before the load.
Build vxwebhost without sanitizers for figures that mean something (a Release tree:
cmake --build BUILD --target vxwebhost). Needs node and the ws package of tests/webhost/peer
(tools/install-deps.sh installs both).

Usage: webhost_bench.py [PATH_TO_VXWEBHOST]
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "tests",
                                                                  "vxwebhost")
    with tempfile.TemporaryDirectory() as work:
        for d in ("run", "exports", "print", "state"):
            os.makedirs(os.path.join(work, d), mode=0o700)
        settings = os.path.join(work, "settings.json")
        with open(settings, "w") as f:
            json.dump({"Port": 0, "MaxSessions": 256, "Log": False,
                       "ExportFolder": os.path.join(work, "exports"),
                       "PrintFolder": os.path.join(work, "print")}, f)
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"),
                   VEXIL_WEBHOST_SETTINGS=settings, XDG_STATE_HOME=os.path.join(work, "state"))
        host = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, text=True)
        try:
            line = host.stdout.readline()
            if "serving on 127.0.0.1:" not in line:
                print("vxwebhost did not start:", line)
                return 1
            port = line.rsplit(":", 1)[1].strip()
            out = subprocess.run(["node", os.path.join(HERE, "webhost_bench.js"), port,
                                  str(host.pid)], capture_output=True, text=True, timeout=600)
            if out.returncode != 0:
                print(out.stdout, out.stderr)
                return 1
            r = json.loads(out.stdout.strip().splitlines()[-1])
        finally:
            subprocess.run([program, "exit"], env=env, timeout=30)
            host.wait(timeout=30)
    checks = [
        ("small round trips/s", r["smallHost"], r["smallEcho"],
         r["smallHost"] >= 0.5 * r["smallEcho"], "at least half the echo server's"),
        ("1 MiB messages/s", r["bigHost"], r["bigEcho"], r["bigHost"] >= r["bigEcho"],
         "at least the echo server's"),
    ]
    print("%-22s %12s %12s" % ("", "vxwebhost", "ws echo"))
    for name, host_rate, echo_rate, ok, rule in checks:
        print("%-22s %12.0f %12.0f  %s (%s)" % (name, host_rate, echo_rate,
                                                 "met" if ok else "MISSED", rule))
    peak_mb = r["peakKb"] / 1024.0
    grown_mb = (r["rssAfterKb"] - r["rssBeforeKb"]) / 1024.0
    load_ok = r["loadAnswered"] == 10000 and r["loadSeconds"] < 30
    print("load: 200 sessions, %d of 10000 calls answered in %.2f s  %s (under 30 s)" %
          (r["loadAnswered"], r["loadSeconds"], "met" if load_ok else "MISSED"))
    print("memory: peak %.1f MB %s (under 200 MB); after the load %+.1f MB %s (within 10 MB)" %
          (peak_mb, "met" if peak_mb < 200 else "MISSED", grown_mb,
           "met" if grown_mb < 10 else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
