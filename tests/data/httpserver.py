#!/usr/bin/env python3
"""A small web server for the data tests: answers fixed paths on 127.0.0.1.

Started by the tests with the port 0; prints "PORT <n>" on its first line once it listens, then
serves until it is stopped. The answers cover character sets, the packed forms that the
"vx_zip_type" and "vx_zip_encode" headers announce, content encodings, redirects, status codes,
a server that never answers, big and bomb-like bodies, POST and basic authentication, a
template whose seven sub-reports name it again with a longer query ("/fanout.vxf"), a
redirect to any address ("/redirect-to?u=<address>"), a picture that never comes ("/slow.png");
"/requests" lists the GET paths asked for so far, one a line.
"""
import base64
import gzip
import http.server
import os
import sys
import threading
import time
import urllib.parse
import zlib

CHINESE = "报表数据，中文字符"
TEMPLATE_DIR = os.environ.get("VX_HTTP_FILES", "")


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def fanout_template(query):
    """A template with seven sub-reports, each naming this template with a longer query."""
    key = query[2:] if query.startswith("q=") else ""
    subs = ",".join(
        '{"Type":"SubReport","Name":"S%d","Top":%.1f,"Width":5,"Height":0.3,'
        '"ReportFile":"fanout.vxf?q=%s%d"}' % (i, i * 0.3, key, i) for i in range(7))
    return ('{"Version":"7.0.0.0","ReportHeader":[{"Name":"H","Height":3,"Control":[%s]}]}'
            % subs)


class State:
    last_post = b""
    paths = []  # every GET path asked for, "/requests" left out
    lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body, status=200, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with State.lock:
            State.last_post = body
        status = 201 if self.path == "/post/created" else (500 if self.path.startswith("/post/fail") else 200)
        self.answer(b"stored", status)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/requests":
            with State.lock:
                listed = "\n".join(State.paths)
            return self.answer(listed.encode("utf-8"))
        with State.lock:
            State.paths.append(path)
        utf8 = CHINESE.encode("utf-8")
        z = {"vx_zip_type": "1"}
        routes = {
            "/text/utf8": lambda: self.answer(utf8),
            "/text/utf8bom": lambda: self.answer(b"\xef\xbb\xbf" + utf8),
            "/text/gbk": lambda: self.answer(CHINESE.encode("gbk")),
            "/text/utf16le": lambda: self.answer(b"\xff\xfe" + CHINESE.encode("utf-16-le")),
            "/text/utf16be": lambda: self.answer(b"\xfe\xff" + CHINESE.encode("utf-16-be")),
            "/text/utf32le": lambda: self.answer(b"\xff\xfe\0\0" + CHINESE.encode("utf-32-le")),
            "/text/utf32be": lambda: self.answer(b"\0\0\xfe\xff" + CHINESE.encode("utf-32-be")),
            "/text/empty": lambda: self.answer(b""),
            "/zip/utf8": lambda: self.answer(zlib.compress(utf8),
                                             headers=[("vx_zip_type", "1"),
                                                      ("vx_zip_encode", "utf-8")]),
            "/zip/utf16": lambda: self.answer(zlib.compress(CHINESE.encode("utf-16-le")),
                                              headers=[("VX_ZIP_TYPE", "zlib"),
                                                       ("Vx_Zip_Encode", "utf-16")]),
            "/zip/gbk": lambda: self.answer(zlib.compress(CHINESE.encode("gbk")),
                                            headers=[("vx_zip_type", "1")]),
            "/zip/base64": lambda: self.answer(base64.b64encode(zlib.compress(utf8)),
                                               headers=[("vx_zip_type", "1"),
                                                        ("vx_zip_encode", "utf8")]),
            "/zip/raw": lambda: self.answer(raw_deflate(utf8),
                                            headers=[("vx_zip_type", "1"),
                                                     ("vx_zip_encode", "utf-8")]),
            # The last deflate block cut short.
            "/zip/truncated": lambda: self.answer(zlib.compress(utf8 * 50)[:-12],
                                                  headers=[("vx_zip_type", "1"),
                                                           ("vx_zip_encode", "utf-8")]),
            # The deflate data whole, the checksum missing.
            "/zip/nochecksum": lambda: self.answer(zlib.compress(utf8)[:-4],
                                                   headers=[("vx_zip_type", "1"),
                                                            ("vx_zip_encode", "utf-8")]),
            "/zip/badchecksum": lambda: self.answer(zlib.compress(utf8)[:-1] + b"\x00",
                                                    headers=[("vx_zip_type", "1"),
                                                             ("vx_zip_encode", "utf-8")]),
            "/zip/bomb": lambda: self.answer(zlib.compress(b"\0" * (4 << 20), 9),
                                             headers=[("vx_zip_type", "1")]),
            # The header name only inside another header's value: not packed.
            "/zip/decoy": lambda: self.answer(utf8, headers=[("X-Note", "vx_zip_type: 1"),
                                                             ("x-vx_zip_type", "1")]),
            "/encoding/gzip": lambda: self.answer(gzip.compress(utf8),
                                                  headers=[("Content-Encoding", "gzip")]),
            "/encoding/deflate": lambda: self.answer(zlib.compress(utf8),
                                                     headers=[("Content-Encoding", "deflate")]),
            "/encoding/bomb": lambda: self.answer(gzip.compress(b"a" * (4 << 20)),
                                                  headers=[("Content-Encoding", "gzip")]),
            "/big": lambda: self.answer(b"x" * int(query or "0")),
            "/status/404": lambda: self.answer(b"not here", 404),
            "/silent": self.silent,
            "/auth": self.auth,
            "/echo-auth": lambda: self.answer(
                self.headers.get("Authorization", "none").encode("ascii")),
            "/last-post": lambda: self.answer(State.last_post),
        }
        if path == "/fanout.vxf":
            return self.answer(fanout_template(query).encode("utf-8"))
        if path.startswith("/redirect/"):
            return self.redirect(int(path[len("/redirect/"):]))
        if path == "/redirect-packed":
            # The redirect announces a packed body; the final answer is plain text.
            return self.answer(b"", 302, [("Location", "/text/utf8"), ("vx_zip_type", "1")])
        if path == "/redirect-to":
            # Anywhere the query names ("u=<address>").
            target = urllib.parse.unquote(query[2:]) if query.startswith("u=") else "/"
            return self.answer(b"", 302, [("Location", target)])
        if path == "/slow.png":
            # A picture that never comes.
            return self.silent()
        if path == "/redirect-other-host":
            port = self.server.server_address[1]
            return self.answer(b"", 302, [("Location", "http://localhost:%d/echo-auth" % port)])
        if path.startswith("/files/") and TEMPLATE_DIR:
            name = os.path.basename(path)
            full = os.path.join(TEMPLATE_DIR, name)
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    return self.answer(f.read())
        route = routes.get(path)
        if route is None:
            return self.answer(b"no such path", 404)
        route()

    def redirect(self, hops):
        if hops <= 0:
            return self.answer(b"arrived")
        self.answer(b"", 302, [("Location", "/redirect/%d" % (hops - 1))])

    def silent(self):
        time.sleep(30)

    def auth(self):
        expected = "Basic " + base64.b64encode(b"user:secret").decode("ascii")
        if self.headers.get("Authorization") == expected:
            return self.answer(b"welcome")
        self.answer(b"who are you", 401, [("WWW-Authenticate", 'Basic realm="data"')])


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    # A test program that dies without stopping the server must not leave it running (it would
    # hold the test runner's output pipe open): stop when the parent is gone.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
