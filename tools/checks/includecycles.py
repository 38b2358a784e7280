#!/usr/bin/env python3
"""Checks that the sub-folders of render/ include one another without a cycle.

    includecycles.py [--graph] [ROOT]
    includecycles.py --self-test

Reads every .h and .cpp file under ROOT/render/ (ROOT: the repository, by default the folder
above tools/) and takes each #include "render/<folder>/..." line of a file in another sub-folder
as an arrow from the file's folder to that folder. Files directly in render/ (the generated
library names) belong to no sub-folder and are left out. Prints the arrows with --graph, then
either "no include cycle between the N sub-folders of render/" (exit 0) or each cycle found, as
the folders in their order with one file and include line for each arrow (exit 1).
--self-test runs the check on small trees made for it (one without a cycle, one with a cycle of
two folders and one of three) and fails unless it tells them apart.
"""
import io
import os
import re
import sys
import tempfile
from contextlib import redirect_stdout

INCLUDE = re.compile(r'^\s*#\s*include\s*"render/([^/"]+)/[^"]*"')


def folder_graph(render):
    """{folder: {target folder: [(file, line number, include text), ...]}}"""
    graph = {}
    for folder in sorted(os.listdir(render)):
        path = os.path.join(render, folder)
        if not os.path.isdir(path):
            continue
        arrows = graph.setdefault(folder, {})
        for base, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                file = os.path.join(base, name)
                with open(file, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) != folder:
                            arrows.setdefault(m.group(1), []).append(
                                (os.path.relpath(file, os.path.dirname(render)), number,
                                 line.strip()))
    return graph


def find_cycles(graph):
    """Cycles of folders (the first folder again at the end) that together take every arrow
    between folders of a strongly connected part, shortest first for each arrow."""
    index, low, stack, on, parts = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                parts.append(set(part))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    def way(a, b, part):
        """A shortest way of arrows from a to b inside part (both ends included)."""
        previous, queue = {a: None}, [a]
        while queue:
            v = queue.pop(0)
            for w in sorted(graph.get(v, {})):
                if w in part and w not in previous:
                    previous[w] = v
                    queue.append(w)
        steps = [b]
        while steps[-1] != a:
            steps.append(previous[steps[-1]])
        return list(reversed(steps))

    # Per arrow inside a part, the arrow and the shortest way back (a cycle that passes no
    # folder twice), each cycle once.
    cycles, seen = [], set()
    for part in sorted(parts, key=min):
        for a in sorted(part):
            for b in sorted(w for w in graph.get(a, {}) if w in part):
                cycle = [a] + way(b, a, part)
                turn = cycle.index(min(cycle[:-1]))
                key = tuple(cycle[turn:-1] + cycle[:turn])
                if key not in seen:
                    seen.add(key)
                    cycles.append(list(key) + [key[0]])
    return cycles


def self_test():
    """Checks the check on made trees; returns the number of cases it got wrong."""
    cases = [
        # (files with their includes, expected exit status, text the report must hold)
        ({'a/x.h': ['render/b/y.h', 'render/a/z.h'], 'b/y.cpp': ['render/c/w.h'], 'c/w.h': [],
          'k.h': ['render/a/x.h']}, 0, 'no include cycle between the 3 sub-folders'),
        ({'a/x.h': ['render/b/y.h'], 'b/y.cpp': ['render/c/w.h'], 'c/w.h': [],
          'b/v.cpp': ['render/a/x.h']}, 1, 'include cycle: a -> b -> a\n'
         '  a -> b: render/a/x.h:1: #include "render/b/y.h"\n'
         '  b -> a: render/b/v.cpp:1: #include "render/a/x.h"'),
        ({'a/x.h': ['render/b/y.h'], 'b/y.cpp': ['render/c/w.h'], 'c/w.h': ['render/a/x.h']}, 1,
         'include cycle: a -> b -> c -> a'),
    ]
    wrong = 0
    for files, status, text in cases:
        with tempfile.TemporaryDirectory() as root:
            for name, includes in files.items():
                path = os.path.join(root, 'render', name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.writelines(f'#include "{i}"\n' for i in includes)
            out = io.StringIO()
            with redirect_stdout(out):
                got = main([root])
        if got != status or text not in out.getvalue():
            wrong += 1
            print(f'self-test: expected {status} and {text!r}, got {got}:\n{out.getvalue()}')
    print(f'self-test: {len(cases) - wrong} passed, {wrong} failed')
    return wrong


def main(argv):
    if argv == ['--self-test']:
        return 1 if self_test() else 0
    args = [a for a in argv if a != '--graph']
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    render = os.path.join(os.path.abspath(root), 'render')
    if not os.path.isdir(render):
        print(f'no folder {render}')
        return 2
    graph = folder_graph(render)
    if '--graph' in argv:
        for v in sorted(graph):
            print(f'{v} -> {", ".join(sorted(graph[v])) or "(nothing)"}')
    cycles = find_cycles(graph)
    if not cycles:
        print(f'no include cycle between the {len(graph)} sub-folders of render/')
        return 0
    for cycle in cycles:
        print('include cycle: ' + ' -> '.join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            file, number, text = graph[a][b][0]
            more = len(graph[a][b]) - 1
            print(f'  {a} -> {b}: {file}:{number}: {text}' + (f' (and {more} more)' if more else ''))
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
