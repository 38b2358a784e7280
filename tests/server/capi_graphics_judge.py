"""Judges the page raster of server_capi_graphics and of the batch test's customdraw.vxf (pdftoppm
at 96 dpi, so a pixel is a pixel of the report): the red ellipse, the blue path right of it and the green box below stand where the
program put them, and the green box is painted whole (a clip left by the custom drawing would cut
it away). With --picture, a magenta picture stretched over 2 x 0.5 cm stands 2.9 cm below the
ellipse's top, at its left edge.
    capi_graphics_judge.py PAGE.png [--picture]"""
import sys

from PIL import Image

CM = 96 / 2.54

im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
px = im.load()


def box(test):
    xs, ys, n = [], [], 0
    for y in range(h):
        for x in range(w):
            if test(px[x, y]):
                xs.append(x)
                ys.append(y)
                n += 1
    if not n:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1, n


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def blue(p):
    return p[2] > 200 and p[0] < 60 and p[1] < 60


def magenta(p):
    return p[0] > 200 and p[2] > 200 and p[1] < 60


def green(p):
    return p[1] > 100 and p[0] < 60 and p[2] < 60


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


r, b, g = box(red), box(blue), box(green)
check(r is not None and b is not None and g is not None, "red, blue and green all present")
if not failures:
    # The ellipse: 3 x 2 cm at (0.5, 0.5) cm in the drawn box.
    check(abs((r[2] - r[0]) - 3 * CM) < 4 and abs((r[3] - r[1]) - 2 * CM) < 4,
          "ellipse size %s" % (r,))
    # The green box: 8 x 1.5 cm at (1, 5.5) cm, the drawn box at (1, 1) cm: the ellipse lies
    # 0.5 cm right of the green box's left edge and 4 cm above its top.
    check(abs((g[2] - g[0]) - 8 * CM) < 4 and abs((g[3] - g[1]) - 1.5 * CM) < 4,
          "green box size %s" % (g,))
    check(abs((r[0] - g[0]) - 0.5 * CM) < 3 and abs((g[1] - r[1]) - 4 * CM) < 3,
          "ellipse position against the green box %s %s" % (r, g))
    # Painted whole: apart from its text, the box is green.
    area = (g[2] - g[0]) * (g[3] - g[1])
    check(g[4] > 0.85 * area, "green box painted whole: %d of %d" % (g[4], area))
    # The dashed blue path runs from 4 to 7.5 cm right of the drawn box's corner.
    check(b[0] > r[2] and abs((b[0] - r[0]) - 3.5 * CM) < 4 and abs((b[2] - r[0]) - 7 * CM) < 4,
          "blue path position %s" % (b,))
    if "--picture" in sys.argv[2:]:
        m = box(magenta)
        check(m is not None, "magenta picture present")
        if m is not None:
            check(abs((m[2] - m[0]) - 2 * CM) < 3 and abs((m[3] - m[1]) - 0.5 * CM) < 3,
                  "picture size %s" % (m,))
            check(abs(m[0] - r[0]) < 3 and abs((m[1] - r[1]) - 2.9 * CM) < 3,
                  "picture position %s against the ellipse %s" % (m, r))
print("; ".join(failures) if failures else "ok")
sys.exit(1 if failures else 0)
