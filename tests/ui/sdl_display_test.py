#!/usr/bin/env python3
"""The sdl2 display backend on a real X server.

sdl_display_test.py CASE UI_DEMO PROBE

Each case starts Xvfb on a free display (-displayfd; 1280 x 1024 x 24, no window manager), runs
ui_demo or ui_sdl_probe on it with the sdl2 backend, drives it as a person would (xdotool types,
clicks and moves the keyboard; xclip copies; xrdb sets the resources), takes screenshots of the
root window with ImageMagick's `import` (sdl_*.png in the working folder) and checks their
pixels, and stops the server by its pid. Without the tools the case skips (exit 77) with the
reason, under CI=true it fails.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import types

from PIL import Image, ImageChops

SKIP = 77
TOOLS = ("Xvfb", "xdotool", "import", "xclip", "xrdb", "xwininfo", "xprop")
SCREEN = (1280, 1024)
IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "resources",
                      "images")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Xvfb:
    """An X server on a display of its own, stopped by its pid."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.time()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.log.seek(0)
                raise Failure("Xvfb did not start: " + self.log.read().decode(errors="replace"))
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("VEXIL_UI_SCALE", None)
        self.env.pop("VEXIL_UI_BACKEND", None)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run(args, env, timeout=20, data=None):
    r = subprocess.run(args, env=env, timeout=timeout, input=data, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")


def screenshot(x, name):
    code, _, err = run(["import", "-window", "root", name], x.env)
    check(code == 0, "import failed: " + err)
    return Image.open(name).convert("RGB")


def geometry(x, window):
    """The absolute x, y, width and height of an X11 window."""
    code, out, err = run(["xwininfo", "-id", str(window)], x.env)
    check(code == 0, "xwininfo failed: " + err)
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return tuple(int(values[k]) for k in
                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def same_pixels(shot, picture, at, what):
    """The screenshot shows the picture at `at` (what of it lies on the screen), pixel for pixel."""
    x, y = at
    w = min(picture.width, SCREEN[0] - x)
    h = min(picture.height, SCREEN[1] - y)
    region = shot.crop((x, y, x + w, y + h))
    expected = picture.convert("RGB").crop((0, 0, w, h))
    box = ImageChops.difference(region, expected).getbbox()
    check(box is None, "%s: the screen differs from the window's pixels within %s" % (what, box))


def rgb(pixel):
    return "%02X%02X%02X" % pixel


class Process:
    """A program under test with a line protocol on its standard output."""

    def __init__(self, args, env):
        self.args = args
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""
        self.lines = []

    def expect(self, prefix, timeout=30):
        deadline = time.time() + timeout
        while True:
            while b"\n" in self.pending:
                line, _, self.pending = self.pending.partition(b"\n")
                text = line.decode(errors="replace")
                self.lines.append(text)
                if text.startswith("FAIL:"):
                    raise Failure("%s: %s" % (os.path.basename(self.args[0]), text))
                if text.startswith(prefix):
                    return text[len(prefix):].strip()
            left = deadline - time.time()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0, left))
            chunk = os.read(self.proc.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                raise Failure("%s: no \"%s\" (%s); it said: %s; stderr: %s" % (
                    os.path.basename(self.args[0]), prefix,
                    "it ended" if ready else "timed out", self.lines, self.stderr_text()))
            self.pending += chunk

    def answer(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def stderr_text(self):
        if self.proc.poll() is None:
            return "(running)"
        return self.proc.stderr.read().decode(errors="replace")[-2000:]

    def finish(self, timeout=20):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("%s did not end" % os.path.basename(self.args[0]))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def demo_window(x, demo, env, page="core", title="Core page"):
    """Starts a page of ui_demo on the display and finds its window by its pid."""
    p = Process([demo, "--page", page, "--backend", "sdl2"], env)
    code, out, err = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                          str(p.proc.pid)], env, timeout=30)
    check(code == 0 and out.split(), "no visible window of ui_demo: " + err + p.stderr_text())
    window = int(out.split()[0])
    _, props, _ = run(["xprop", "-id", str(window), "_NET_WM_PID", "WM_NAME"], env)
    check("= %d" % p.proc.pid in props and '"%s"' % title in props,
          "the window does not carry ui_demo's pid and title: " + props)
    return p, window


def headless_shot(demo, name, scale=None):
    args = [demo, "--page", "core", "--shot", name] + (["--scale", str(scale)] if scale else [])
    code, _, err = run(args, dict(os.environ, VEXIL_UI_BACKEND="headless"))
    check(code == 0, "the headless page did not render: " + err)
    return Image.open(name)


def wait_for_exit(p, what):
    try:
        code = p.proc.wait(20)
    except subprocess.TimeoutExpired:
        raise Failure("ui_demo did not end after " + what)
    check(code == 0, "ui_demo ended with %d after %s: %s" % (code, what, p.stderr_text()))


def case_close(x, demo, probe):
    # The page as the display shows it is the headless page; Alt+F4 closes it and ui_demo ends.
    p, window = demo_window(x, demo, x.env)
    try:
        time.sleep(0.5)
        shot = screenshot(x, "sdl_core.png")
        left, top, w, h = geometry(x, window)
        check((w, h) == (640, 480), "the window is %dx%d" % (w, h))
        same_pixels(shot, headless_shot(demo, "sdl_core_headless.png"), (left, top), "core page")
        # No window manager: the default window procedure makes SC_CLOSE and WM_CLOSE of it.
        run(["xdotool", "key", "--window", str(window), "alt+F4"], x.env)
        wait_for_exit(p, "Alt+F4")
    finally:
        p.kill()


def case_wmclose(x, demo, probe):
    p, window = demo_window(x, demo, x.env)
    try:
        code, _, err = run([probe, "delete-window", str(window)], x.env)
        check(code == 0, "WM_DELETE_WINDOW was not sent: " + err)
        wait_for_exit(p, "the window manager's close")
    finally:
        p.kill()


def scaled_page(x, demo, env, name):
    p, window = demo_window(x, demo, env)
    try:
        time.sleep(0.5)
        left, top, w, h = geometry(x, window)
        check((w, h) == (1280, 960), "at scale 2 the window is %dx%d, not 1280x960" % (w, h))
        check((left, top) == (80, 80), "at scale 2 the window lies at %d,%d" % (left, top))
        shot = screenshot(x, name)
        same_pixels(shot, headless_shot(demo, "sdl_core_headless2.png", 2), (left, top),
                    "core page at scale 2")
        run(["xdotool", "key", "--window", str(window), "alt+F4"], env)
        wait_for_exit(p, "Alt+F4")
    finally:
        p.kill()


def case_scale(x, demo, probe):
    scaled_page(x, demo, dict(x.env, VEXIL_UI_SCALE="2"), "sdl_scale2.png")


def case_xftdpi(x, demo, probe):
    code, _, err = run(["xrdb", "-merge"], x.env, data=b"Xft.dpi: 192\n")
    check(code == 0, "xrdb failed: " + err)
    scaled_page(x, demo, x.env, "sdl_xftdpi.png")


def case_ime(x, demo, probe):
    folder = tempfile.mkdtemp(prefix="vexil-sdl-ime-")
    p = Process([probe, "ime", folder], x.env)
    try:
        frame = int(p.expect("FRAME"))
        p.expect("CHECKPOINT composing")
        left, top, _, _ = geometry(x, frame)
        shot = screenshot(x, "sdl_ime_composing.png")
        same_pixels(shot, Image.open(os.path.join(folder, "ime_composing.png")), (left, top),
                    "the composition")
        # The underlined "ni" (the composition's colour) below the text line, at the caret.
        band = shot.crop((left + 10, top + 10 + 34, left + 80, top + 10 + 40))
        check((0x1A, 0x4F, 0xB0) in [c for _, c in band.getcolors(4096)],
              "no underline below the composition")
        p.answer()
        p.expect("CHECKPOINT committed")
        shot = screenshot(x, "sdl_ime.png")
        same_pixels(shot, Image.open(os.path.join(folder, "ime_committed.png")), (left, top),
                    "the committed text")
        pad = shot.crop((left + 10, top + 10, left + 200, top + 70))
        colours = [c for _, c in pad.getcolors(65536)]
        check((0x1A, 0x4F, 0xB0) not in colours, "the composition is still shown")
        check(any(max(c) < 0x40 for c in colours), "no committed text")
        p.answer()
        check(p.finish() == 0, "the probe failed: " + p.stderr_text())
    finally:
        p.kill()
        shutil.rmtree(folder, ignore_errors=True)


def case_worker(x, demo, probe):
    folder = tempfile.mkdtemp(prefix="vexil-sdl-worker-")
    p = Process([probe, "worker", folder], x.env)

    def centre(shot, window):
        left, top, w, h = geometry(x, window)
        return rgb(shot.getpixel((left + w // 2, top + h // 2)))

    try:
        main = int(p.expect("MAIN"))
        worker = int(p.expect("WORKER"))
        p.expect("CHECKPOINT shown")
        shot = screenshot(x, "sdl_worker.png")
        check(centre(shot, main) == "2F6FDB", "the main thread's window shows " + centre(shot, main))
        check(centre(shot, worker) == "3DAA4C", "the worker's window shows " + centre(shot, worker))
        p.answer()
        p.expect("CHECKPOINT updated")
        shot = screenshot(x, "sdl_worker_updated.png")
        check(centre(shot, worker) == "D93025",
              "the worker's window did not update: " + centre(shot, worker))
        p.answer()
        check(p.finish() == 0, "the probe failed: " + p.stderr_text())
    finally:
        p.kill()
        shutil.rmtree(folder, ignore_errors=True)


def dropdown(x, probe, other, frame_y, shot_name):
    folder = tempfile.mkdtemp(prefix="vexil-sdl-dropdown-")
    p = Process([probe, "dropdown", str(frame_y), folder], x.env)
    try:
        frame = int(p.expect("FRAME"))
        p.expect("CHECKPOINT frame")
        run(["xdotool", "windowfocus", "--sync", str(frame)], x.env)
        p.answer()
        values = [int(v) for v in p.expect("LIST").split()]
        window, expected = values[0], tuple(values[1:])
        p.expect("CHECKPOINT open")
        check(geometry(x, window) == expected,
              "the list lies at %s, not %s" % (geometry(x, window), expected))
        fleft, ftop, _, _ = geometry(x, frame)
        field_top, field_bottom = ftop + 20, ftop + 44
        lx, ly, lw, lh = expected
        below = ly == field_bottom
        check(below or ly + lh == field_top, "the list is neither below nor above the field")
        shot = screenshot(x, shot_name)
        check(rgb(shot.getpixel((lx + lw - 20, ly + 10))) == "FFF6D5", "the list is not shown")
        # The third item commits.
        run(["xdotool", "mousemove", str(lx + 40), str(ly + 1 + 2 * 20 + 10), "click", "1"], x.env)
        p.answer()
        check(p.expect("COMMITTED") == "Item 3", "another item was committed")
        p.expect("LIST")
        p.expect("CHECKPOINT reopened")
        # The keyboard moves to another program: the list closes.
        run(["xdotool", "windowfocus", "--sync", str(other)], x.env)
        p.answer()
        p.expect("CLOSED")
        p.expect("CHECKPOINT done")
        code = p.finish()
        check(code == 0, "the probe failed (%d): %s" % (code, p.stderr_text()))
        return below
    finally:
        p.kill()
        shutil.rmtree(folder, ignore_errors=True)


def case_dropdown(x, demo, probe):
    other = Process([probe, "xwindow"], x.env)
    try:
        window = int(other.expect("XWINDOW"))
        check(dropdown(x, probe, window, 100, "sdl_dropdown.png"), "the list did not open below")
        check(not dropdown(x, probe, window, 880, "sdl_dropdown_above.png"),
              "near the bottom the list did not open above")
    finally:
        other.finish()


def combo(x, probe, frame_y, shot_name):
    """The window system's drop-down list box: a click opens its list (below, or above near the
    bottom), a click on the third row chooses it. Returns whether the list opened below."""
    p = Process([probe, "combo", str(frame_y)], x.env)
    try:
        frame = int(p.expect("FRAME"))
        bx, by, bw, bh = [int(v) for v in p.expect("BOX").split()]
        p.expect("CHECKPOINT frame")
        run(["xdotool", "windowfocus", "--sync", str(frame)], x.env)
        run(["xdotool", "mousemove", str(bx + 40), str(by + bh // 2), "click", "1"], x.env)
        p.answer()
        values = [int(v) for v in p.expect("LIST").split()]
        window, expected, row = values[0], tuple(values[1:5]), values[5]
        p.expect("CHECKPOINT open")
        check(geometry(x, window) == expected,
              "the list lies at %s, not %s" % (geometry(x, window), expected))
        lx, ly, lw, lh = expected
        check(lh == 12 * row + 2, "the list is %d high, not 12 rows of %d" % (lh, row))
        check(lx == bx and lw == bw, "the list is not as wide as the box")
        below = ly == by + bh
        check(below or ly + lh == by, "the list is neither below nor above the box")
        shot = screenshot(x, shot_name)
        # A white row, away from its text and the scroll bar.
        check(rgb(shot.getpixel((lx + lw // 2, ly + 1 + 5 * row + row // 2))) == "FFFFFF",
              "the list's rows are not shown")
        run(["xdotool", "mousemove", str(lx + 30), str(ly + 1 + 2 * row + row // 2), "click", "1"],
            x.env)
        p.answer()
        chosen = p.expect("CHOSEN").split()
        check(chosen[:2] == ["Item", "3"], "another item was chosen: %s" % chosen)
        # CBN_SETFOCUS, CBN_DROPDOWN, then CBN_SELENDOK, CBN_CLOSEUP and CBN_SELCHANGE once each.
        check(chosen[2:] == ["3", "7", "9", "8", "1"], "the notifications were %s" % chosen[2:])
        p.expect("CHECKPOINT done")
        p.answer()
        code = p.finish()
        check(code == 0, "the probe failed (%d): %s" % (code, p.stderr_text()))
        return below
    finally:
        p.kill()


def case_combo(x, demo, probe):
    check(combo(x, probe, 100, "sdl_combo.png"), "the list did not open below")
    check(not combo(x, probe, 880, "sdl_combo_above.png"),
          "near the bottom the list did not open above")


def case_clipboard(x, demo, probe):
    runtime = tempfile.mkdtemp(prefix="vexil-sdl-run-")
    os.chmod(runtime, 0o700)
    env = dict(x.env, XDG_RUNTIME_DIR=runtime)
    put = Process([probe, "clip-put"], env)
    expected_block = "5658370001000000000100" + "00" + "".join("%02x" % i for i in range(256))

    def get():
        code, out, err = run([probe, "clip-get"], env)
        check(code == 0, "clip-get failed: " + err)
        said = dict(line.partition(" ")[::2] for line in out.splitlines())
        return said.get("BLOCK"), said.get("TEXT")

    try:
        put.expect("PUT")
        put.expect("CHECKPOINT holding")
        code, out, _ = run(["xclip", "-o", "-selection", "clipboard"], env)
        check(out == "report items\n汉字 😀", "other programs read %r" % out)
        block, text = get()
        check(block == expected_block, "another process read the block %s" % block)
        check(text == "report items\\r\\n汉字 😀", "another process read the text %r" % text)
        # A copy in another program drops the block.
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], env=env, input=b"other\ntext",
                       timeout=10, check=True)
        block, text = get()
        check(block == "NONE", "the block outlived another program's copy")
        check(text == "other\\r\\ntext", "the other program's text reads %r" % text)
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], env=env, input=b"a\xffb",
                       timeout=10, check=True)
        _, text = get()
        check(text == "a\ufffdb", "text that is not UTF-8 reads %r" % text)
        check(put.finish() == 0, "clip-put failed: " + put.stderr_text())
    finally:
        put.kill()
        shutil.rmtree(runtime, ignore_errors=True)


def held_keys(env, probe):
    code, out, err = run([probe, "held-keys"], env)
    check(code == 0 and out.startswith("HELD"), "the probe did not read the keyboard: " + err)
    return out.split()[1:]


def close_edit_page(p, window, env, probe, what):
    """Closes an edit page by Alt+F4 as the program with the keyboard and returns the text it
    prints as it closes. xdotool sends the keys to the focused window through XTEST, releases
    included: given --window, it sends a release to the window itself once the window lost the
    focus, meets the window gone (it closes on the key's press) and ends with Alt and F4 held
    down in the X server, which the next program to get the keyboard then sees held."""
    run(["xdotool", "windowfocus", "--sync", str(window)], env)
    code, _, err = run(["xdotool", "key", "--delay", "30", "alt+F4"], env)
    check(code == 0, "%s: xdotool failed: %s" % (what, err))
    try:
        text = p.expect("TEXT", timeout=20)
    except Failure as e:
        raise Failure("%s: %s" % (what, e))
    wait_for_exit(p, "the close of " + what)
    held = held_keys(env, probe)
    check(not held, "after the close of %s the X server holds the keys %s" % (what, held))
    return text


def case_edit(x, demo, probe):
    # Typed into the edit page's edit, shown, copied to another program and pasted into a second
    # ui_demo process through the desktop's clipboard; once the second closes, the keyboard comes
    # back to the first.
    runtime = tempfile.mkdtemp(prefix="vexil-sdl-run-")
    os.chmod(runtime, 0o700)
    env = dict(x.env, XDG_RUNTIME_DIR=runtime)
    x = types.SimpleNamespace(env=env)  # the display, with the private runtime folder
    a, wa = demo_window(x, demo, env, "edit", "Edit page")
    b = None
    try:
        time.sleep(0.5)
        run(["xdotool", "windowfocus", "--sync", str(wa)], env)
        run(["xdotool", "type", "--delay", "30", "Report line one"], env)
        run(["xdotool", "key", "--delay", "30", "Return"], env)
        run(["xdotool", "type", "--delay", "30", "and two"], env)
        time.sleep(0.5)
        left, top, w, h = geometry(x, wa)
        check((w, h) == (640, 480), "the edit page is %dx%d" % (w, h))
        shot = screenshot(x, "sdl_edit.png")

        def inked(y0, y1, x1=640):
            band = shot.crop((left, top + y0, left + x1, top + y1))
            return sum(n for n, c in band.getcolors(1 << 20) if max(c) < 0x60)

        # Two lines of dark text at the top (11 pt: about 18 pixels a line), white below them.
        check(inked(0, 18) > 80, "no text on the first line")
        check(inked(18, 36) > 50, "no text on the second line")
        check(inked(40, 480) == 0, "ink below the two lines")
        check(rgb(shot.getpixel((left + 600, top + 400))) == "FFFFFF", "the edit does not fill the page")
        run(["xdotool", "key", "--delay", "30", "ctrl+a", "ctrl+c"], env)
        time.sleep(0.3)
        code, out, _ = run(["xclip", "-o", "-selection", "clipboard"], env)
        check(code == 0 and out == "Report line one\nand two", "other programs read %r" % out)
        b, wb = demo_window(x, demo, env, "edit", "Edit page")
        time.sleep(0.5)
        run(["xdotool", "windowfocus", "--sync", str(wb)], env)
        run(["xdotool", "key", "--delay", "30", "ctrl+v"], env)
        time.sleep(0.3)
        pasted = close_edit_page(b, wb, env, probe, "the second process")
        check(pasted == "Report line one\\r\\nand two", "the second process pasted %r" % pasted)
        # The first process gets the keyboard back: it takes a third line and Alt+F4 closes it.
        run(["xdotool", "windowfocus", "--sync", str(wa)], env)
        run(["xdotool", "key", "--delay", "30", "ctrl+End", "Return"], env)
        run(["xdotool", "type", "--delay", "30", "three"], env)
        typed = close_edit_page(a, wa, env, probe, "the first process")
        check(typed == "Report line one\\r\\nand two\\r\\nthree",
              "the first process holds %r" % typed)
    finally:
        a.kill()
        if b:
            b.kill()
        shutil.rmtree(runtime, ignore_errors=True)


def case_menu(x, demo, probe):
    # A right click on the edit page opens the edit's context menu: a popup of its own on the
    # screen at the pointer, drawn in the menu colour with its texts; its keys reach it (A is
    # Select All) and the menu closes, the edit's whole text then copied for another program.
    runtime = tempfile.mkdtemp(prefix="vexil-sdl-run-")
    os.chmod(runtime, 0o700)
    env = dict(x.env, XDG_RUNTIME_DIR=runtime)
    x = types.SimpleNamespace(env=env)
    p, window = demo_window(x, demo, env, "edit", "Edit page")
    try:
        time.sleep(0.5)
        run(["xdotool", "windowfocus", "--sync", str(window)], env)
        run(["xdotool", "type", "--delay", "30", "menu text"], env)
        left, top, _, _ = geometry(x, window)
        at = (left + 200, top + 150)
        before = screenshot(x, "sdl_menu_before.png")
        run(["xdotool", "mousemove", "--sync", str(at[0]), str(at[1])], env)
        run(["xdotool", "click", "3"], env)
        time.sleep(0.8)
        _, opened, _ = run(["xdotool", "getwindowfocus"], env)
        check(opened.strip() == str(window), "the open menu took the keyboard: %r" % opened)
        shot = screenshot(x, "sdl_menu.png")
        # Right and below the pointer: the popup's menu-coloured face with dark text on it.
        box = (at[0] + 2, at[1] + 2, at[0] + 110, at[1] + 150)
        face = shot.crop(box)
        colours = dict((rgb(c), n) for n, c in face.getcolors(1 << 20))
        check(colours.get("F0F0F0", 0) > 4000, "no menu face below the pointer: %s" % sorted(
            colours.items(), key=lambda kv: -kv[1])[:4])
        check(sum(n for n, c in face.getcolors(1 << 20) if max(c) < 0x60) > 60,
              "no menu texts below the pointer")
        check(rgb(before.getpixel((at[0] + 50, at[1] + 50))) == "FFFFFF",
              "the edit was not white before the menu")
        run(["xdotool", "key", "--delay", "30", "a"], env)
        time.sleep(0.5)
        after = screenshot(x, "sdl_menu_after.png")
        check(rgb(after.getpixel((at[0] + 50, at[1] + 50))) == "FFFFFF",
              "the menu did not close after its key")
        # The frame kept the keyboard while its menu was open, and has it still.
        _, focus, _ = run(["xdotool", "getwindowfocus"], env)
        check(focus.strip() == str(window), "the keyboard is with %r, not the page" % focus)
        run(["xdotool", "key", "--delay", "30", "ctrl+c"], env)
        time.sleep(0.5)
        code, out, err = run(["xclip", "-o", "-selection", "clipboard"], env)
        check(code == 0 and out == "menu text", "Select All of the menu copied %r (%s)" % (out, err))
        typed = close_edit_page(p, window, env, probe, "the menu's page")
        check(typed == "menu text", "the page holds %r" % typed)
    finally:
        p.kill()
        shutil.rmtree(runtime, ignore_errors=True)


def case_contextmenu(x, demo, probe):
    # The complex page's preview pane: a right click opens context menu 231 at the pointer; a
    # click on its third item (after its first separator) sends that item's command, 25049,
    # which the frame prints, and the menu is gone from the screen; the frame keeps the keyboard.
    p, window = demo_window(x, demo, x.env, "complex", "Vexil Designer")
    try:
        time.sleep(0.5)
        left, top, w, h = geometry(x, window)
        at = (left + w - 200, top + h - 150)
        before = screenshot(x, "sdl_contextmenu_before.png")
        check(rgb(before.getpixel((at[0] + 50, at[1] + 50))) == "FFFFFF",
              "the pane is not white before the menu")
        run(["xdotool", "mousemove", "--sync", str(at[0]), str(at[1])], x.env)
        run(["xdotool", "click", "3"], x.env)
        time.sleep(0.8)
        shot = screenshot(x, "sdl_contextmenu.png")
        face = shot.crop((at[0] + 2, at[1] + 2, at[0] + 110, at[1] + 140))
        colours = dict((rgb(c), n) for n, c in face.getcolors(1 << 20))
        check(colours.get("F0F0F0", 0) > 4000, "no menu face at the pointer: %s" % sorted(
            colours.items(), key=lambda kv: -kv[1])[:4])
        # The first separator's shadow line, down a column right of the gutter: the rows above
        # it are the first two items, the third item's row lies below it.
        column = at[0] + 60
        line = next((y for y in range(at[1] + 4, at[1] + 140)
                     if rgb(shot.getpixel((column, y))) == "A0A0A0"), None)
        check(line is not None, "no separator in the menu")
        row = (line - 3 - (at[1] + 3)) // 2
        check(16 <= row <= 40, "the menu's rows are %d pixels high" % row)
        third = (column, line + 4 + row // 2)
        run(["xdotool", "mousemove", "--sync", str(third[0]), str(third[1])], x.env)
        time.sleep(0.3)
        hovered = screenshot(x, "sdl_contextmenu_hover.png")
        check(rgb(hovered.getpixel((third[0] - 40, third[1]))) == "3399FF",
              "the third item is not highlighted under the pointer: %s" %
              rgb(hovered.getpixel((third[0] - 40, third[1]))))
        run(["xdotool", "click", "1"], x.env)
        check(p.expect("COMMAND", timeout=10) == "25049", "the menu sent another command")
        time.sleep(0.3)
        after = screenshot(x, "sdl_contextmenu_after.png")
        check(rgb(after.getpixel((at[0] + 50, at[1] + 50))) == "FFFFFF",
              "the menu did not close after the click")
        # The frame kept the keyboard: Alt+F4 closes it.
        run(["xdotool", "windowfocus", "--sync", str(window)], x.env)
        run(["xdotool", "key", "--delay", "30", "alt+F4"], x.env)
        wait_for_exit(p, "Alt+F4 after the menu")
    finally:
        p.kill()


def shown_cursor(env, probe, name):
    """The cursor the X server shows, as an RGBA image (written to `name`) and its hot spot."""
    raw = name + ".argb"
    code, out, err = run([probe, "cursor", raw], env)
    check(code == 0 and out.startswith("CURSOR"), "the probe read no cursor: " + out + err)
    w, h, hx, hy = (int(v) for v in out.split()[1:5])
    with open(raw, "rb") as f:
        image = Image.frombytes("RGBA", (w, h), f.read(), "raw", "BGRA")
    os.remove(raw)
    image.save(name)
    return image, (hx, hy)


def same_cursor(shown, picture, what):
    """The X server's cursor shows the picture: the same alpha and, premultiplied by it, the same
    colour (SDL hands the server its colours plain or premultiplied, as its version has it)."""
    check(shown.size == picture.size, "%s: the cursor is %s, not %s" % (what, shown.size,
                                                                        picture.size))

    def premultiplied(c):
        return tuple((v * c[3] + 127) // 255 for v in c[:3])

    worst = None
    for i, (got, want) in enumerate(zip(shown.getdata(), picture.getdata())):
        ok = abs(got[3] - want[3]) <= 1 and any(
            max(abs(a - b) for a, b in zip(seen, premultiplied(want))) <= 2
            for seen in (premultiplied(got), got[:3]))
        if not ok and worst is None:
            worst = (i % shown.width, i // shown.width, got, want)
    if worst:
        raise Failure("%s: at %d,%d the cursor has %s, its image %s" % ((what,) + worst))


def case_cursor(x, demo, probe):
    # Over the edit the pointer is the window system's own I-beam, with its hot spot, at the
    # display's scale.
    ibeam = Image.open(os.path.join(IMAGES, "idc_ibeam.png")).convert("RGBA")
    for scale in (1, 2):
        env = dict(x.env, VEXIL_UI_SCALE=str(scale))
        p, window = demo_window(x, demo, env, "edit", "Edit page")
        try:
            time.sleep(0.3)
            left, top, w, h = geometry(x, window)
            run(["xdotool", "mousemove", str(left + w // 2), str(top + h // 3)], env)
            time.sleep(0.3)
            shown, hot = shown_cursor(env, probe, "sdl_cursor_ibeam%d.png" % scale)
            check(hot == (16 * scale, 16 * scale), "at scale %d the hot spot is %s" % (scale, hot))
            same_cursor(shown, ibeam.resize((32 * scale, 32 * scale), Image.NEAREST),
                        "the I-beam at scale %d" % scale)
            close_edit_page(p, window, env, probe, "the edit page at scale %d" % scale)
        finally:
            p.kill()


def case_drag(x, demo, probe):
    """The drag image lies over whichever window is under it, blended, and goes when the drag
    ends (the X server's own screenshots)."""
    p = Process([probe, "drag"], x.env)
    try:
        first, second = [int(v) for v in p.expect("WINDOWS").split()]
        check(geometry(x, first)[:2] == (100, 100) and geometry(x, second)[:2] == (500, 100),
              "the windows are not where they were put")

        def near(pixel, want, what):
            check(all(abs(a - b) <= 8 for a, b in zip(pixel, want)), "%s: %s, not %s" %
                  (what, rgb(pixel), rgb(tuple(want))))

        over = tuple(int(v) for v in p.expect("SPOT").split())
        p.expect("CHECKPOINT over")
        shot = screenshot(x, "sdl_drag_over.png")
        # 70 % of the image's red over the window's teal.
        near(shot.getpixel(over), (161, 84, 72), "the image over the second window")
        p.answer()
        moved = tuple(int(v) for v in p.expect("SPOT").split())
        p.expect("CHECKPOINT moved")
        shot = screenshot(x, "sdl_drag_moved.png")
        near(shot.getpixel(moved), (219, 101, 93), "the image over the first window")
        near(shot.getpixel(over), (0x1F, 0xA8, 0x9A), "the second window where the image was")
        p.answer()
        check(p.expect("SPOT") == "NONE", "the drag is still shown")
        p.expect("CHECKPOINT ended")
        shot = screenshot(x, "sdl_drag_ended.png")
        near(shot.getpixel(moved), (0xE0, 0xE0, 0xE0), "the first window after the drag")
        p.answer()
        check(p.finish() == 0, "the probe failed: " + p.stderr_text())
    finally:
        p.kill()


CASES = {
    "close": case_close,
    "wmclose": case_wmclose,
    "scale": case_scale,
    "xftdpi": case_xftdpi,
    "ime": case_ime,
    "worker": case_worker,
    "dropdown": case_dropdown,
    "combo": case_combo,
    "clipboard": case_clipboard,
    "edit": case_edit,
    "cursor": case_cursor,
    "drag": case_drag,
    "menu": case_menu,
    "contextmenu": case_contextmenu,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print("usage: sdl_display_test.py CASE UI_DEMO PROBE; cases: " + ", ".join(CASES))
        return 2
    case, demo, probe = sys.argv[1:]
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        reason = "the display tests need " + ", ".join(missing) + " (tools/install-deps.sh)"
        if os.environ.get("CI") == "true":
            print("FAILED: " + reason)
            return 1
        print("skipped: " + reason)
        return SKIP
    try:
        with Xvfb() as x:
            CASES[case](x, demo, probe)
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED %s: %s" % (case, e))
        return 1
    print("passed: " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
