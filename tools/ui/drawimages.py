"""Draws the window system's own images (ui/resources/images/): the system icons (IDI_*) at
32 x 32 with 16 x 16 small ones, the system cursors (IDC_*) and the component's cursors of
32 x 32, in the window system's flat look. Each is drawn four times larger and scaled down, for
smooth edges; cursors are black with a white outline, so that they show on any background.

Run with Pillow: /usr/bin/python3 tools/ui/drawimages.py [--check]
(--check writes nothing and fails when a committed image differs from what it draws.)
The hot spots are in ui/resources/ui.json.
"""

import io
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "ui", "resources", "images")
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
K = 4  # supersampling

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
BLUE = (33, 110, 210, 255)
RED = (214, 48, 49, 255)
YELLOW = (247, 197, 45, 255)
GREEN = (39, 160, 80, 255)


def canvas(size):
    im = Image.new("RGBA", (size * K, size * K), (0, 0, 0, 0))
    return im, ImageDraw.Draw(im)


def done(im, size):
    return im.resize((size, size), Image.LANCZOS)


def s(points):
    return [(x * K, y * K) for x, y in points]


def glyph(d, text, box, fill, size):
    font = ImageFont.truetype(BOLD, int(size * K))
    l, t, r, b = d.textbbox((0, 0), text, font=font)
    cx = (box[0] + box[2]) * K / 2 - (l + r) / 2
    cy = (box[1] + box[3]) * K / 2 - (t + b) / 2
    d.text((cx, cy), text, font=font, fill=fill)


# ---- Icons (drawn on a 32 grid, scaled to each size)

def icon_circle(colour, text):
    def draw(size):
        im, d = canvas(32)
        d.ellipse(s([(2, 2), (30, 30)]), fill=colour)
        glyph(d, text, (2, 2, 30, 30), WHITE, 20)
        return done(im, size)
    return draw


def icon_error(size):
    im, d = canvas(32)
    d.ellipse(s([(2, 2), (30, 30)]), fill=RED)
    d.line(s([(10, 10), (22, 22)]), fill=WHITE, width=4 * K)
    d.line(s([(22, 10), (10, 22)]), fill=WHITE, width=4 * K)
    return done(im, size)


def icon_warning(size):
    im, d = canvas(32)
    d.polygon(s([(16, 2), (31, 29), (1, 29)]), fill=YELLOW)
    glyph(d, "!", (1, 9, 31, 29), BLACK, 18)
    return done(im, size)


def icon_application(size):
    im, d = canvas(32)
    d.rectangle(s([(2, 4), (29, 27)]), fill=WHITE, outline=(90, 90, 90, 255), width=K)
    d.rectangle(s([(3, 5), (28, 10)]), fill=BLUE)
    for y in (14, 18, 22):
        d.rectangle(s([(6, y), (25, y + 1)]), fill=(180, 190, 205, 255))
    return done(im, size)


ICONS = {
    "idi_application": icon_application,
    "idi_error": icon_error,
    "idi_question": icon_circle(BLUE, "?"),
    "idi_warning": icon_warning,
    "idi_information": icon_circle(BLUE, "i"),
}


# ---- Cursors (32 x 32, black with a white outline)

def cursor(shapes):
    """shapes: polygons (lists of points) and ("line", points, width) entries on a 32 grid."""
    im, d = canvas(32)
    for outline, colour in ((True, WHITE), (False, BLACK)):
        for shape in shapes:
            if shape[0] == "line":
                _, pts, w = shape
                d.line(s(pts), fill=colour, width=int((w + (2 if outline else 0)) * K), joint="curve")
            elif shape[0] == "ellipse":
                _, box, w = shape
                grow = 1 if outline else 0
                b = [(box[0][0] - grow, box[0][1] - grow), (box[1][0] + grow, box[1][1] + grow)]
                d.ellipse(s(b), outline=colour, width=int((w + (2 if outline else 0)) * K))
            else:
                if outline:
                    d.polygon(s(shape), fill=colour, outline=colour, width=2 * K)
                else:
                    d.polygon(s(shape), fill=colour)
    return done(im, 32)


ARROW = [(1, 1), (1, 22), (6, 17), (10, 26), (13, 25), (9, 16), (16, 16)]


def double_arrow(a, b):
    """A two-headed arrow from point a to point b."""
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = (dx * dx + dy * dy) ** 0.5
    ux, uy = dx / length, dy / length
    px, py = -uy, ux
    head = 6
    def tip(x, y, sx, sy):
        return [(x, y), (x + sx * head + px * head, y + sy * head + py * head),
                (x + sx * head - px * head, y + sy * head - py * head)]
    return [tip(ax, ay, ux, uy), tip(bx, by, -ux, -uy),
            ("line", [(ax + ux * 4, ay + uy * 4), (bx - ux * 4, by - uy * 4)], 2)]


def hand(closed):
    palm = [(9, 14), (23, 14), (24, 22), (20, 29), (12, 29), (8, 22)]
    fingers = [] if closed else [[(10, 6), (13, 6), (13, 15), (10, 15)], [(13, 4), (16, 4), (16, 15), (13, 15)],
                                 [(16, 5), (19, 5), (19, 15), (16, 15)], [(19, 7), (22, 7), (22, 15), (19, 15)]]
    knuckles = [[(10, 11), (22, 11), (22, 15), (10, 15)]] if closed else []
    thumb = [(8, 22), (4, 16), (6, 14), (10, 18)]
    return fingers + knuckles + [palm, thumb]


CURSORS = {
    "idc_arrow": [ARROW],
    "idc_ibeam": [("line", [(12, 4), (20, 4)], 2), ("line", [(16, 4), (16, 28)], 2), ("line", [(12, 28), (20, 28)], 2)],
    "idc_wait": [[(9, 4), (23, 4), (23, 7), (17, 16), (23, 25), (23, 28), (9, 28), (9, 25), (15, 16), (9, 7)]],
    "idc_cross": [("line", [(16, 3), (16, 29)], 2), ("line", [(3, 16), (29, 16)], 2)],
    "idc_uparrow": [[(16, 2), (24, 12), (19, 12), (19, 28), (13, 28), (13, 12), (8, 12)]],
    "idc_sizenwse": double_arrow((6, 6), (26, 26)),
    "idc_sizenesw": double_arrow((26, 6), (6, 26)),
    "idc_sizewe": double_arrow((3, 16), (29, 16)),
    "idc_sizens": double_arrow((16, 3), (16, 29)),
    "idc_sizeall": double_arrow((3, 16), (29, 16)) + double_arrow((16, 3), (16, 29)),
    "idc_no": [("ellipse", [(6, 6), (26, 26)], 3), ("line", [(9, 23), (23, 9)], 3)],
    "idc_hand": [[(12, 2), (15, 2), (15, 14), (12, 14)]] + hand(False)[1:],
    "idc_appstarting": [ARROW, [(18, 18), (28, 18), (28, 20), (24, 24), (28, 28), (28, 30), (18, 30), (18, 28), (22, 24), (18, 20)]],
    # The component's cursors (resources 225 .. 264).
    "pan_open": hand(False),
    "pan_closed": hand(True),
    "magnify": [("ellipse", [(4, 4), (20, 20)], 3), ("line", [(18, 18), (28, 28)], 4), ("line", [(9, 12), (15, 12)], 2),
                ("line", [(12, 9), (12, 15)], 2)],
    "finger": [[(12, 2), (15, 2), (15, 14), (12, 14)]] + hand(False)[1:],
    "affirm": [ARROW, ("line", [(17, 24), (21, 28), (29, 18)], 3)],
    "negative": [ARROW, ("line", [(18, 19), (27, 28)], 3), ("line", [(27, 19), (18, 28)], 3)],
    "select": [("line", [(16, 3), (16, 29)], 2), ("line", [(3, 16), (29, 16)], 2),
               ("line", [(20, 20), (28, 20), (28, 28), (20, 28), (20, 20)], 1)],
    "column_move": double_arrow((3, 16), (29, 16)) + [("line", [(16, 6), (16, 26)], 2)],
}


def png(im):
    out = io.BytesIO()
    im.save(out, "PNG", optimize=True)
    return out.getvalue()


def images():
    files = {}
    for name, draw in ICONS.items():
        files[name + "_32.png"] = png(draw(32))
        files[name + "_16.png"] = png(draw(16))
    for name, shapes in CURSORS.items():
        files[name + ".png"] = png(cursor(shapes))
    return files


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, data in images().items():
        path = os.path.join(OUT, name)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old == data:
            continue
        stale.append(name)
        if not check:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if check and stale:
        print("images that differ from what tools/ui/drawimages.py draws: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
