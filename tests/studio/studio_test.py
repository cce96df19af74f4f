#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""zek studio in headless Chromium against the native tools.

For each engine build of the page (sse2, plain): scores rendered through the
page's audio worklet must equal zekplay's WAV sample for sample, with and
without effects; for sse2 also the page's errors (in its hook and on screen),
score file and C source against zekmml, dropped WAVs against zekwav, and a
screenshot whose oscilloscope shows a trace.

  studio_test.py --site build/studio/site --bin build/native [--screenshot docs/studio.png]
"""

import argparse
import base64
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from cdp import Failure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Hand-written scores, each with the seconds to render: every tone set,
# envelopes, gates, pitch-down, ties, triplets, repeats, a loop that comes
# round several times, a master volume change inside it, and a mix loud
# enough to clip.
SCORES = [
    ("tones", 3.0, """
ABCD t150 l8
A @1 v10 E20,200 q6 o4 c e g >c
B @2 v12 E0,90 q4 o3 c g c g
C @3 v5 E150,40 o5 c4. d16 e16^8
D @4 v9 l16 o6 c r c r [c d e]3
"""),
    ("pitch-down", 2.5, """
AB t90
A @2 v8 P711 E0,136 q2 o5 c4 c4 c4
B @3 v4 P40 E91,272 o7 c2 r4
"""),
    ("loop", 6.0, """
ABC t200 l16
A @1 v6 o4 c e g e L M12 v9 [c d e f g a b >c<]2
B @4 v7 o2 c4 L [c8 g8]4
C @2 v3 o6 r4 L [e12 g12 b12]4
"""),
    ("clipping", 1.5, """
ABCDEF M255 v255 l2 o3
ABCDEF c g
"""),
]

# Scores with errors: the page must give zekmml's messages, at their places.
BAD = [
    "A o9 c\nB c d e\nC [c d\n",
    "ABC t120\nA c4 L d4\nB c4 L d8\nZ oops\n",
    "A v300 l0 c\n\nB E1,20000 P99999 >>>>>>>>c\n",
]


def run(args, cwd=None):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


class Studio:
    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp
        self.tool = lambda name, sub: os.path.join(os.path.abspath(args.bin), sub, name)
        self.failures = []

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.failures.append(what)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    # ---- native references

    def zekplay(self, name, text, seconds, effects=()):
        """zekplay -s NAME.mml: the WAV file's bytes. effects: [(eff path, [times])],
        rendered with 256-byte buffers like the worklet's 128-sample quanta."""
        self.write(name + ".mml", text)
        cmd = [self.tool("zekplay", "examples/zekplay"), "-s", self.path(name + ".mml"), "-t", str(seconds)]
        if effects:
            cmd += ["-b", "256"]
        for eff, times in effects:
            cmd += ["-e", eff + "@" + ",".join(str(t) for t in times)]
        status, _, err = run(cmd + [self.path(name + ".wav")])
        if status:
            raise Failure(f"zekplay {name}: {err.strip()}")
        return self.read(name + ".wav")

    # ---- the page

    def load(self, browser, engine):
        browser.open(f"{self.args.url}?engine={engine}")
        browser.eval("zek.ready")
        if browser.eval("zek.engine") != engine:
            raise Failure(f"the page loaded the {browser.eval('zek.engine')} engine, not {engine}")
        browser.eval("""window.b64 = (a) => {
            const u = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
            let s = '';
            for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));
            return btoa(s);
        }; window.bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0)); true""")

    def page_bytes(self, browser, expression):
        return base64.b64decode(browser.eval(f"({expression}).then(b64)"))

    def renders(self, browser, engine):
        demo = open(os.path.join(ROOT, "examples/zekplay/demo.mml")).read()
        for name, seconds, text in [("demo", 12.0, demo)] + SCORES:
            want = self.zekplay(name, text, seconds)[44:]
            got = self.page_bytes(browser, f"zek.render({json.dumps(text)}, {seconds})")
            self.check(got == want, f"{engine}: {name}, {seconds} s, equals zekplay{first_difference(got, want)}")
        # Effects over the demo: starts inside quanta, one effect twice at once.
        coin = self.path("coin.eff")
        effects = [(coin, [0.5, 1.003, 1.004, 2.9]), (coin, [1.0])]
        want = self.zekplay("demo-fx", demo, 4.0, effects)
        page_effects = "[" + ",".join(
            f"{{eff: bytes({json.dumps(base64.b64encode(self.read('coin.eff')).decode())}), at: {json.dumps(t)}}}"
            for _, t in effects) + "]"
        got = self.page_bytes(browser, f"zek.render({json.dumps(demo)}, 4.0, {{effects: {page_effects}}})")
        self.check(got == want[44:], f"{engine}: demo with effects equals zekplay -b 256 -e{first_difference(got, want[44:])}")
        # The download: the whole file, header included.
        got = self.page_bytes(browser, f"zek.wav({json.dumps(demo)}, 12.0)")
        self.check(got == self.read("demo.wav"), f"{engine}: the WAV download equals zekplay's file")

    def compiler(self, browser):
        demo = open(os.path.join(ROOT, "examples/zekplay/demo.mml")).read()
        got = self.page_bytes(browser, f"zek.compile({json.dumps(demo)}).then((r) => r.score)")
        self.write("song.mml", demo)
        run([self.tool("zekmml", "src/mml"), self.path("song.mml"), self.path("song.score")])
        self.check(got == self.read("song.score"), "the page's score file equals zekmml's")
        run([self.tool("zekmml", "src/mml"), "--c", "song", self.path("song.mml"), self.path("song.c")])
        got = browser.eval(f"zek.cSource({json.dumps(demo)}, 'song')")
        self.check(got == self.read("song.c").decode(), "the page's C source equals zekmml --c's")
        for i, text in enumerate(BAD):
            self.write("song.mml", text)
            status, _, err = run([self.tool("zekmml", "src/mml"), "song.mml", "song.score"], cwd=self.tmp)
            want = err.splitlines()
            errors = browser.eval(f"zek.compile({json.dumps(text)}).then((r) => r.errors)")
            got = [f"song.mml:{e['line']}:{e['col']}: error: {e['message']}" for e in errors]
            self.check(status == 2 and got == want, f"bad score {i + 1}: the page's errors equal zekmml's"
                       + ("" if got == want else f"\n      page:   {got}\n      zekmml: {want}"))
            self.editor_shows(browser, i + 1, text, errors)

    def editor_shows(self, browser, i, text, errors):
        """Typed into the editor, the errors are listed and their lines marked."""
        browser.eval(f"""(() => {{
            const t = document.getElementById('text');
            t.value = {json.dumps(text)};
            t.dispatchEvent(new Event('input'));
            return true; }})()""")
        want_list = [f"{e['line']}:{e['col']} {e['message']}" for e in errors]
        want_lines = sorted({e["line"] for e in errors})
        deadline = time.monotonic() + 10
        while True:
            shown = browser.eval("""({
                list: Array.from(document.querySelectorAll('#errors li'), (li) => li.textContent),
                lines: Array.from(document.querySelectorAll('#gutter div.error'), (d) => Number(d.textContent)) })""")
            if shown["list"] == want_list or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.check(shown["list"] == want_list and shown["lines"] == want_lines,
                   f"bad score {i}: the editor lists the errors and marks lines {want_lines}"
                   + ("" if shown["list"] == want_list else f"\n      shown: {shown}"))

    def drops(self, browser):
        """WAVs dropped onto the page convert as zekwav converts them."""
        wav = self.read("coin.wav")
        bad = [
            ("rate.wav", wav[:24] + struct.pack("<I", 44100) + wav[28:]),
            ("stereo.wav", wav[:22] + struct.pack("<H", 2) + wav[24:]),
            ("short.wav", wav[:20]),
            ("list.wav", wav[:36] + b"LIST" + wav[40:]),
            ("cut.wav", wav[:1000]),
            ("pcm.wav", wav[:8] + b"WAVX" + wav[12:]),
        ]
        for name, data in bad + [("coin.wav", wav)]:
            self.write(name, data)
            out = name[:-4] + ".eff"
            if os.path.exists(self.path(out)):
                os.remove(self.path(out))
            status, stdout, stderr = run([self.tool("zekwav", "src/tools/wav"), name, out], cwd=self.tmp)
            want = {"status": status, "stdout": stdout.splitlines(), "stderr": stderr.splitlines(),
                    "eff": base64.b64encode(self.read(out)).decode() if status == 0 else None}
            got = self.drop(browser, name, data)
            self.check(got == want, f"dropped {name}: zekwav's status {status}, messages and file"
                       + ("" if got == want else f"\n      page:   {got}\n      zekwav: {want}"))
        # A sound-effect file needs no converting; it goes to the next free key.
        got = self.drop(browser, "coin.eff", self.read("coin.eff"))
        keys = browser.eval("Array.from(document.querySelectorAll('#keys .name'), (n) => n.textContent)")
        self.check(keys[0].startswith("coin.wav") and keys[1].startswith("coin.eff") and got["status"] == 0,
                   f"the converted coin.wav is on key 1, the dropped coin.eff on key 2 ({keys[:3]})")

    def drop(self, browser, name, data):
        """Drops a file named name onto the effect keys; returns the conversion."""
        return browser.eval(f"""(() => {{
            const dt = new DataTransfer();
            dt.items.add(new File([bytes({json.dumps(base64.b64encode(data).decode())})], {json.dumps(name)}));
            document.getElementById('keys').dispatchEvent(
                new DragEvent('drop', {{dataTransfer: dt, bubbles: true, cancelable: true}}));
            return zek.lastDrop.then((r) => ({{status: r.status, stdout: r.stdout, stderr: r.stderr,
                                               eff: r.eff && b64(r.eff)}}));
        }})()""")

    def live(self, browser):
        """Plays the demo live, presses key 1 for the dropped effect, and looks
        at the oscilloscope in a screenshot; then loops a short score."""
        browser.eval("document.getElementById('demo').click(), true")
        browser.eval("new Promise((r) => setTimeout(r, 300)).then(() => document.getElementById('play').click(), true)")
        self.wait_for(browser, "played() >= 2.5", "live playback did not get under way (the time stands still)")
        browser.eval("""document.activeElement.blur(), window.keyPlayed = false,
            new MutationObserver(() => { keyPlayed ||= document.querySelector('#keys li.playing') !== null; })
                .observe(document.getElementById('keys'), {subtree: true, attributes: true}), true""")
        for kind in ("keyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent", type=kind, key="1", code="Digit1", text="1",
                         windowsVirtualKeyCode=49)
        self.check(self.wait_for(browser, "keyPlayed"),
                   "key 1 plays the dropped effect")
        png = browser.screenshot()
        browser.eval("document.getElementById('stop').click(), true")
        if self.args.screenshot:
            with open(self.args.screenshot, "wb") as f:
                f.write(png)
        r = browser.eval("(() => { const r = document.getElementById('scope').getBoundingClientRect();"
                         " return [r.left, r.top, r.width, r.height].map(Math.round); })()")
        columns, rows = trace(png, *r)
        self.check(columns > 0.5 * r[2] and rows >= 8,
                   f"the oscilloscope shows a trace ({columns} of {r[2]} columns, {rows} rows)")
        # A score that ends comes round again with Loop on: its time starts over.
        browser.eval("""(() => { const t = document.getElementById('text');
            t.value = 'A l16 c d e'; t.dispatchEvent(new Event('input'));
            document.getElementById('loop').click(); document.getElementById('play').click(); return true; })()""")
        self.wait_for(browser, "played() < 1", "the short score did not start")
        times = []
        for _ in range(30):
            times.append(browser.eval("played()"))
            time.sleep(0.05)
        browser.eval("document.getElementById('stop').click(), true")
        self.check(any(b < a for a, b in zip(times, times[1:])), f"Loop plays an ending score again ({times})")

    def wait_for(self, browser, condition, failure=None, seconds=20):
        browser.eval("""window.played = () => {
            const [m, s] = document.getElementById('time').textContent.split(':');
            return 60 * m + Number(s); }; true""")
        deadline = time.monotonic() + seconds
        while not browser.eval(condition):
            if time.monotonic() > deadline:
                if failure:
                    raise Failure(failure)
                return False
            time.sleep(0.1)
        return True


def first_difference(got, want):
    if got == want:
        return ""
    if len(got) != len(want):
        return f": {len(got) // 2} samples, not {len(want) // 2}"
    i = next(i for i in range(0, len(got), 2) if got[i:i + 2] != want[i:i + 2])
    g, w = struct.unpack("<h", got[i:i + 2])[0], struct.unpack("<h", want[i:i + 2])[0]
    return f": sample {i // 2} is {g}, not {w}"


def png_pixels(png):
    """An 8-bit RGB or RGBA PNG as (width, height, channels, rows of bytes)."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    at, idat = 8, b""
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise Failure(f"the screenshot is a PNG of depth {depth}, colour type {colour}")
    n = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), width * n, [], bytearray(width * n)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - n] if x >= n else 0
            b, c = prev[x], prev[x - n] if x >= n else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, n, rows


def trace(png, left, top, width, height):
    """Columns of the area that hold a bright trace pixel, and the rows they span."""
    w, h, n, rows = png_pixels(png)
    columns, ys = 0, set()
    for x in range(max(left, 0) + 2, min(left + width, w) - 2):
        hit = [y for y in range(max(top, 0) + 2, min(top + height, h) - 2) if rows[y][x * n + 1] > 140]
        columns += bool(hit)
        ys.update(hit)
    return columns, len(ys)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--site", required=True, help="the built studio (build/studio/site)")
    ap.add_argument("--bin", required=True, help="the native build with zekplay, zekmml, zekwav, zeksample")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--screenshot", help="also save the screenshot here")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # a timeout still closes Chromium
    tmp = tempfile.mkdtemp(prefix="zek-studio-test-")
    server = cdp.serve(os.path.abspath(args.site))
    args.url = f"http://127.0.0.1:{server.server_address[1]}/"
    studio = Studio(args, tmp)
    browser = None
    try:
        status, _, err = run([studio.tool("zeksample", "examples/zeksample"), "wav", studio.path("coin.wav")])
        status = status or run([studio.tool("zekwav", "src/tools/wav"), "coin.wav", "coin.eff"], cwd=tmp)[0]
        if status:
            raise Failure("zeksample and zekwav could not make the coin effect")
        browser = cdp.Browser(args.chromium)
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)
        for engine in ("plain", "sse2"):
            studio.load(browser, engine)
            studio.renders(browser, engine)
        studio.compiler(browser)
        studio.drops(browser)
        studio.live(browser)
    except Failure as e:
        studio.failures.append(str(e))
        print(f"FAIL  {e}")
    finally:
        if browser:
            browser.close()
        server.shutdown()
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"studio: {len(studio.failures)} failure(s)" if studio.failures else "studio: all checks passed")
    return 1 if studio.failures else 0


if __name__ == "__main__":
    sys.exit(main())
