#!/usr/bin/python3
"""The pictures of the user's guide, and the check that every sample of samples/ still works.

The samples are listed in samples/samples.json: a name, the template and its data (paths inside
samples/; an empty data is the template's own data source), the chapter that shows the sample,
texts that the exported PDF and that chapter both hold, and optionally: "picture": false (no
picture), "serve": a folder of samples/ that a local web server serves (the template names
http://127.0.0.1:8000/), "database": an SQL file of samples/ that makes the SQLite database
orders.db in the working folder, "symbols": barcodes that zbarimg reads off the first page,
"author": the PDF's author, "types": further vxbatchrun types with a text the file holds.

Regenerate every picture (page 1 of the sample's PDF at 60 dpi, docs/guide/pictures/NAME.png)
with the Release tree's vxbatchrun, after `make release`:

    tools/docs/guidepictures.py [--build build-release]

Check (the test batch_samples runs this): install BUILD into a private folder, build the C API
sample samples/capi/export.c against the installed library with pkg-config, export every sample
with BUILD's vxbatchrun and with that program, judge each PDF (qpdf --check, pdftotext holds the
sample's texts, which its chapter holds too), run the Python and Java samples, and compare page 1
of each vxbatchrun PDF with the committed picture:

    tools/docs/guidepictures.py --check WORK --build BUILD [--cflags FLAGS] [--preload LIBS]
"""

import argparse
import json
import os
import shlex
import shutil
import socket
import subprocess
import sys
import threading
import http.server
import functools

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(ROOT, "samples")
PICTURES = os.path.join(ROOT, "docs", "guide", "pictures")
ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", LANGUAGE="")
FAILURES = []


def fail(sample, what):
    FAILURES.append(f"{sample}: {what}")
    print(f"FAIL {sample}: {what}", flush=True)


def run(args, cwd=None, env=None, timeout=300):
    """Runs a program; (exit status, stdout + stderr)."""
    p = subprocess.run(args, cwd=cwd, env=env or ENV, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def samples():
    with open(os.path.join(SAMPLES, "samples.json"), encoding="utf-8") as f:
        return json.load(f)


def sample_path(relative):
    return os.path.join(SAMPLES, relative) if relative else ""


class Served:
    """A web server on 127.0.0.1 serving one folder, for the samples that read a web address."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def prepare(s, work):
    """The template to export and the folder to run in: a web sample's template with the port
    of a server started for it, a database sample's folder with its database made."""
    folder = os.path.join(work, s["name"])
    os.makedirs(folder, exist_ok=True)
    template = sample_path(s["template"])
    server = None
    if s.get("serve"):
        server = Served(sample_path(s["serve"]))
        with open(template, encoding="utf-8") as f:
            text = f.read()
        template = os.path.join(folder, os.path.basename(template))
        with open(template, "w", encoding="utf-8") as f:
            f.write(text.replace("http://127.0.0.1:8000/", f"http://127.0.0.1:{server.port}/"))
    if s.get("database"):
        db = os.path.join(folder, "orders.db")
        if os.path.exists(db):
            os.remove(db)
        with open(sample_path(s["database"]), encoding="utf-8") as sql:
            subprocess.run(["sqlite3", db], stdin=sql, check=True)
    return template, folder, server


def judge_pdf(s, pdf, who):
    if not os.path.exists(pdf):
        fail(s["name"], f"{who} wrote no {os.path.basename(pdf)}")
        return False
    status, out = run(["qpdf", "--check", pdf])
    if status != 0:
        fail(s["name"], f"{who}: qpdf --check: {out.strip()[-300:]}")
        return False
    status, text = run(["pdftotext", "-layout", pdf, "-"])
    for t in s["texts"]:
        if t not in text:
            fail(s["name"], f"{who}: the PDF lacks {t!r}")
    if s.get("author"):
        status, info = run(["pdfinfo", pdf])
        if s["author"] not in info:
            fail(s["name"], f"{who}: the PDF's author is not {s['author']!r}")
    return True


def render(pdf, png_base):
    subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf,
                    png_base], check=True, env=ENV)
    return png_base + ".png"


def same_picture(a, b):
    from PIL import Image, ImageChops
    with Image.open(a) as x, Image.open(b) as y:
        if x.size != y.size:
            return False
        return ImageChops.difference(x.convert("RGB"), y.convert("RGB")).getbbox() is None


def vxbatchrun(build):
    return os.path.join(os.path.abspath(build), "tests", "vxbatchrun")


def export_with_batchrun(s, build, work):
    template, folder, server = prepare(s, work)
    try:
        out = os.path.join(folder, "batch.pdf")
        status, text = run([vxbatchrun(build), "-gen_full", template,
                            sample_path(s["data"]), out, "pdf"], cwd=folder)
        if status != 0:
            fail(s["name"], f"vxbatchrun exited with {status}: {text.strip()[:400]}")
        return out, template, folder, server
    except Exception:
        if server:
            server.close()
        raise


def regenerate(build):
    os.makedirs(PICTURES, exist_ok=True)
    work = os.path.join(os.path.abspath(build), "guide-pictures")
    shutil.rmtree(work, ignore_errors=True)
    made = []
    for s in samples():
        if s.get("picture", True) is False:
            continue
        pdf, _, folder, server = export_with_batchrun(s, build, work)
        if server:
            server.close()
        if os.path.exists(pdf):
            made.append(render(pdf, os.path.join(PICTURES, s["name"])))
    for path in made:
        print(os.path.relpath(path, ROOT))
    return 1 if FAILURES else 0


def install(build, work):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    env = dict(ENV, DESTDIR=root)
    status, out = run(["cmake", "--install", build, "--prefix", "/opt/vexil"], env=env)
    if status != 0:
        raise SystemExit("cmake --install failed:\n" + out)
    prefix = os.path.join(root, "opt", "vexil")
    for lib in ("lib", "lib64"):
        if os.path.exists(os.path.join(prefix, lib, "pkgconfig", "vexil.pc")):
            return prefix, os.path.join(prefix, lib)
    raise SystemExit("no vexil.pc installed")


def build_c_samples(prefix, libdir, work, cflags):
    """Builds the C samples against the installed library; the export program's path."""
    env = dict(ENV, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
    status, flags = run(["pkg-config", "--cflags", "--libs", "vexil"], env=env)
    if status != 0:
        raise SystemExit("pkg-config --cflags --libs vexil failed: " + flags)
    cc = os.environ.get("CC", "cc")
    programs = {}
    for source in ("capi/export.c", "printing/print.c"):
        exe = os.path.join(work, os.path.splitext(os.path.basename(source))[0])
        args = ([cc, "-std=c11", "-Wall", "-Wextra", "-pedantic", "-Werror"] + shlex.split(cflags) +
                [sample_path(source)] + shlex.split(flags) + ["-o", exe])
        status, out = run(args)
        if status != 0:
            fail(source, "does not build against the installed library:\n" + out)
        programs[source] = exe
    return programs["capi/export.c"]


def check(args):
    work = os.path.abspath(args.check)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    build = os.path.abspath(args.build)
    prefix, libdir = install(build, work)
    program = build_c_samples(prefix, libdir, work, args.cflags)
    env_installed = dict(ENV, LD_LIBRARY_PATH=libdir)
    stale = []
    for s in samples():
        name = s["name"]
        chapter = os.path.join(ROOT, s["chapter"])
        if not os.path.exists(chapter):
            fail(name, f"its chapter {s['chapter']} is missing")
        else:
            with open(chapter, encoding="utf-8") as f:
                shown = f.read()
            for t in s["texts"]:
                if t not in shown:
                    fail(name, f"{s['chapter']} does not show {t!r}")
        pdf, template, folder, server = export_with_batchrun(s, build, work)
        try:
            if judge_pdf(s, pdf, "vxbatchrun"):
                if s.get("picture", True) is not False:
                    committed = os.path.join(PICTURES, name + ".png")
                    png = render(pdf, os.path.join(folder, "page"))
                    if not os.path.exists(committed) or not same_picture(png, committed):
                        stale.append(name)
                for symbol in s.get("symbols", []):
                    subprocess.run(["pdftoppm", "-png", "-r", "200", "-f", "1", "-l", "1",
                                    "-singlefile", pdf, os.path.join(folder, "symbols")],
                                   check=True, env=ENV)
                    status, found = run(["zbarimg", "-q", "--raw", "-Sdisable",
                                         "-Sean13.enable", "-Scode128.enable", "-Sqrcode.enable",
                                         os.path.join(folder, "symbols.png")])
                    decoded = symbol.split(":", 1)[1]
                    if decoded not in found.splitlines():
                        fail(name, f"zbarimg does not read {symbol} off page 1")
            c_pdf = os.path.join(folder, "capi.pdf")
            status, out = run([program, template, sample_path(s["data"]), c_pdf], cwd=folder,
                              env=env_installed)
            if status != 0:
                fail(name, f"the C sample exited with {status}: {out.strip()[:400]}")
            # The C sample's own ExportBegin handler runs after the template's script and sets
            # the author itself.
            judge_pdf(dict(s, author="Vexil samples"), c_pdf, "the C sample")
            for kind, text in s.get("types", {}).items():
                out_file = os.path.join(folder, "typed." + kind)
                status, out = run([vxbatchrun(build), "-gen_full", template,
                                   sample_path(s["data"]), out_file, kind], cwd=folder)
                if status != 0 or not os.path.getsize(out_file):
                    fail(name, f"vxbatchrun {kind} exited with {status}: {out.strip()[:300]}")
                    continue
                if kind.startswith("pdf"):
                    judge_pdf(s, out_file, f"vxbatchrun {kind}")
                elif text:
                    command = {"rtf": ["unrtf", "--text", out_file]}.get(kind, ["cat", out_file])
                    status, content = run(command)
                    if text not in content:
                        fail(name, f"the {kind} file lacks {text!r}")
        finally:
            if server:
                server.close()
    check_program_samples(args, build, libdir, work)
    if stale:
        fail("pictures", "not current: " + ", ".join(stale) +
             " (regenerate them with tools/docs/guidepictures.py after make release, look at"
             " them and commit them)")
    total = len(samples())
    print(f"{total - len({f.split(':')[0] for f in FAILURES})} passed, "
          f"{len({f.split(':')[0] for f in FAILURES})} failed")
    return 1 if FAILURES else 0


def check_program_samples(args, build, libdir, work):
    """The Python and Java samples on the installed library, preloading what the build needs."""
    orders = {"name": "orders", "texts": ["SO-1001", "Grand total"]}
    preload = args.preload.split()
    env = dict(ENV, LD_LIBRARY_PATH=libdir)
    if preload:
        env["LD_PRELOAD"] = " ".join(preload)
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    py_pdf = os.path.join(work, "python.pdf")
    library = os.path.join(libdir, "libvxsrvlib.so.7")
    status, out = run(["/usr/bin/python3", sample_path("python/export.py"), "--library", library,
                       sample_path("orders.vxf"), sample_path("orders.xml"), py_pdf,
                       "Orders from Python"], env=env)
    if status != 0:
        fail("python", f"export.py exited with {status}: {out.strip()[:400]}")
    elif judge_pdf(dict(orders, name="python"), py_pdf, "export.py"):
        status, info = run(["pdfinfo", py_pdf])
        if "Orders from Python" not in info:
            fail("python", "the PDF's title is not the one export.py set")
    javac, java = shutil.which("javac"), shutil.which("java")
    prefix = os.path.dirname(libdir)
    jar = os.path.join(prefix, "share", "java", "vexil-jni.jar")
    if not os.path.exists(os.path.join(libdir, "libvxsrvjni.so")) or not os.path.exists(jar):
        fail("java", "make install put no libvxsrvjni.so or vexil-jni.jar in place")
        return
    classes = os.path.join(work, "java-classes")
    status, out = run([javac, "-encoding", "UTF-8", "-Xlint:all", "-Werror", "-cp", jar, "-d",
                       classes, sample_path("java/Export.java")])
    if status != 0:
        fail("java", "Export.java does not compile:\n" + out)
        return
    jdk = os.path.dirname(os.path.dirname(os.path.realpath(javac)))
    jenv = dict(env, LD_PRELOAD=" ".join(preload + [os.path.join(jdk, "lib", "libjsig.so")]))
    if preload:
        jenv["ASAN_OPTIONS"] = ("detect_leaks=0:detect_stack_use_after_return=0:handle_segv=0:"
                                "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                "allow_user_segv_handler=1")
    java_pdf = os.path.join(work, "java.pdf")
    status, out = run([java, "-Xss4m", f"-Djava.library.path={libdir}", "-cp",
                       f"{jar}:{classes}", "Export", sample_path("orders.vxf"),
                       sample_path("orders.xml"), java_pdf], env=jenv)
    if status != 0:
        fail("java", f"Export exited with {status}: {out.strip()[:400]}")
    else:
        judge_pdf(dict(orders, name="java", author="Vexil samples from Java"), java_pdf, "Export")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"),
                        help="the build tree whose vxbatchrun exports (default build-release)")
    parser.add_argument("--check", metavar="WORK", help="check into this folder instead")
    parser.add_argument("--cflags", default="", help="compile and link flags of the tree")
    parser.add_argument("--preload", default="", help="libraries the tree's library needs preloaded")
    args = parser.parse_args()
    if not os.path.exists(vxbatchrun(args.build)):
        raise SystemExit(f"no {vxbatchrun(args.build)}: build it first (make release)")
    return check(args) if args.check else regenerate(args.build)


if __name__ == "__main__":
    sys.exit(main())
