#!/usr/bin/env python3
"""Writes the seed files of fuzz_template_file: small templates in every form the template loader
reads (UTF-8 and UTF-16 with and without byte-order mark, the legacy code page 936, scrambled,
packed, Base64-packed, the older line-oriented form).

    tests/fuzz/make_template_seeds.py build/tests/tools/vxf-roundtrip tests/fuzz/seeds/template_file

The scrambled form comes from the round-trip tool (its swap positions are random, so the file
differs between runs)."""
import base64
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "model")
SOURCES = {
    "report": "report_oldtext.json",
    "controls": "controls_roundtrip.json",
    "freegrid": "freegrid_roundtrip.json",
    "grid": "grid_roundtrip.json",
    "crosstab": "grid_crosstab_roundtrip.json",
    "chart": "chart_roundtrip.json",
}


def packed(data: bytes) -> bytes:
    return struct.pack("<I", len(data)) + zlib.compress(data, 9)


def scrambled(tool: str, path: str) -> bytes:
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.vxf")
        subprocess.run([tool, path, out, "3"], check=True)
        with open(out, "rb") as f:
            return f.read()


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    for name, fixture in SOURCES.items():
        path = os.path.join(FIXTURES, fixture)
        with open(path, "rb") as f:
            utf8 = f.read()
        if utf8.startswith(b"\xEF\xBB\xBF"):
            utf8 = utf8[3:]
        text = utf8.decode("utf-8")
        wr = scrambled(tool, path)  # UTF-8 mark, then "_WR7_"
        seeds[name + "-utf8.json"] = utf8
        seeds[name + "-utf8-mark.json"] = b"\xEF\xBB\xBF" + utf8
        seeds[name + "-utf16.json"] = text.encode("utf-16-le")
        seeds[name + "-utf16-mark.json"] = b"\xFF\xFE" + text.encode("utf-16-le")
        seeds[name + "-cp936.json"] = text.encode("gbk")
        seeds[name + "-scrambled.vxf"] = wr
        seeds[name + "-scrambled-utf16.vxf"] = wr[3:].decode("utf-8").encode("utf-16-le")
        seeds[name + "-packed.bin"] = packed(b"\xEF\xBB\xBF" + utf8)
        seeds[name + "-packed-utf16.bin"] = packed(text.encode("utf-16-le"))
        seeds[name + "-base64.txt"] = b"BASE64" + base64.b64encode(packed(utf8))
        seeds[name + "-base64-bare.txt"] = base64.b64encode(packed(wr))
    with open(os.path.join(FIXTURES, "report_oldtext.txt"), "rb") as f:
        seeds["report-oldtext.txt"] = f.read()
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
