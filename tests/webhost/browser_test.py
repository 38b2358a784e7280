#!/usr/bin/env python3
"""A real browser against vxwebhost: headless Chromium opens a page that the test serves on
loopback (python3 -m http.server); the page's script connects with its real Origin, which the
test's settings list, asks for the printers and writes the reply into the page, which
--dump-dom reads back. Skipped (exit 77) without chromium, failing instead when CI is set.

Usage: browser_test.py VXWEBHOST WORK_FOLDER
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import time

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>print</title></head><body>
<pre id="out">waiting</pre>
<script>
const out = document.getElementById('out');
const ws = new WebSocket('ws://127.0.0.1:%(port)d/');
ws.onopen = () => ws.send(JSON.stringify({type: 'fun', fun: 'Printers', reportid: 'page-1'}));
let done = false;
ws.onmessage = (e) => { out.textContent = 'REPLY ' + e.data; done = true; ws.close(); };
ws.onerror = () => { out.textContent = 'SOCKET ERROR'; done = true; };
// A fetch always under way holds the browser's virtual time (and with it --dump-dom) until the
// reply is there; at most 20 s.
const started = Date.now();
function keepBusy() {
  if (!done && Date.now() - started < 20000)
    fetch('/index.html?busy=' + Math.random()).then(keepBusy, keepBusy);
}
keepBusy();
</script></body></html>
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def main():
    program, work = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if not chromium:
        print("no chromium on PATH (tools/install-deps.sh installs it)")
        return 1 if os.environ.get("CI") else 77
    shutil.rmtree(work, ignore_errors=True)
    for d in ("run", "site", "exports", "print", "profile", "state"):
        os.makedirs(os.path.join(work, d), mode=0o700)
    http_port = free_port()
    origin = "http://127.0.0.1:%d" % http_port
    settings = os.path.join(work, "settings.json")
    with open(settings, "w") as f:
        json.dump({"Port": 0, "AllowedOrigins": [origin],
                   "ExportFolder": os.path.join(work, "exports"),
                   "PrintFolder": os.path.join(work, "print")}, f)
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"),
               VEXIL_WEBHOST_SETTINGS=settings, XDG_STATE_HOME=os.path.join(work, "state"))
    host = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, text=True)
    server = None
    try:
        line = host.stdout.readline()
        if "serving on 127.0.0.1:" not in line:
            print("vxwebhost did not start:", line)
            return 1
        ws_port = int(line.rsplit(":", 1)[1])
        with open(os.path.join(work, "site", "index.html"), "w") as f:
            f.write(PAGE % {"port": ws_port})
        server = subprocess.Popen(
            [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
             os.path.join(work, "site"), str(http_port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", http_port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.05)
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                "--virtual-time-budget=2000", "--dump-dom", origin + "/index.html"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        dom = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
        ok = ("REPLY " in dom and '"fun":"Printers"' in dom and '"reportid":"page-1"' in dom
              and '"name":"PDF File"' in dom)
        print(dom if not ok else "the page shows: " + dom[dom.find("REPLY"):dom.find("</pre>")])
        print("%d passed, %d failed" % (1 if ok else 0, 0 if ok else 1))
        return 0 if ok else 1
    finally:
        if server:
            server.terminate()
            server.wait()
        subprocess.run([program, "exit"], env=env, timeout=30)
        try:
            host.wait(timeout=20)
        except subprocess.TimeoutExpired:
            host.kill()


if __name__ == "__main__":
    sys.exit(main())
