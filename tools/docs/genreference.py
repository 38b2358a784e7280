#!/usr/bin/env python3
"""Generates docs/template-reference.md from the template property tables of the object model.

Every class written into a template fills its property table in its InitPropertyTable function
(VXPropertyTableBuilder calls in engine/); the enumeration name tables come from
tools/enums/nametables.txt. The order in which the encoders write the keys and the value a fresh
object holds come from the built model itself: the program vx-templatekeys (tests/tools) walks the
tables at run time, changes every key of an object of each class and encodes it (a value object
such as a pen or a border through its own encode function, as the holder it names calls it).
The reference lists each class's keys in writing order with their kind, fresh value, the names an
enumerated key accepts, and the class whose keys it inherits.

Usage: tools/docs/genreference.py [--check] [--keys PROGRAM]
  --check  writes nothing; fails when docs/template-reference.md differs from what it would write.
  --keys   the vx-templatekeys program (default: build/tests/tools/vx-templatekeys).
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import genfiles  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "docs", "template-reference.md")
SOURCES = [os.path.join(ROOT, "engine")]

KINDS = {
    "Text": "text", "Script": "script text", "Integer": "integer", "Number": "number",
    "Boolean": "boolean", "Color": "colour", "Enum": "name", "BitSet": "set of names",
    "Binary": "Base64 data", "Ignored": "accepted and ignored",
}

INIT = re.compile(r"void\s+(\w+)::InitPropertyTable\(\)\s*\{")
PARENT = re.compile(r"\.Parent<(\w+)>")
BUILDER = re.compile(r"VXPropertyTableBuilder<(\w+)>")
ENTRY = re.compile(r"\.(\w+?)(Setter)?(?:<[^>]*>)?\(\s*u\"([^\"]+)\"\s*(?:,\s*(k\w+Names)\b)?")


def fail(msg):
    sys.stderr.write("genreference: " + msg + "\n")
    sys.exit(1)


def read_name_tables():
    tables, current = {}, None
    path = os.path.join(ROOT, "tools", "enums", "nametables.txt")
    for raw in open(path, encoding="utf-8"):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        if not line.startswith(" "):
            current = "k" + line.split()[0] + "Names"
            tables[current] = []
        else:
            parts = line.split()
            tables[current].append(parts[1])
    return tables


def body_of(text, start):
    """The text of the function body whose opening brace ends at `start`."""
    depth, i = 1, start
    while i < len(text) and depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1]


def read_classes():
    classes = {}
    for top in SOURCES:
        for folder, _, files in sorted(os.walk(top)):
            for name in sorted(files):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(folder, name)
                text = open(path, encoding="utf-8").read()
                for m in INIT.finditer(text):
                    body = body_of(text, m.end())
                    if "VXPropertyTableBuilder" not in body:
                        continue
                    parent = PARENT.search(body)
                    entries = []
                    for e in ENTRY.finditer(body):
                        kind, _, key, table = e.groups()
                        if kind not in KINDS:
                            fail(f"{os.path.relpath(path, ROOT)}: unknown entry kind {kind}")
                        entries.append((key, kind, table))
                    # The table may describe a record of its own (CVXFont fills VXFontRecord's).
                    builder = BUILDER.search(body)
                    classes[m.group(1)] = (parent.group(1) if parent else None, entries,
                                           os.path.relpath(path, ROOT),
                                           builder.group(1) if builder else m.group(1))
    return classes


def read_written(program, classes):
    """{class: (chain, defaults, order)} from the vx-templatekeys program."""
    if not os.path.exists(program):
        fail(f"{program} does not exist: build it first (cmake --build build --target "
             "vx-templatekeys) or name it with --keys")
    run = subprocess.run([program], capture_output=True, text=True, encoding="utf-8")
    if run.returncode != 0:
        fail(f"{program} failed: {run.stderr.strip()}")
    described = json.loads(run.stdout)
    filler = {record: cls for cls, (_, _, _, record) in classes.items()}
    written = {}
    for d in described.values():
        chain = [filler.get(c, c) for c in d["chain"]]
        if chain[0] in written:  # the class again, in another holder: its fresh values there
            written[chain[0]][4].append((d.get("held"), d["defaults"]))
            continue
        keys = {k for base in chain if base in classes for k, _, _ in classes[base][1]}
        written[chain[0]] = (chain, d["defaults"], keys_in_writing_order(d["changed"], keys),
                             d.get("held"), [])
    return written


def parse_encoded(text):
    """The encoder's text as lists of pairs: an object, a named object or a bare list of items."""
    for form in (text, "{" + text + "}"):
        try:
            return json.loads(form, object_pairs_hook=lambda pairs: pairs)
        except ValueError:
            continue
    fail("vx-templatekeys gave an encoder text that is not JSON")


def keys_in_writing_order(text, keys):
    """The keys of the object of the text that holds the most of `keys`, in their order."""
    best = []

    def walk(node):
        nonlocal best
        if isinstance(node, list) and all(isinstance(p, tuple) and len(p) == 2 for p in node):
            names = [k for k, _ in node]
            if len([k for k in names if k in keys]) > len([k for k in best if k in keys]):
                best = names
            for _, v in node:
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    walk(parse_encoded(text))
    return [k for k in best if k in keys]


def generate(program):
    tables = read_name_tables()
    classes = read_classes()
    if not classes:
        fail("no property tables found")
    written = read_written(program, classes)
    out = ["# Template reference\n\n",
           "Generated by `tools/docs/genreference.py` from the property tables of the object "
           "model. Do not edit.\n\n",
           "A template (`.vxf`) is one JSON object: the report's keys, with objects and arrays of "
           "objects for its parts (`PageHeader`, `DetailGrid`, `Control`, ...). Each section below "
           "is one kind of object with the simple keys it reads, in the order the encoder writes "
           "them, the kind of their value and the value a new object holds (an encoder writes a "
           "key only when its value differs from that one); an object also reads the keys of the "
           "object it extends, which it writes first. Keys marked \"not written\" are read "
           "but were not written for a changed object alone (retired keys, or keys written only "
           "together with other settings); they follow in table order. Lengths are in the "
           "report's unit (`Unit`: `cm` by default). Booleans are `true`/`false`; colours are "
           "numbers or colour texts; a name key takes one of the listed names, a set key a "
           "bracketed list of them. A fresh value shown as — could not be told (a key set "
           "through a setter whose tried values all wrote something, or none did).\n\n",
           "How the keys work together, with a runnable sample for each feature (lists and "
           "groups, format pictures, cross tables, charts, barcodes, HTML text, sub-reports, "
           "the table of contents, parameters and scripts, data sources, exports, printing), is "
           "in the [user's guide](guide/README.md).\n"]
    for cls in sorted(classes):
        parent, entries, source, _ = classes[cls]
        out.append(f"\n## {cls.removeprefix('CVX').removeprefix('VX')}\n\n")
        out.append(f"Class `{cls}` (`{source}`)")
        if parent:
            out.append(f"; also the keys of [{parent.removeprefix('CVX')}]"
                       f"(#{parent.removeprefix('CVX').lower()})")
        out.append(".")
        # The class itself, else the first described class that extends it.
        holder = cls if cls in written else next(
            (c for c in sorted(written) if cls in written[c][0]), None)
        if holder and holder != cls:
            out.append(f" Order and fresh values as written for a new "
                       f"[{holder.removeprefix('CVX')}](#{holder.removeprefix('CVX').lower()}).")
        elif holder and written[holder][3]:
            out.append(f" Order and fresh values as written for {written[holder][3]}.")
        out.append("\n\n")
        if not entries:
            out.append("No keys of its own.\n")
            continue
        defaults, order, elsewhere = ({}, [], []) if holder is None else (
            dict(written[holder][1]), written[holder][2], written[holder][4])
        if holder is None:
            out.append("Not made by vx-templatekeys: keys in table order, no fresh values.\n\n")
        rank = {k: i for i, k in enumerate(order)}
        ordered = sorted(entries, key=lambda e: (e[0] not in rank, rank.get(e[0], 0)))
        out.append("| key | kind | new object | names |\n|---|---|---|---|\n")
        for key, kind, table in ordered:
            names = ""
            if table:
                if table not in tables:
                    fail(f"{source}: {key} names the unknown table {table}")
                names = ", ".join(f"`{n}`" for n in tables[table])
            value = "—"
            if key in defaults:
                value = "`" + json.dumps(defaults[key], ensure_ascii=False) + "`"
                for held, other in elsewhere:
                    if key in other and other[key] != defaults[key]:
                        value += f"; `{json.dumps(other[key], ensure_ascii=False)}` in {held}"
            if holder is not None and key not in rank and kind != "Ignored":
                value += " (not written)"
            out.append(f"| `{key}` | {KINDS[kind]} | {value} | {names} |\n")
    return "".join(out)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    program = os.path.join(ROOT, "build", "tests", "tools", "vx-templatekeys")
    if "--keys" in args:
        at = args.index("--keys")
        if at + 1 >= len(args):
            fail("--keys needs the program's path")
        program = args[at + 1]
    stale = genfiles.sync({OUT: generate(program)}, check, ROOT)
    if stale:
        fail("out of date, run tools/docs/genreference.py: " + ", ".join(stale))


if __name__ == "__main__":
    main()
