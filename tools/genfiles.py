"""Writes or checks the files a generator under tools/ makes.

`sync(files, check, root)` takes {path: text}: without `check` it writes every file whose text
differs (making its folder); with `check` it writes nothing. It returns the paths (relative to
`root`) whose committed text differs from the generated one, for the generator to report.
"""

import os


def sync(files, check, root):
    stale = []
    for path, text in files.items():
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(os.path.relpath(path, root))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    return stale
