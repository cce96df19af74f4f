#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""zek studio in headless Chromium against the native tools.

For each engine build of the page (sse2, plain): scores rendered through the
page's audio worklet must equal zekplay's WAV sample for sample, with and
without effects, and what the live worklet plays after a stopped demo must be
what the new score renders. For sse2 also: the page's errors (in its hook and
on screen), score file and C source against zekmml, dropped WAVs against
zekwav (and a 44100 Hz stereo one, converted, against sox), pictures against
zekbmp and zekchr (and a dropped sprite's pixels on screen), MIDI files
against zekmidi (dropped on the editor too) and the .mid download against
zekmml --midi, recipes against zeksfx (every preset, and the Sounds panel's
texts, files and Play), a screenshot whose
oscilloscope shows a trace, the editor (undo through Tab, shortcuts, comment
toggling, colours, aligned line numbers, playing marks), songs and settings
kept through Demo, Blank and reloads, download names, the piano roll against
zekmml --dump (a click on a note plays it), the WAV with effect hits against
zekplay -e, the Reference beside the Listen panel and its search, each
module's initial memory, texts at the compiler's limits, and the layout at
800 x 600 and 390 x 844.

  studio_test.py --site build/studio/site --bin build/native [--screenshot docs/studio.png]
                 [--screenshots DIR]
"""

import argparse
import base64
import hashlib
import io
import json
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from cdp import Failure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE = os.path.join(ROOT, "src/studio/serve.py")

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
A @1 v6 o4 c e g e L M24 v9 [c d e f g a b >c<]2
B @4 v7 o2 c4 L [c8 g8]4
C @2 v3 o6 r4 L [e12 g12 b12]4
"""),
    ("clipping", 1.5, """
ABCDEF M255 v255 l2 o3
ABCDEF c g
"""),
    ("directives", 4.0, """
#tones soft noise saw square
#meter 3/4
#drum k @1 o2 c16 v9 P600 E0,30
#drum h @2 o8 c32 v3
#env pluck 10 100 70 [50 40] / 30 0
#macro run l16 c d e g
#volume -4.5 dB
#key e- minor
ABC t150
A %pluck o5 l8 $run $run+5*2 | K-3 $run/2 e4. r4 |
B @2 l8 k h h k h k | k8 h8 k4 h4 |
C @4 V-24 o3 c4 v9~2. ^2 | K7 c2. |
"""),
]

# What the reference's placeholders stand for in an example of each command
# (a number where none is given).
PLACEHOLDERS = {"a b c d": "square triangle saw noise", "name": "riff", "letter": "k", "commands": "c8 d8",
                "ms": "20", "levels": "100 [80 60] / 0", "file": "drums.mml"}

# Scores with errors: the page must give zekmml's messages, at their places.
BAD = [
    "A o9 c\nB c d e\nC [c d\n",
    "ABC t120\nA c4 L d4\nB c4 L d8\nZ oops\n",
    "A v300 l0 c\n\nB E1,20000 P99999 >>>>>>>>c\n",
    "#tones square bell\n#meter 3/4\nA c4 c4 |\nB $nope z4 %none\n# not a comment\n",
    "#volume 20 dB\n#key h\n#arp up 0 0 12\nA &up c _ d : e\n",
]


# Hand-written recipes: every wave and the parameters that move the pitch,
# the duty, the filters and the phaser, and a slide that min_frequency ends.
RECIPES = [
    ("beep", "frequency = 880\n"),
    ("sweep", "wave = saw\nfrequency = 2 kHz\nslide = -30 st/s\nslide_accel = 20 st/s2\n"
              "min_frequency = 300 Hz\nsustain = 1 s\n"),
    ("wobble", "wave = sine\nfrequency = 330 Hz\nvibrato_depth = 2 st\nvibrato_rate = 9 Hz\n"
               "attack = 20 ms\nsustain = 300ms\ndecay = 0.2 s\nvolume = -12 dB\n"),
    ("arp", "wave = square\nfrequency = 523.25 Hz\nduty = 12.5 %\nduty_sweep = 80 %/s\narpeggio = 7 st\n"
            "arpeggio_time = 40 ms\nrepeat = 90 ms\npunch = 40 %\n"),
    ("filtered", "wave = noise\nfrequency = 11025 Hz\nlowpass = 2000 Hz\nlowpass_sweep = -2 oct/s\n"
                 "resonance = 60 %\nhighpass = 100 Hz\nhighpass_sweep = 1 oct/s\nseed = 12345\n"),
    ("phased", "wave = triangle\nfrequency = 150 Hz\nphaser_offset = 3 ms\nphaser_sweep = 20 ms/s\n"
               "sustain = 250 ms\n"),
]

# Recipes with errors: the page must give zeksfx's messages, at their places.
BAD_RECIPES = [
    "frequncy = 880 Hz\nwave = bell\nattack = 10\n",
    "frequency = 880 Hz\nfrequency = 440 Hz\nvolume = 3 dB\nmin_frequency = 900 Hz\n",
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
        self.refused = []  # what the pages' Content-Security-Policy refused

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
        cmd = [self.tool("zekplay", "src/play"), "-s", self.path(name + ".mml"), "-t", str(seconds)]
        if effects:
            cmd += ["-b", "256"]
        for eff, times in effects:
            cmd += ["-e", eff + "@" + ",".join(str(t) for t in times)]
        status, _, err = run(cmd + [self.path(name + ".wav")])
        if status:
            raise Failure(f"zekplay {name}: {err.strip()}")
        return self.read(name + ".wav")

    # ---- the page

    def load(self, browser, engine, fragment=""):
        self.refused += browser.eval("window.refused || []")
        if fragment:
            browser.open("about:blank")  # else only the fragment would change
        browser.open(f"{self.args.url}?engine={engine}{fragment}")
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
        demo = open(os.path.join(ROOT, "src/play/demo.mml")).read()
        nightfall = open(os.path.join(ROOT, "examples/songs/nightfall.mml")).read()
        for name, seconds, text in [("demo", 12.0, demo), ("nightfall", 10.0, nightfall)] + SCORES:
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
        self.check(got == want[44:],
                   f"{engine}: demo with effects equals zekplay -b 256 -e{first_difference(got, want[44:])}")
        # The download: the whole file, header included.
        got = self.page_bytes(browser, f"zek.wav({json.dumps(demo)}, 12.0)")
        self.check(got == self.read("demo.wav"), f"{engine}: the WAV download equals zekplay's file")

    def compiler(self, browser):
        demo = open(os.path.join(ROOT, "src/play/demo.mml")).read()
        got = self.page_bytes(browser, f"zek.compile({json.dumps(demo)}).then((r) => r.score)")
        self.write("song.mml", demo)
        run([self.tool("zekmml", "src/mml"), self.path("song.mml"), self.path("song.score")])
        self.check(got == self.read("song.score"), "the page's score file equals zekmml's")
        run([self.tool("zekmml", "src/mml"), "--c", "song", self.path("song.mml"), self.path("song.c")])
        got = browser.eval(f"zek.cSource({json.dumps(demo)}, 'song')")
        self.check(got == self.read("song.c").decode(), "the page's C source equals zekmml --c's")
        # A chain of 7,000 macros, once deeper than the browser's stack: the
        # error at the use nested too deep, as zekmml gives it.
        chain = "".join(f"#macro m{k} $m{k + 1}\n" for k in range(7000)) + "#macro m7000 c\nA $m0\n"
        for i, text in enumerate(BAD + [chain]):
            self.write("song.mml", text)
            status, _, err = run([self.tool("zekmml", "src/mml"), "song.mml", "song.score"], cwd=self.tmp)
            want = err.splitlines()
            errors = browser.eval(f"zek.compile({json.dumps(text)}).then((r) => r.errors)")
            got = [f"song.mml:{e['line']}:{e['col']}: error: {e['message']}" for e in errors]
            self.check(status == 2 and got == want, f"bad score {i + 1}: the page's errors equal zekmml's"
                       + ("" if got == want else f"\n      page:   {got}\n      zekmml: {want}"))
            if text != chain:
                self.editor_shows(browser, i + 1, text, errors)
        # The page has no files: an include is an error at its line that says so.
        errors = browser.eval("zek.compile('A c\\n#include \"drums.mml\"\\nB d\\n').then((r) => r.errors)")
        want = [{"line": 2, "col": 1, "message": 'cannot include "drums.mml": the studio reads no files; zekmml '
                 "reads it from the song's folder"}]
        self.check(errors == want, f"an #include is an error that says the studio reads no files ({errors})")

    def memory(self):
        """Each WebAssembly module of the site starts with 4 MiB of memory or
        less and may grow (the figures are printed)."""
        mib = 1 << 20
        for path in sorted(f for f in os.listdir(self.args.site) if f.endswith(".wasm")):
            with open(os.path.join(self.args.site, path), "rb") as f:
                initial, most = wasm_memory(f.read())
            self.check(initial * 65536 <= 4 * mib and (most is None or most > initial),
                       f"{path} starts with {initial * 65536 / mib:g} MiB of memory and grows to "
                       f"{'any size' if most is None else f'{most * 65536 / mib:g} MiB'} on demand")

    def large_songs(self, browser):
        """Texts at the compiler's limits compile on the page as zekmml
        compiles them (errors, or the same score file), the module's memory
        growing for them."""
        texts = [
            ("the largest text of notes", "A l64 " + "c" * ((1 << 20) - 6)),
            ("30,000 macros, each used", "".join(f"#macro m{k} c64\n" for k in range(30000))
             + "".join(f"A $m{k}\n" for k in range(30000))),
            ("repeats 349,000 deep", "A " + "[" * 349000 + "c" + "]1" * 349000),
            ("the most records", "#env e 1 [0 100]\nA %e t1 v10 c1 c1"),
            ("tempo changes between notes", "A " + "t120 c192 t121 c192 " * 40000),
        ]
        for what, text in texts:
            self.write("large.mml", text)
            status, _, err = run([self.tool("zekmml", "src/mml"), "large.mml", "large.score"], cwd=self.tmp)
            want = [err.splitlines()[:3], hashlib.sha256(self.read("large.score")).hexdigest() if status == 0 else None]
            got = browser.eval(f"""zek.compile({json.dumps(text)}).then(async (r) => [
                r.errors.slice(0, 3).map((e) => `large.mml:${{e.line}}:${{e.col}}: error: ${{e.message}}`),
                r.errors.length ? null : Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', r.score)),
                    (b) => b.toString(16).padStart(2, '0')).join('')])""")
            self.check(got == want, f"{what}: the page compiles it as zekmml does ({got[0][:1] or 'no errors'})")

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

    def drop(self, browser, name, data, result=None, target="keys"):
        """Drops a file named name onto the element target (the effect keys);
        returns the outcome (result: a JavaScript expression of it, r)."""
        result = result or "{status: r.status, stdout: r.stdout, stderr: r.stderr, eff: r.eff && b64(r.eff)}"
        return browser.eval(f"""(() => {{
            const dt = new DataTransfer();
            dt.items.add(new File([bytes({json.dumps(base64.b64encode(data).decode())})], {json.dumps(name)}));
            document.getElementById({json.dumps(target)}).dispatchEvent(
                new DragEvent('drop', {{dataTransfer: dt, bubbles: true, cancelable: true}}));
            return zek.lastDrop.then((r) => ({result}));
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
        browser.eval("document.getElementById('stop').click(), document.getElementById('loop').click(), true")
        self.check(any(b < a for a, b in zip(times, times[1:])), f"Loop plays an ending score again ({times})")

    def loops(self, browser):
        """With Loop, a score that ends comes round again at its very next
        sample: what plays live is its offline render over and over, for a
        length that is no whole number of quanta and for one shorter than a
        quantum."""
        for song in ("AB t150\nA @1 v8 l8 o5 c e g e c4\nB @2 v9 E0,40 o3 c2 g8\n", "A t255 l64 c\n"):
            length = browser.eval(f"zek.compile({json.dumps(song)}).then((c) => c.length)")
            frames = 2 * length + 1000
            browser.eval("document.getElementById('loop').checked || document.getElementById('loop').click(), true")
            browser.eval(f"zek.play({json.dumps(song)})")
            got = self.page_bytes(browser, f"zek.captured({frames} / 22050)")
            browser.eval("zek.stop(), document.getElementById('loop').click(), true")
            once = self.page_bytes(browser, f"zek.render({json.dumps(song)}, {length} / 22050)")
            want = (once * (frames // length + 1))[:2 * frames]
            self.check(length % 128 != 0 and got == want,
                       f"Loop: a song of {length} samples comes round again without a gap, {frames} samples as its "
                       f"render over and over{first_difference(got, want)}")

    def parts(self, browser):
        """From the cursor and the selection, live, as the offline render of
        the whole song has those samples; a muted track and a soloed one as
        zekplay renders the song without the others' lines."""
        a = "A @1 v8 l8 o5 c e g e c e g e d f a f d f a f c4 g4 c2\n"
        b = "B @2 v9 E0,60 l4 o3 c g c g d a d a c g c2\n"
        c = "C @4 v6 q6 l4 o4 e g e g f a f a e g e2\n"
        song = "ABC t140\n" + a + b + c
        length = browser.eval(f"zek.compile({json.dumps(song)}).then((c) => c.length)")
        whole = self.page_bytes(browser, f"zek.render({json.dumps(song)}, {length} / 22050)")
        at = len("ABC t140\n") + a.index("d f a")  # the cursor before the ninth note of A
        for what, select in (("from the cursor", [at, at]), ("the selection", [at, at + len("d f a f d f")])):
            self.typed(browser, song, select)
            time.sleep(0.3)
            part = browser.eval("zek.part()")
            until = part["until"] if select[1] > select[0] else length
            got = self.page_bytes(browser, f"zek.captured({until - part['skip']} / 22050)")
            browser.eval("zek.stop()")
            want = whole[2 * part["skip"]:2 * until]
            self.check(0 < part["skip"] < until <= length and got == want,
                       f"{what}: samples {part['skip']} to {until}, live, are the whole song's"
                       f"{first_difference(got, want)}")
        # With Loop, the selection comes round again at once, over and over.
        self.typed(browser, song, [at, at + len("d f a f d f")])
        time.sleep(0.3)
        browser.eval("document.getElementById('loop').checked || document.getElementById('loop').click(), true")
        part = browser.eval("zek.part()")
        frames = 5 * (part["until"] - part["skip"]) // 2
        got = self.page_bytes(browser, f"zek.captured({frames} / 22050)")
        browser.eval("zek.stop(), document.getElementById('loop').click(), true")
        want = (whole[2 * part["skip"]:2 * part["until"]] * 3)[:2 * frames]
        self.check(got == want, f"Loop plays the selection, samples {part['skip']} to {part['until']}, over and over "
                   f"without a gap{first_difference(got, want)}")
        for what, clicks, kept in (("B muted", ["mute B"], "AC"), ("C soloed", ["solo C"], "C"),
                                   ("A and C soloed, C muted", ["solo A", "solo C", "mute C"], "AC")):
            for click in clicks:
                browser.eval(f"""Array.from(document.querySelectorAll('#tracks button'))
                    .find((b) => b.getAttribute('aria-label').startsWith({json.dumps(click.split()[0][0].upper()
                    + " " + click.split()[1])})).click(), true""")
            pressed = browser.eval("Array.from(document.querySelectorAll('#tracks button[aria-pressed=\"true\"]'),"
                                   " (b) => b.getAttribute('aria-label').split(':')[0])")
            browser.eval(f"zek.play({json.dumps(song)})")
            got = self.page_bytes(browser, f"zek.captured({length} / 22050)")
            browser.eval("zek.stop()")
            for click in reversed(clicks):  # each button again: all heard
                browser.eval(f"""Array.from(document.querySelectorAll('#tracks button'))
                    .find((b) => b.getAttribute('aria-label').startsWith({json.dumps(click.split()[0][0].upper()
                    + " " + click.split()[1])})).click(), true""")
            alone = f"{kept} t140\n" + "".join(line for line in (a, b, c) if line[0] in kept)
            want = self.zekplay("part", alone, length / 22050)[44:]
            self.check(got == want, f"{what} ({pressed}): live as zekplay renders the song of tracks {kept} alone"
                       f"{first_difference(got, want)}")

    def dump(self, text):
        """zekmml --dump of text's score: [(sample, track, key, line)] of every key on."""
        self.write("roll.mml", text)
        run([self.tool("zekmml", "src/mml"), "roll.mml", "roll.score"], cwd=self.tmp)
        status, out, err = run([self.tool("zekmml", "src/mml"), "--dump", "roll.score", "roll.mml"], cwd=self.tmp)
        if status:
            raise Failure(f"zekmml --dump: {err.strip()}")
        rows = [r.split(None, 4) for r in out.splitlines()[1:]]
        return [(int(r[0]), r[2], int(r[4].split()[2]), 0 if r[3] == "-" else int(r[3]))
                for r in rows if r[4].startswith("key on ")]

    def roll(self, browser):
        """The piano roll shows the notes zekmml --dump lists (times, keys,
        tracks, lines) with the bar lines of the meter, follows the text as it
        is typed, outlines the note at the caret, and a click on a note puts
        the caret on its text and plays it as the song has it."""
        shown = """zek.roll().notes.map((n) => [n.start, 'ABCDEF'[n.track], n.key, n.line])"""
        for name, _, text in SCORES[:3] + SCORES[4:]:
            self.typed(browser, text, [0, 0])
            want = [list(n) for n in self.dump(text)]
            self.wait_for(browser, f"JSON.stringify({shown}) === {json.dumps(json.dumps(want))}")
            got = browser.eval(shown)
            self.check(got == want, f"the roll of {name} shows the {len(want)} notes of zekmml --dump"
                       + ("" if got == want else f"\n      roll: {got[:6]}\n      dump: {want[:6]}"))
        # The directives' song: 3/4 at t150, a bar every 1.2 s from the start.
        text = SCORES[4][2]
        self.typed(browser, text, [0, 0])
        self.wait_for(browser, "zek.roll().bars.length > 0 && zek.roll().notes.length > 20")
        bars = browser.eval("zek.roll().bars")
        length = browser.eval(f"zek.compile({json.dumps(text)}).then((c) => c.length)")
        want = list(range(0, length, 26460))
        self.check(bars == want and len(bars) >= 2,
                   f"the roll's bar lines are the bars of #meter 3/4 at t150 ({bars[:5]}, want {want[:5]})")
        # Typed at the end of the text, a note shows at once, at the caret.
        song = "AB t140\nA @1 v8 l8 o5 c e g e c4 g4\nB @2 v9 l4 o3 c g c2\n"
        self.typed(browser, song, [song.index("\nB"), song.index("\nB")])
        browser.call("Input.insertText", text=" >c")
        self.wait_for(browser, "zek.roll().notes.length === 10")
        notes = browser.eval("zek.roll().notes")
        current = [[n["track"], n["key"], n["line"], n["col"]] for n in notes if n["current"]]
        added = [n for n in notes if n["line"] == 2 and n["col"] == len("A @1 v8 l8 o5 c e g e c4 g4 >") + 1]
        self.check(len(notes) == 10 and len(added) == 1 and added[0]["key"] == notes[0]["key"] + 12
                   and current == [[0, added[0]["key"], 2, added[0]["col"]]],
                   f"a note typed shows on the roll at once, outlined at the caret ({current})")
        # A click on B's third note (c2's c, the song's line 3).
        text = self.value(browser)
        length = browser.eval(f"zek.compile({json.dumps(text)}).then((c) => c.length)")
        whole = self.page_bytes(browser, f"zek.render({json.dumps(text)}, {length} / 22050)")
        note = [n for n in notes if n["track"] == 1][2]
        r = browser.eval("(() => { const r = document.getElementById('roll').getBoundingClientRect();"
                         " return [r.left, r.top]; })()")
        x, y = r[0] + note["box"]["x"] + note["box"]["w"] / 2, r[1] + note["box"]["y"] + note["box"]["h"] / 2
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
        browser.eval("zek.lastPick")
        caret = browser.eval("[document.activeElement.id, document.getElementById('text').selectionStart,"
                             " document.getElementById('text').selectionEnd]")
        at = text.index("\nB") + 1 + len("B @2 v9 l4 o3 c g ")
        got = self.page_bytes(browser, f"zek.captured({note['end'] - note['start']} / 22050)")
        browser.eval("zek.stop()")
        want = whole[2 * note["start"]:2 * note["end"]]
        self.check(caret == ["text", at, at] and 0 < note["start"] < note["end"] and got == want,
                   f"a click on a note puts the caret on its text ({caret}, want {at}) and plays samples "
                   f"{note['start']} to {note['end']} as the song has them{first_difference(got, want)}")

    def hits(self, browser):
        """The WAV download with effect hits typed in the Files panel equals
        zekplay -e FILE@T,.. for the same hits, byte for byte, and the
        panel shows that command; hits it cannot take are refused with why."""
        demo = open(os.path.join(self.args.site, "demo.mml")).read()
        coin = base64.b64encode(self.read("coin.eff")).decode()
        for slot in (3, 5):
            browser.eval(f"""(() => {{
                const dt = new DataTransfer();
                dt.items.add(new File([bytes({json.dumps(coin)})], 'coin.eff'));
                document.querySelector('#keys li[data-slot="{slot}"]').dispatchEvent(
                    new DragEvent('drop', {{dataTransfer: dt, bubbles: true, cancelable: true}}));
                return zek.lastDrop.then(() => true); }})()""")
        self.typed(browser, demo)
        browser.eval("""document.getElementById('tab-files').click(), document.getElementById('name').value = 'song',
            document.getElementById('seconds').value = '4',
            document.getElementById('seconds').dispatchEvent(new Event('input')), true""")
        effects = [(self.path("coin.eff"), [0.5, 1.003, 1.004, 2.9]), (self.path("coin.eff"), [1])]
        want = self.zekplay("song", demo, 4.0, effects)
        for hits, refused in (("4@x", "Effect hits are a key and its start times"), ("9@1", "Key 9 has no effect"),
                              ("4@0.5,1.003,1.004,2.9 6@1", None)):
            browser.eval("""(() => { const h = document.getElementById('hits'); h.focus(); h.select();
                zek.lastDownload = null; return true; })()""")
            browser.call("Input.insertText", text=hits)
            browser.eval("document.getElementById('get-wav').click(), true")
            if refused:
                self.wait_for(browser, "document.getElementById('status').classList.contains('error')")
                said = browser.eval("[document.getElementById('status').textContent, zek.lastDownload]")
                self.check(said[0].startswith(refused) and said[1] is None,
                           f"effect hits {hits!r} are refused, no WAV: {said[0]!r}")
                continue
            self.wait_for(browser, "zek.lastDownload !== null")
            got = self.page_bytes(browser, "Promise.resolve(zek.lastDownload.bytes)")
            command = browser.eval("document.getElementById('command').textContent")
            self.check(got == want and command == "zekplay -s song.mml -t 4 -e coin.eff@0.5,1.003,1.004,2.9 "
                       "-e coin.eff@1 song.wav",
                       f"the WAV download with effect hits {hits!r} equals zekplay's file for `{command}`"
                       f"{first_difference(got[44:], want[44:])}")
        browser.eval("""(() => { const h = document.getElementById('hits'); h.value = '';
            h.dispatchEvent(new Event('input')); document.getElementById('tab-listen').click(); return true; })()""")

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


    # ---- what plays live is the score, whatever played before

    def live_path(self, browser, engine):
        """After a stopped demo, a score of rests is silent and the blank
        template sounds as its offline render, sample for sample; after a song
        on other tone sets (nightfall's @4 is noise), a score on the usual sets
        (@4 soft) sounds as it renders too."""
        demo = open(os.path.join(ROOT, "src/play/demo.mml")).read()
        nightfall = open(os.path.join(ROOT, "examples/songs/nightfall.mml")).read()
        soft = "A @4 v8 o4 l8 c e g >c\n"
        for before, after, seconds in (("demo", "A r1 r1\n", 2.0), ("demo", None, 3.0), ("nightfall", soft, 1.5)):
            browser.eval(f"zek.play({json.dumps(demo if before == 'demo' else nightfall)})")
            time.sleep(2)
            browser.eval("zek.stop()")
            if after is None:  # the template, as the Blank button puts it in the editor
                after = browser.eval("document.getElementById('blank').click(), document.getElementById('text').value")
            browser.eval(f"zek.play({json.dumps(after)})")
            got = self.page_bytes(browser, f"zek.captured({seconds})")
            browser.eval("zek.stop()")
            if after.startswith("A r1"):
                loud = max(abs(v) for v in struct.unpack(f"<{len(got) // 2}h", got))
                self.check(len(got) == 2 * round(seconds * 22050) and loud == 0,
                           f"{engine}: rests after a stopped {before} are silent live (peak {loud})")
            else:
                want = self.page_bytes(browser, f"zek.render({json.dumps(after)}, {seconds})")
                what = "the blank template" if before == "demo" else "a score on @4"
                self.check(got == want, f"{engine}: {what} after a stopped {before} plays live as it "
                           f"renders{first_difference(got, want)}")

    # ---- the editor

    def key(self, browser, key, code=None, vk=0, modifiers=0, text=None):
        """One key pressed and let go: modifiers 1 Alt, 2 Ctrl, 4 Meta, 8 Shift."""
        down = dict(type="keyDown" if text else "rawKeyDown", key=key, code=code or key, modifiers=modifiers,
                    windowsVirtualKeyCode=vk)
        if text:
            down["text"] = text
        browser.call("Input.dispatchKeyEvent", **down)
        browser.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code or key, modifiers=modifiers,
                     windowsVirtualKeyCode=vk)

    def typed(self, browser, text, select=None):
        """The editor holds text (set as a script sets it: a step of the page's
        history), has the focus, and the selection."""
        browser.eval(f"""(() => {{ const t = document.getElementById('text');
            t.value = {json.dumps(text)}; t.dispatchEvent(new Event('input')); t.focus();
            t.setSelectionRange(...{json.dumps(select or [len(text), len(text)])}); return true; }})()""")

    def value(self, browser):
        return browser.eval("document.getElementById('text').value")

    def editor(self, browser):
        """Tab types a tab that undo takes back, and earlier typing stays
        undoable; Escape then Tab leaves; Ctrl+/ toggles comments; colours."""
        ctrl = 4 if sys.platform == "darwin" else 2
        self.typed(browser, "")
        browser.call("Input.insertText", text="A c")
        self.key(browser, "Tab", vk=9)
        after_tab = self.value(browser)
        self.key(browser, "z", "KeyZ", 90, ctrl)
        once = self.value(browser)
        self.key(browser, "z", "KeyZ", 90, ctrl)
        twice = self.value(browser)
        self.check((after_tab, once, twice) == ("A c\t", "A c", ""),
                   f"Tab types a tab, undo takes it back, then the typing before it ({[after_tab, once, twice]})")
        self.typed(browser, "A c")
        self.key(browser, "Escape", vk=27)
        self.key(browser, "Tab", vk=9)
        left = browser.eval("document.activeElement.id")
        self.check(left != "text" and self.value(browser) == "A c", f"Escape then Tab leaves the editor (to {left!r})")

        text = "A c d\n\n  B e f\nC g\n"
        self.typed(browser, text, [0, 12])
        self.key(browser, "/", "Slash", 191, ctrl)
        out = self.value(browser)
        self.key(browser, "/", "Slash", 191, ctrl)
        back = self.value(browser)
        self.key(browser, "z", "KeyZ", 90, ctrl)
        undone = self.value(browser)
        self.check((out, back, undone) == ("; A c d\n\n;   B e f\nC g\n", text, out),
                   f"Ctrl+/ comments the selected lines out and in, as undoable steps ({[out, back, undone]})")

        self.typed(browser, "AB t90 ; two\nA [c8 r4.]2 >E9,9 Z\n#drum k @2 o2 c16 ; kick\n#tones saw noise\n"
                            "C K-2 V-20 v2~4 %pluck $arp+5*2 k8 | # Z\n")
        spans = browser.eval("""Array.from(document.querySelectorAll('#shade div'), (d) =>
            Array.from(d.children, (s) => [s.className.slice(2), s.textContent]))""")
        want = [[["tracks", "AB"], ["command", "t90"], ["comment", "; two"]],
                [["tracks", "A"], ["repeat", "["], ["note", "c8"], ["rest", "r4."], ["repeat", "]2"],
                 ["command", ">"], ["command", "E9,9"], ["unknown", "Z"]],
                [["directive", "#drum"], ["directive", "k"], ["command", "@2"], ["command", "o2"], ["note", "c16"],
                 ["comment", "; kick"]],
                [["directive", "#tones"], ["value", "saw"], ["value", "noise"]],
                [["tracks", "C"], ["command", "K-2"], ["command", "V-20"], ["command", "v2~4"], ["command", "%pluck"],
                 ["macro", "$arp+5*2"], ["drum", "k8"], ["bar", "|"], ["unknown", "#"], ["unknown", "Z"]]]
        self.check(spans[:5] == want, f"the editor colours tracks, commands, notes, drums, rests, repeats, macros, "
                   "bar checks, directives and comments"
                   + ("" if spans[:5] == want else f"\n      shown: {spans[:5]}"))
        self.alignment(browser)

    def history(self, browser):
        """Every kind of replace (Demo, Blank, an earlier song, an opened
        score, a dropped MIDI file, a comment toggle) is one step: undo gives
        back the typed text, redo the text replaced in, again and again, with
        and without a final newline, by the keys and by the browser's own
        Undo; a reload keeps the text redone."""
        ctrl = 4 if sys.platform == "darwin" else 2
        undo = lambda: self.key(browser, "z", "KeyZ", 90, ctrl)  # noqa: E731
        redos = [lambda: self.key(browser, "z", "KeyZ", 90, ctrl | 8),  # Ctrl+Shift+Z
                 lambda: self.key(browser, "y", "KeyY", 89, ctrl)]
        tune = dict(midi_files())["tune.mid"]
        self.typed(browser, "; another song\nA g\n")
        browser.eval("document.getElementById('blank').click(), true")  # the song to pick from Earlier songs
        earlier = """(() => { const s = document.getElementById('songs');
            s.value = Array.from(s.options).find((o) => o.textContent.includes('another song')).value;
            s.dispatchEvent(new Event('change')); return true; })()"""
        replaces = [("Demo", lambda: browser.eval("document.getElementById('demo').click(), true")),
                    ("Blank", lambda: browser.eval("document.getElementById('blank').click(), true")),
                    ("an earlier song", lambda: browser.eval(earlier)),
                    ("an opened .mml", lambda: self.drop(browser, "open.mml", b"; opened\nA e f g", "r.opened",
                                                         "text")),
                    ("a dropped MIDI file", lambda: self.drop(browser, "tune.mid", tune, "r.status", "text")),
                    ("a comment toggle", lambda: (browser.eval("document.getElementById('text').select(), true"),
                                                  self.key(browser, "/", "Slash", 191, ctrl)))]
        for mine in ("; mine\nA c d e\n\nB e f g\n", "; mine\nA c d e\n\nB e f g"):
            for what, replace in replaces:
                self.typed(browser, "")
                browser.call("Input.insertText", text=mine)
                replace()
                replaced = self.value(browser)
                walked = []
                for redo in redos:
                    undo()
                    walked.append(self.value(browser))
                    redo()
                    walked.append(self.value(browser))
                browser.eval("document.getElementById('text').focus(), document.execCommand('undo'), true")
                walked.append(self.value(browser))
                browser.eval("document.execCommand('redo'), true")
                walked.append(self.value(browser))
                want = [mine, replaced] * 3
                self.check(replaced != mine and walked == want,
                           f"{what} over a text {'with' if mine.endswith(chr(10)) else 'without'} a final newline: "
                           "undo and redo give back each text whole"
                           + ("" if walked == want else f" ({[w[:40] for w in walked]})"))
            time.sleep(0.3)
            self.load(browser, "sse2")
            self.check(self.value(browser) == replaced, "after a reload the editor holds the text redone")

    def caret(self, browser):
        """Enter at the end of a 100-character line, then typing: the caret
        shows beside the line numbers, not under them; End and Home keep it in
        view too; the gutter is as narrow as its numbers."""
        ctrl = 4 if sys.platform == "darwin" else 2
        browser.call("Emulation.setDeviceMetricsOverride", width=700, height=600, deviceScaleFactor=1, mobile=False)
        self.typed(browser, "\n".join(f"A c ; {i}" for i in range(120)) + "\n")
        self.key(browser, "End", vk=35, modifiers=ctrl)
        long = "A " + "c8 d8 e8 " * 10 + "f" * 8
        browser.call("Input.insertText", text=long)
        where = """(() => { const t = document.getElementById('text'), box = document.getElementById('code');
            const v = t.value, at = t.selectionEnd, start = v.lastIndexOf('\\n', at - 1) + 1;
            const g = document.createElement('canvas').getContext('2d');
            g.font = getComputedStyle(t).font;
            const x = document.querySelector('.sheet').getBoundingClientRect().left
                + parseFloat(getComputedStyle(t).paddingLeft) + g.measureText(v.slice(start, at)).width;
            const gutter = document.getElementById('gutter').getBoundingClientRect();
            return { x: Math.round(x), gutter: Math.round(gutter.right), width: Math.round(gutter.width),
                     right: Math.round(box.getBoundingClientRect().left + box.clientWidth) }; })()"""
        seen = []
        for step, keys in (("end of the long line", []), ("Enter", [("Enter", 13, 0, "\r")]),
                           ("typing", "e"), ("Up, End", [("ArrowUp", 38, 0, None), ("End", 35, 0, None)]),
                           ("Home", [("Home", 36, 0, None)])):
            if isinstance(keys, str):
                browser.call("Input.insertText", text=keys)
                keys = []
            for key, vk, modifiers, text in keys:
                self.key(browser, key, vk=vk, modifiers=modifiers, text=text)
            time.sleep(0.15)
            at = browser.eval(where)
            seen.append((step, at))
        wrong = [(step, at) for step, at in seen if not at["gutter"] < at["x"] < at["right"]]
        self.check(len(long) == 100 and not wrong and seen[0][1]["width"] < 50,
                   f"the caret shows beside the line numbers after Enter on a 100-character line, typing, End and "
                   f"Home, and the gutter is {seen[0][1]['width']} px wide" + ("" if not wrong else f" ({wrong})"))
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)

    def alignment(self, browser):
        """Line numbers, colours and text on the same line at every scroll
        position, with a horizontal scrollbar too; the caret's line shows."""
        lines = [f"A c d e ; line {i + 1}" for i in range(150)]
        lines[70] = "A " + "c d e f g a b " * 40
        self.typed(browser, "\n".join(lines) + "\n", [0, 0])
        where = """((n) => {
            const box = document.getElementById('code'), t = document.getElementById('text');
            const pad = parseFloat(getComputedStyle(t).paddingTop);
            return { gutter: document.querySelectorAll('#gutter div')[n - 1].getBoundingClientRect().top,
                     shade: document.querySelectorAll('#shade div')[n - 1].getBoundingClientRect().top,
                     text: t.getBoundingClientRect().top + pad + (n - 1) * 18 - t.scrollTop,
                     bar: box.offsetHeight - box.clientHeight };
        })"""
        wrong = []
        bottom, right = "box.scrollHeight", "box.scrollWidth"
        for top, left, n in (("0", "0", 1), (bottom, "0", 150), (bottom, right, 149), ("777", "333", 60)):
            at = browser.eval(f"""(() => {{ const box = document.getElementById('code');
                box.scrollTop = {top}; box.scrollLeft = {left}; return {where}({n}); }})()""")
            if not (abs(at["gutter"] - at["shade"]) < 0.5 and abs(at["shade"] - at["text"]) < 0.5 and at["bar"] > 0):
                wrong.append((top, left, n, at))
        self.check(not wrong, "line numbers, colours and text stay aligned at every scroll position, with a "
                   f"horizontal scrollbar{'' if not wrong else f' ({wrong})'}")
        ctrl = 4 if sys.platform == "darwin" else 2
        browser.eval("document.getElementById('code').scrollTop = 0, document.getElementById('text').focus(), true")
        self.key(browser, "End", vk=35, modifiers=ctrl)
        seen = browser.eval("""(() => { const box = document.getElementById('code').getBoundingClientRect();
            const last = document.querySelectorAll('#gutter div')[150].getBoundingClientRect();
            return last.top >= box.top && last.bottom <= box.bottom; })()""")
        self.check(seen, "Ctrl+End scrolls the editor to the caret on the last line")

    def marks(self, browser):
        """Playing marks move with edits, go on Stop and when a score ends,
        and the footer stops saying playing; a screenshot shows none after Stop."""
        song = "ABC t120\nA L c1 c1\nB L e1 e1\nC L g1 g1\n"
        marked = """Object.fromEntries(Array.from(document.querySelectorAll('#gutter div[data-tracks]'),
            (d) => [d.textContent, d.dataset.tracks]))"""
        browser.eval(f"zek.play({json.dumps(song)})")
        self.wait_for(browser, f"Object.keys({marked}).length === 3", "no playing marks while a song plays")
        before = browser.eval(marked)
        playing_png = browser.screenshot()
        browser.eval("""(() => { const t = document.getElementById('text'); t.focus(); t.setSelectionRange(0, 0);
            document.execCommand('insertText', false, '; one more line\\n'); return true; })()""")
        time.sleep(0.2)
        moved = browser.eval(marked)
        self.check(before == {"2": "A", "3": "B", "4": "C"} and moved == {"3": "A", "4": "B", "5": "C"},
                   f"the playing marks move with the lines when a line is added above ({before} -> {moved})")
        browser.eval("document.getElementById('stop').click(), true")
        time.sleep(0.3)
        png = browser.screenshot()
        gutter = browser.eval("(() => { const r = document.getElementById('gutter').getBoundingClientRect();"
                              " return [r.left, r.top, r.width, r.height].map(Math.round); })()")
        lit = (accent_pixels(playing_png, *gutter), accent_pixels(png, *gutter))
        self.check(browser.eval(marked) == {} and lit[0] > 0 and lit[1] == 0,
                   f"after Stop no playing marks, in the page nor in a screenshot (accent pixels {lit[0]} -> {lit[1]})")
        if self.args.screenshots:
            with open(os.path.join(self.args.screenshots, "stopped.png"), "wb") as f:
                f.write(png)
        browser.eval("zek.play('A l16 c d e')")
        time.sleep(1.0)
        after = browser.eval(f"[document.getElementById('status').textContent, {marked}]")
        self.check(after[0] != "playing" and after[1] == {},
                   f"once a score ends: no marks, and the footer says {after[0]!r}")

    def hygiene(self, browser):
        """Stopped, the page draws no frames and its audio context rests; a
        message stays while the text compiles, and the log keeps it; another
        song chosen while one plays takes the playing marks away."""
        browser.eval("""window.frames = 0; window.requestAnimationFrame = ((ask) => (f) => { ++frames; return ask(f); })
            (window.requestAnimationFrame.bind(window)); true""")
        browser.eval("zek.play('A L c1 c1\\nB L e1 e1\\n')")
        self.wait_for(browser, "document.querySelectorAll('#gutter div[data-tracks]').length === 2",
                      "no playing marks while a song plays")
        browser.eval("frames = 0, true")
        time.sleep(1)
        frames_playing = browser.eval("frames")
        browser.eval("document.getElementById('demo').click(), true")
        time.sleep(0.3)
        after = browser.eval("""[document.querySelectorAll('#gutter div[data-tracks]').length,
            document.getElementById('status').textContent]""")
        self.check(after == [0, "playing"], f"Demo chosen while a song plays takes its marks away ({after})")
        browser.eval("document.getElementById('stop').click(), true")
        time.sleep(1.5)
        browser.eval("frames = 0, true")
        time.sleep(1)
        idle = browser.eval("[frames, zek.audio()]")
        self.check(frames_playing > 5 and idle == [0, "suspended"],
                   f"stopped, the page draws no frames and the audio rests ({frames_playing} frames while playing; "
                   f"stopped: {idle[0]} frames, the audio context {idle[1]})")
        self.typed(browser, "A c d e\n")
        self.drop(browser, "tune.mid", dict(midi_files())["tune.mid"], result="r.status", target="text")
        said = browser.eval("document.getElementById('status').textContent")
        browser.call("Input.insertText", text="c")
        time.sleep(0.6)
        later = browser.eval("""[document.getElementById('status').textContent,
            document.getElementById('compiled').textContent,
            (document.getElementById('show-log').click(), !document.getElementById('log').hidden),
            Array.from(document.querySelectorAll('#log li'), (li) => li.textContent)]""")
        browser.eval("document.getElementById('show-log').click(), true")
        self.check(said.startswith("converted tune.mid") and later[0] == said and later[1] in ("ready", "1 error")
                   and later[2] and said in later[3][0],
                   f"a message stays while the text compiles, and the log shows it ({later[:3]}, {later[3][:3]})")

    def modules(self, browser, needed):
        """zekwav.js and the other programs come only once a file needs them."""
        loaded = browser.eval("performance.getEntriesByType('resource').map((e) => e.name.split('/').pop())")
        later = [m for m in ("zekwav.js", "zekwav.wasm", "zekpictures.js", "zekmusic.js", "zeksounds.wasm")
                 if m in loaded]
        if needed:
            self.check("zekwav.js" in loaded, "zekwav.js comes once a render with effects needs it")
        else:
            self.check(not later, f"the page starts without the programs it needs later ({later})")

    def shortcuts(self, browser):
        """From the editor: Ctrl+Enter plays and stops, Ctrl+1 plays key 1."""
        ctrl = 4 if sys.platform == "darwin" else 2
        self.typed(browser, "A L c1 c1\n")
        time.sleep(0.3)  # the text compiled and said "ready" before the keys
        self.key(browser, "Enter", vk=13, modifiers=ctrl)
        self.wait_for(browser, "played() > 0.3", "Ctrl+Enter in the editor did not play")
        self.key(browser, "Enter", vk=13, modifiers=ctrl)
        time.sleep(0.2)
        stopped = browser.eval("[document.getElementById('status').textContent, played()]")
        time.sleep(0.3)
        self.check(stopped == browser.eval("[document.getElementById('status').textContent, played()]")
                   and stopped[0] == "stopped", f"Ctrl+Enter in the editor plays, and again stops ({stopped})")
        browser.eval("""window.keyPlayed = false, new MutationObserver(() => {
            keyPlayed ||= document.querySelector('#keys li.playing') !== null; })
            .observe(document.getElementById('keys'), {subtree: true, attributes: true}), true""")
        self.key(browser, "1", "Digit1", 49, ctrl)
        self.check(self.wait_for(browser, "keyPlayed") and self.value(browser) == "A L c1 c1\n",
                   "Ctrl+1 in the editor plays key 1 and types nothing")

    # ---- songs and files

    def songs(self, browser):
        """Demo and Blank replace the text as one undoable step; the song
        before them survives a reload among the earlier songs."""
        mine = "; mine, not to be lost\nA c d e f g\n"
        self.typed(browser, mine)
        time.sleep(0.3)
        browser.eval("document.getElementById('demo').click(), true")
        demo = self.value(browser)
        browser.eval("document.getElementById('text').focus(), true")
        self.key(browser, "z", "KeyZ", 90, 4 if sys.platform == "darwin" else 2)
        undone = self.value(browser)
        self.check(demo.startswith("; The zekplay demo") and undone == mine,
                   "Demo replaces the text; undo brings it back")
        browser.eval("document.getElementById('blank').click(), true")
        blank = self.value(browser)
        time.sleep(0.3)
        self.load(browser, "sse2")
        kept = browser.eval("""[document.getElementById('text').value,
            Array.from(document.getElementById('songs').options, (o) => o.textContent)]""")
        browser.eval("""(() => { const s = document.getElementById('songs');
            s.value = Array.from(s.options).find((o) => o.textContent.includes('mine')).value;
            s.dispatchEvent(new Event('change')); return true; })()""")
        listed = any("mine, not to be lost" in o for o in kept[1])
        self.check(kept[0] == blank and listed and self.value(browser) == mine,
                   "after Blank and a reload the text is the template and the song is among the earlier songs "
                   f"({kept[1]})")

    def share(self, browser):
        """Share puts the song in the address's fragment, deflated and in
        base64url (zlib reads it back); opening the link puts the song in the
        editor and the one before it among the earlier songs, and leaves the
        address without it; a damaged link says so and changes nothing."""
        song = "; shared \u266a song\nAB t132\nA\tl8 c d e f g4 g4\nB o2 c2 g2\n" + "; padding\n" * 50
        self.typed(browser, song)
        link = browser.eval("document.getElementById('share').click(), new Promise((r) => setTimeout(r, 300))"
                            ".then(() => [zek.lastLink, location.href])")
        fragment = link[0].split("#song=", 1)[1] if "#song=" in link[0] else ""
        try:
            unpacked = zlib.decompress(base64.urlsafe_b64decode(fragment + "=" * (-len(fragment) % 4)), -15).decode()
        except (ValueError, zlib.error) as e:
            unpacked = repr(e)
        self.check(link[0] == link[1] and link[0].startswith(f"{self.args.url}?engine=sse2#") and unpacked == song
                   and len(fragment) < len(song),
                   f"Share puts the song in the address, deflated: {len(song)} bytes in {len(fragment)} characters")
        before = "; before the link\nA c\n"
        self.typed(browser, before)
        time.sleep(0.3)
        self.load(browser, "sse2", "#song=" + fragment)
        opened = browser.eval("""[document.getElementById('text').value, location.hash,
            Array.from(document.getElementById('songs').options, (o) => o.textContent)]""")
        self.check(opened[0] == song and opened[1] == "" and any("before the link" in o for o in opened[2]),
                   f"the link opens the song in the editor, the text before it among the earlier songs ({opened[1]!r})")
        browser.eval(f"location.hash = {json.dumps('#song=' + fragment[:len(fragment) // 2])}, true")
        time.sleep(0.3)
        damaged = browser.eval("[document.getElementById('text').value, document.getElementById('status').textContent]")
        self.check(damaged[0] == song and damaged[1].startswith("the link holds no song"),
                   f"a link cut short changes nothing and says so ({damaged[1]!r})")

    def files(self, browser):
        """A dropped .mml opens; a 44100 Hz stereo WAV says so and converts
        as sox does; any download name, its C name; the WAV of a song that ends."""
        text = "; tune\nA l8 c d e f g4\n"
        got = self.drop(browser, "tune.mml", text.encode(), result="{opened: r.opened}")
        shown = browser.eval("[document.getElementById('text').value, document.getElementById('name').value]")
        self.check(got == {"opened": True} and shown == [text, "tune"], f"a dropped .mml opens in the editor ({shown})")

        self.write("take.wav", stereo_wav(44100, 0.5))
        got = self.drop(browser, "take.wav", self.read("take.wav"), result="{status: r.status, described: r.described}")
        self.check(got == {"status": 8, "described": "44100 Hz stereo 16-bit"},
                   f"a 44100 Hz stereo WAV says what it is ({got})")
        r = browser.eval("""(() => { Array.from(document.querySelectorAll('#dropped button'))
            .find((b) => b.textContent.startsWith('Convert')).click();
            return zek.lastDrop.then((r) => ({status: r.status, steps: r.steps, wav: b64(r.wav)})); })()""")
        wav = base64.b64decode(r["wav"])
        self.write("take-22050.wav", wav)
        status = run([self.tool("zekwav", "src/tools/wav"), "take-22050.wav", "take-22050.eff"], cwd=self.tmp)[0]
        sox = run(["sox", "take.wav", "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer", "sox.wav"],
                  cwd=self.tmp)
        if sox[0]:
            raise Failure(f"sox: {sox[2].strip()}")
        ours, theirs = wav_samples(wav), wav_samples(self.read("sox.wav"))
        n = min(len(ours), len(theirs))
        middle = slice(n // 10, n - n // 10)
        error = rms([a - b for a, b in zip(ours[middle], theirs[middle])]) / rms(theirs[middle])
        self.check(r["status"] == 0 and status == 0 and r["steps"][0].startswith("sox take.wav -r 22050 -c 1 -b 16")
                   and abs(len(ours) - len(theirs)) <= 2 and error < 0.01,
                   f"Convert makes the 22050 Hz mono WAV sox makes ({len(ours)} and {len(theirs)} samples, "
                   f"difference {100 * error:.3f} %) and zekwav takes it (status {status}; {r['steps']})")
        self.downloads(browser, text)

    def downloads(self, browser, text):
        """Any file name downloads; the C name derived from it makes a C file
        that compiles; a song that ends renders as long as it lasts."""
        zekmml = self.tool("zekmml", "src/mml")
        for name, c_name in (("My Song (v2)", "My_Song_v2"), ("int", "int_song"), ("uint8_t", "uint8_t_song"),
                             ("2nd take of the long evening rehearsal", "song_2nd_take_of_the_long_eveni")):
            got = browser.eval(f"""(() => {{ const n = document.getElementById('name');
                n.value = {json.dumps(name + '.mml')}; n.dispatchEvent(new Event('input'));
                document.getElementById('get-c').click();
                const {{ name, bytes }} = zek.lastDownload;
                return {{name, text: new TextDecoder().decode(bytes)}}; }})()""")
            self.write(name + ".mml", text)
            run([zekmml, "--c", c_name, name + ".mml", "want.c"], cwd=self.tmp)
            self.write("got.c", got["text"])
            cc = run(["cc", "-c", "-o", os.devnull, "-I", os.path.join(ROOT, "src/ndk/jni"), "got.c"], cwd=self.tmp)
            self.check(got["name"] == name + ".c" and got["text"] == self.read("want.c").decode() and cc[0] == 0,
                       f"download name {name!r}: {got['name']!r} holds zekmml --c {c_name}, which compiles"
                       + ("" if cc[0] == 0 else f"\n      {cc[2].strip()}"))
        ending = "A l8 c d e r8 E0,300 g4\n"
        self.typed(browser, ending)
        time.sleep(0.3)
        got = browser.eval("""(() => { const n = document.getElementById('name');
            n.value = 'ending'; n.dispatchEvent(new Event('input'));
            document.getElementById('get-wav').click(); return true; })()""")
        self.wait_for(browser, "zek.lastDownload && zek.lastDownload.name === 'ending.wav'", "no WAV download")
        page = browser.eval("""Promise.all([zek.compile(document.getElementById('text').value),
            Promise.resolve(b64(zek.lastDownload.bytes))]).then(([c, w]) =>
            ({length: c.length, wav: w, command: document.getElementById('command').textContent,
              seconds: document.getElementById('seconds').disabled}))""")
        wav = base64.b64decode(page["wav"])
        command = page["command"].split()
        self.write("ending.mml", ending)
        status, _, err = run([self.tool("zekplay", "src/play")] + command[1:], cwd=self.tmp)
        same = status == 0 and self.read("ending.wav") == wav
        self.check(len(wav) == 44 + 2 * page["length"] and page["seconds"]
                   and command[:3] == ["zekplay", "-s", "ending.mml"] and same,
                   f"a song that ends: the WAV lasts its {page['length']} samples ({(len(wav) - 44) // 2}), "
                   f"seconds off, equal to {page['command']}" + ("" if same else f" ({err.strip()})"))

    def kept(self, browser):
        """Effects, name, seconds and Loop survive a reload."""
        browser.eval("""(() => { const n = document.getElementById('name'), s = document.getElementById('seconds');
            const t = document.getElementById('text');
            t.value = 'A L c1'; t.dispatchEvent(new Event('input'));
            n.value = 'keep me'; n.dispatchEvent(new Event('input'));
            s.value = '7.5'; s.dispatchEvent(new Event('input'));
            if (!document.getElementById('loop').checked) document.getElementById('loop').click(); return true; })()""")
        time.sleep(0.3)
        before = browser.eval("Array.from(document.querySelectorAll('#keys .name'), (n) => n.textContent)")
        self.load(browser, "sse2")
        after = browser.eval("""[Array.from(document.querySelectorAll('#keys .name'), (n) => n.textContent),
            document.getElementById('name').value, document.getElementById('seconds').value,
            document.getElementById('loop').checked]""")
        browser.eval("""document.activeElement.blur(), window.keyPlayed = false,
            new MutationObserver(() => { keyPlayed ||= document.querySelector('#keys li.playing') !== null; })
                .observe(document.getElementById('keys'), {subtree: true, attributes: true}), true""")
        self.key(browser, "1", "Digit1", 49, text="1")
        played = self.wait_for(browser, "keyPlayed")
        self.check(after == [before, "keep me", "7.5", True] and before[0].startswith("coin.wav") and played,
                   f"effect keys, name, seconds and Loop survive a reload, and key 1 plays ({after})")
        browser.eval("document.getElementById('loop').click(), true")

    # ---- MIDI

    def midi(self, browser):
        """MIDI files convert on the page as zekmidi converts them: status,
        warnings or error, and text; a dropped one replaces the editor's text
        as one undoable step and lists its warnings; the .mid download is
        zekmml --midi's file."""
        demo = open(os.path.join(ROOT, "src/play/demo.mml")).read()
        self.write("demo.mml", demo)
        run([self.tool("zekmml", "src/mml"), "--midi", "demo.mml", "demo.mid"], cwd=self.tmp)
        files = midi_files() + [("demo.mid", self.read("demo.mid"))]
        native = {}
        for name, data in files:
            self.write(name, data)
            mml = name.rsplit(".", 1)[0] + ".mml"
            if os.path.exists(self.path(mml)):
                os.remove(self.path(mml))
            status, _, err = run([self.tool("zekmidi", "src/midi"), name, mml], cwd=self.tmp)
            want = native[name] = {"status": status, "messages": err.splitlines(),
                                   "text": self.read(mml).decode() if status == 0 else None}
            got = browser.eval(f"""zek.midi(bytes({json.dumps(base64.b64encode(data).decode())}), {json.dumps(name)})
                .then((r) => ({{status: r.status, messages: r.messages, text: r.text}}))""")
            self.check(got == want, f"MIDI {name}: the page's status {got['status']}, {len(got['messages'])} "
                       "messages and text equal zekmidi's"
                       + ("" if got == want else f"\n      page:   {got}\n      zekmidi: {want}"))
        crowd = native["crowd.mid"]
        self.check(crowd["status"] == 0 and any("dropped" in m for m in crowd["messages"]),
                   "the crowded file makes zekmidi drop notes with warnings")
        # Dropped on the editor.
        mine = "; mine, before the MIDI file\nA c d e\n"
        self.typed(browser, mine)
        time.sleep(0.3)
        for name in ("tune.mid", "crowd.mid"):
            got = self.drop(browser, name, dict(files)[name], result="r.status", target="text")
            shown = browser.eval("""[document.getElementById('text').value, document.getElementById('name').value,
                Array.from(document.querySelectorAll('#notes li'), (li) => li.textContent)]""")
            want = [native[name]["text"], name[:-4], native[name]["messages"]]
            self.check(got == 0 and shown == want, f"a dropped {name} becomes the editor's text, with its "
                       f"{len(want[2])} warnings under it" + ("" if shown == want else f" ({shown})"))
        if self.args.screenshots:
            with open(os.path.join(self.args.screenshots, "midi.png"), "wb") as f:
                f.write(browser.screenshot())
        browser.eval("document.getElementById('text').focus(), true")
        for _ in range(2):
            self.key(browser, "z", "KeyZ", 90, 4 if sys.platform == "darwin" else 2)
        undone = self.value(browser)
        earlier = browser.eval("Array.from(document.getElementById('songs').options, (o) => o.textContent)")
        self.check(undone == mine and any("mine, before the MIDI file" in o for o in earlier),
                   "undo takes each MIDI file back, and the song before them is among the earlier songs")
        # The .mid download.
        self.typed(browser, demo)
        browser.eval("""(() => { const n = document.getElementById('name'); n.value = 'demo';
            n.dispatchEvent(new Event('input')); zek.lastDownload = null;
            document.getElementById('get-mid').click(); return true; })()""")
        self.wait_for(browser, "zek.lastDownload !== null", "no .mid download")
        page = browser.eval("[zek.lastDownload.name, b64(zek.lastDownload.bytes)]")
        mid = base64.b64decode(page[1])
        import mido  # Debian's python3-mido
        tracks = len(mido.MidiFile(file=io.BytesIO(mid)).tracks)
        self.check(page[0] == "demo.mid" and mid == self.read("demo.mid") and tracks == 7,
                   f"the .mid download equals zekmml --midi's file, and mido reads its {tracks} tracks")

    # ---- sounds

    def zeksfx(self, *args):
        status, out, err = run([self.tool("zeksfx", "src/sfx")] + list(args), cwd=self.tmp)
        return status, out, err

    def sounds(self, browser):
        """The page's effects are zeksfx's, sample for sample, for every preset
        and hand-written recipes, and a bad recipe's errors are zeksfx's."""
        browser.eval("document.getElementById('tab-sounds').click(), true")
        self.wait_for(browser, "document.querySelector('#sfx-controls input') !== null",
                      "the Sounds panel did not fill when shown")
        presets = browser.eval("Array.from(document.querySelectorAll('#sfx-presets button'),"
                               " (b) => b.title.replace(/^.*--preset (\\w+).*$/, '$1'))")
        presets = [p for p in presets if not p.startswith("Every")]  # Mutate's button
        recipes = []
        for i, name in enumerate(presets):
            self.zeksfx("--preset", name, "--seed", str(7 * i + 3), f"{name}.sfx")
            recipes.append((name, self.read(f"{name}.sfx").decode()))
        recipes += RECIPES
        for name, text in recipes:
            self.write(f"{name}.sfx", text)
            status, _, err = self.zeksfx("--wav", f"{name}.sfx", f"{name}.wav")
            want = self.read(f"{name}.wav")[44:] if status == 0 else None
            got = browser.eval(f"zek.sfx({json.dumps(text)}).then((r) => [r.errors, b64(r.samples)])")
            got_bytes = base64.b64decode(got[1])
            self.check(status == 0 and not got[0] and got_bytes == want and len(want) > 1000,
                       f"sound {name}: the page's {len(got_bytes) // 2} samples equal zeksfx --wav's"
                       + first_difference(got_bytes, want or b"") + ("" if status == 0 else f" ({err.strip()})"))
        for i, text in enumerate(BAD_RECIPES):
            self.write("bad.sfx", text)
            status, _, err = self.zeksfx("--wav", "bad.sfx", "bad.wav")
            errors = browser.eval(f"zek.sfx({json.dumps(text)}).then((r) => r.errors)")
            got = [f"bad.sfx:{e['line']}:{e['col']}: error: {e['message']}" for e in errors]
            want = err.splitlines()
            self.check(status == 2 and got == want, f"bad recipe {i + 1}: the page's errors equal zeksfx's"
                       + ("" if got == want else f"\n      page:   {got}\n      zeksfx: {want}"))
        self.sound_panel(browser)

    def sound_panel(self, browser):
        """The panel: a preset's text is zeksfx --preset's, controls and text
        follow each other, Mutate is zeksfx --mutate, the pictures show the
        sound and its falling pitch, Play plays it as it is, a key plays it
        over the music, and the downloads are zeksfx's files."""
        browser.eval("document.getElementById('tab-sounds').click(), true")
        text = lambda: browser.eval("document.getElementById('sfx-text').value")  # noqa: E731
        browser.eval("Array.from(document.querySelectorAll('#sfx-presets button'))"
                     ".find((b) => b.textContent === 'coin').click(), true")
        page = text()
        seed = page.splitlines()[0].split()[-1]
        self.zeksfx("--preset", "coin", "--seed", seed, "coin.sfx")
        self.check(page == self.read("coin.sfx").decode(), f"the coin button writes zeksfx --preset coin --seed {seed}")

        def control(name, value):
            browser.eval(f"""(() => {{ const c = document.getElementById('sfx-param-{name}');
                c.value = {json.dumps(value)};
                c.dispatchEvent(new Event(c.type === 'range' ? 'input' : 'change')); return true; }})()""")
        control("frequency", "1234.5")
        control("wave", "3")
        moved = text()
        self.typed_recipe(browser, "; by hand\nfrequency = 523.25 Hz\nwave = triangle\nslide = -12 st/s\n")
        shown = browser.eval("""['frequency', 'wave', 'slide', 'decay'].map((n) =>
            document.getElementById('sfx-param-' + n).value)""")
        self.check("frequency = 1234.5 Hz" in moved and "wave = sine" in moved and moved.startswith("; zeksfx --preset")
                   and shown == ["523.25", "1", "-12", "150"],
                   f"controls write the text and the text sets the controls ({moved.splitlines()[:3]}, {shown})")
        # Mutate, as zeksfx --mutate on the same text.
        self.write("effect.sfx", text())
        browser.eval("Array.from(document.querySelectorAll('#sfx-presets button'))"
                     ".find((b) => b.textContent === 'Mutate').click(), true")
        mutated = text()
        seed = mutated.splitlines()[0].split()[3]
        self.zeksfx("--mutate", seed, "effect.sfx", "mutated.sfx")
        self.check(mutated == self.read("mutated.sfx").decode(), f"Mutate writes zeksfx --mutate {seed}")
        # The pictures: a trace across the waveform, a pitch that falls.
        self.typed_recipe(browser, "frequency = 880 Hz\nslide = -24 st/s\nsustain = 400 ms\n")
        browser.eval("document.getElementById('sfx-pitch').scrollIntoView({block: 'nearest'}), true")
        png = browser.screenshot()
        wave, pitch = (browser.eval(f"(() => {{ const r = document.getElementById('{c}').getBoundingClientRect();"
                                    " return [r.left, r.top, r.width, r.height].map(Math.round); })()")
                       for c in ("sfx-wave", "sfx-pitch"))
        columns, _ = trace(png, *wave)
        left, right = (lit_rows(png, pitch[0] + x, pitch[1], pitch[3]) for x in (8, pitch[2] - 8))
        self.check(columns > 0.9 * wave[2] and left and right and min(right) > max(left) + 20,
                   f"the waveform spans the picture ({columns} of {wave[2]} columns) and the pitch falls "
                   f"(rows {left} at the left, {right} at the right)")
        if self.args.screenshots:
            with open(os.path.join(self.args.screenshots, "sounds.png"), "wb") as f:
                f.write(png)
        self.sound_plays(browser)
        self.sound_files(browser)
        self.sound_import(browser)
        self.sound_controls(browser)

    def sound_controls(self, browser):
        """At 1280 x 800 every control shows at once, the new parameters
        among them; times on a slider with fine steps at short times; every
        change played once it pauses, undone and redone; a refusal that names
        its parameter once and goes when it no longer applies; locks kept by
        Mutate as zeksfx --lock keeps them; the sounds made listed, a
        favourite kept across visits; a share link that opens the recipe."""
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=800, deviceScaleFactor=1, mobile=False)
        text = lambda: browser.eval("document.getElementById('sfx-text').value")  # noqa: E731
        click = lambda i: browser.eval(f"document.getElementById('{i}').click(), true")  # noqa: E731
        self.typed_recipe(browser, "frequency = 880 Hz\n")
        shown = browser.eval("""(() => { const p = document.getElementById('sounds');
            p.scrollTop = 0;
            const bottom = p.getBoundingClientRect().bottom;
            const controls = Array.from(document.querySelectorAll('#sfx-controls input, #sfx-controls select'));
            return { out: controls.filter((c) => c.getBoundingClientRect().bottom > bottom).map((c) => c.id),
                     count: controls.length,
                     missing: ['loop', 'sustain_level', 'volume_of', 'slide_hz'].filter(
                         (n) => !document.getElementById('sfx-param-' + n)) }; })()""")
        self.check(not shown["out"] and not shown["missing"] and shown["count"] > 50,
                   f"1280 x 800: all {shown['count']} controls show without a scroll, the new parameters among them "
                   f"({shown})")

        def control(name, value):
            browser.eval(f"""(() => {{ const c = document.getElementById('sfx-param-{name}');
                c.value = {json.dumps(value)};
                c.dispatchEvent(new Event(c.type === 'range' ? 'input' : 'change')); return true; }})()""")
            return browser.eval(f"document.getElementById('sfx-param-{name}').value")

        # A log scale: 300 ms past the middle of 0 to 10 s, the first step under 0.1 ms.
        control("attack", "300")
        at = int(browser.eval("Number(document.querySelector('input[type=range][aria-label^=\"attack\"]').value)"))
        slider = browser.eval("""(() => { const s = document.querySelector('input[type=range][aria-label^="attack"]');
            s.value = '1'; s.dispatchEvent(new Event('input'));
            return document.getElementById('sfx-param-attack').value; })()""")
        self.check(at > 550 and float(slider) < 0.1,
                   f"the attack's slider: 300 ms at {at} of 1000, the first step {slider} ms")
        # Played once changes pause.
        before = browser.eval("zek.sounds().played")
        for hz in ("500", "520", "540", "560", "580"):
            browser.eval(f"""(() => {{ const s = document.querySelector('input[type=range][aria-label^="frequency"]');
                s.value = String(Math.round(1000 * Math.log({hz} / 10) / Math.log(11025 / 10)));
                s.dispatchEvent(new Event('input')); return true; }})()""")
        time.sleep(0.8)
        self.check(browser.eval("zek.sounds().played") == before + 1,
                   f"five quick slider moves play the sound once ({browser.eval('zek.sounds().played') - before})")
        # Undo and redo, by the buttons and the keys in the recipe's box.
        self.typed_recipe(browser, "frequency = 880 Hz\n")
        steps = [text()]
        control("frequency", "1000")
        steps.append(text())
        control("wave", "2")
        steps.append(text())
        seen = []
        for button in ("sfx-undo", "sfx-undo", "sfx-redo", "sfx-redo"):
            click(button)
            seen.append(text())
        browser.eval("document.getElementById('sfx-text').focus(), true")
        self.key(browser, "z", "KeyZ", 90, modifiers=2)
        seen.append(text())
        self.key(browser, "Z", "KeyZ", 90, modifiers=2 | 8)
        seen.append(text())
        want = [steps[1], steps[0], steps[1], steps[2], steps[1], steps[2]]
        self.check(seen == want and len(set(steps)) == 3,
                   "Undo and Redo, and Ctrl+Z and Ctrl+Shift+Z in the recipe, go through every change"
                   + ("" if seen == want else f" ({seen} for {want})"))
        # A refusal names its parameter once and goes with the next change.
        control("min_frequency", "5000")
        refused = browser.eval("document.getElementById('sfx-refused').textContent")
        control("decay", "200")
        after = browser.eval("document.getElementById('sfx-refused').textContent")
        self.check(refused.count("min_frequency") == 1 and "frequency" in refused and after == "",
                   f"a refusal names the parameter once ({refused!r}) and goes when it no longer applies ({after!r})")
        # Locks: Mutate as zeksfx --mutate N --lock.
        self.typed_recipe(browser, "wave = square\nfrequency = 700 Hz\nduty = 30 %\nslide = 5 st/s\n"
                                   "vibrato_depth = 1 st\n")
        for name in ("frequency", "duty"):
            browser.eval(f"document.getElementById('sfx-lock-{name}').checked = true")
        browser.eval("document.getElementById('sfx-name').value = 'effect', true")
        self.write("effect.sfx", text())
        browser.eval("Array.from(document.querySelectorAll('#sfx-presets button'))"
                     ".find((b) => b.textContent === 'Mutate').click(), true")
        mutated = text()
        seed = mutated.splitlines()[0].split()[3]
        self.zeksfx("--mutate", seed, "--lock", "frequency,duty", "effect.sfx", "mutated.sfx")
        self.check(mutated == self.read("mutated.sfx").decode() and "frequency = 700 Hz" in mutated
                   and "duty = 30 %" in mutated,
                   f"Mutate with locks writes zeksfx --mutate {seed} --lock frequency,duty")
        for name in ("frequency", "duty"):
            browser.eval(f"document.getElementById('sfx-lock-{name}').checked = false")
        # The sounds made, a favourite kept across a reload.
        made = browser.eval("Array.from(document.querySelectorAll('#sfx-made li button:last-child'),"
                            " (b) => b.textContent)")
        browser.eval("document.querySelector('#sfx-made li button.star').click(), true")
        favourite = browser.eval("zek.sounds().favourites[0].text")
        # Share: the recipe in the address, opened by a fresh page.
        self.typed_recipe(browser, "; shared\nwave = sine\nfrequency = 330 Hz\n")
        click("sfx-share")
        link = browser.eval("location.hash")
        self.load(browser, "sse2", link)
        self.wait_for(browser, "document.getElementById('sfx-text').value.startsWith('; shared')",
                      "the share link's recipe did not open")
        kept = browser.eval("""[Array.from(document.querySelectorAll('#sfx-made li'), (li) =>
            [li.firstChild.getAttribute('aria-pressed'), li.lastChild.textContent]), location.hash,
            document.querySelector('[aria-selected="true"]').id]""")
        self.check(len(made) >= 3 and kept[0] and kept[0][0][0] == "true" and link.startswith("#sfx=")
                   and kept[1] == "" and kept[2] == "tab-sounds",
                   f"sounds made listed ({made[:3]}), a favourite kept across visits ({kept[0][:2]}), a share link "
                   f"({link[:20]}...) that opens the recipe in a fresh page")
        browser.eval("document.querySelector('#sfx-made li button:last-child').click(), true")
        self.check(text() == favourite, "a favourite brings its recipe back")
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)

    def sound_import(self, browser):
        """A jsfxr sound's JSON dropped on the page and a ZzFX call pasted into
        the import box give zeksfx --from-jsfxr's and --from-zzfx's recipe and
        warnings, each one change that Undo takes back."""
        text = lambda: browser.eval("document.getElementById('sfx-text').value")  # noqa: E731
        said = lambda: browser.eval("Array.from(document.querySelectorAll('#sfx-import-said li'),"  # noqa: E731
                                    " (li) => li.textContent)")
        fixtures = os.path.join(ROOT, "tests/sfx/fixtures")
        jsfxr = open(os.path.join(fixtures, "jsfxr-hitHurt.json"), "rb").read()
        zzfx = open(os.path.join(fixtures, "zzfx-laser.txt"), "rb").read()
        self.write("jsfxr-hitHurt.json", jsfxr)
        self.write("effect.txt", zzfx)
        cases = [("--from-jsfxr", "jsfxr-hitHurt.json", "jsfxr-hitHurt.sfx"), ("--from-zzfx", "effect.txt", "laser.sfx")]
        for flag, name, out in cases:
            status, _, err = self.zeksfx(flag, name, out)
            self.typed_recipe(browser, "frequency = 880 Hz\n")
            before = text()
            if flag == "--from-jsfxr":
                self.drop(browser, name, jsfxr, result="r.ok", target="sounds")
            else:
                browser.eval("document.getElementById('sfx-name').value = 'effect', true")
                browser.eval(f"""(() => {{ document.getElementById('sfx-import-text').value = {json.dumps(zzfx.decode())};
                    document.getElementById('sfx-import').click(); return true; }})()""")
                self.wait_for(browser, "document.getElementById('sfx-text').value.startsWith('; zeksfx --from-zzfx')",
                              "the pasted ZzFX sound was not imported")
            got, messages = text(), said()
            want = self.read(out).decode()
            browser.eval("document.getElementById('sfx-undo').click(), true")
            undone = text()
            self.check(status == 0 and got == want and messages == err.splitlines() and messages and undone == before,
                       f"{name} imports as zeksfx {flag} {name} writes it, with its warnings ({messages}), "
                       f"and Undo takes it back"
                       + ("" if got == want else f"\n      page:   {got!r}\n      zeksfx: {want!r}"))

    def typed_recipe(self, browser, text):
        browser.eval(f"""(() => {{ const t = document.getElementById('sfx-text'); t.value = {json.dumps(text)};
            t.dispatchEvent(new Event('input')); return true; }})()""")
        time.sleep(0.6)  # read, and played once it pauses

    def sound_plays(self, browser):
        """Play sounds the effect's own samples over a silent score; on key 3
        it plays with the key."""
        recipe = "frequency = 660 Hz\nsustain = 50 ms\ndecay = 50 ms\n"
        self.typed_recipe(browser, recipe)
        want = wav_samples(self.zeksfx_wav("play", recipe))
        browser.eval("zek.play('A r1 r1')")
        browser.eval("document.getElementById('sfx-play').click(), true")
        got = list(struct.unpack("<44100h", self.page_bytes(browser, "zek.captured(2)")))
        browser.eval("zek.stop()")
        start = next((i for i, v in enumerate(got) if v), None)  # of the first sample that is not 0
        if start is not None:
            start -= next(i for i, v in enumerate(want) if v)
        heard = got[start:start + len(want)] if start is not None else []
        self.check(heard == want and not any(got[start + len(want):]),
                   f"Play plays the effect's {len(want)} samples as they are (from sample {start})")
        browser.eval("""document.getElementById('sfx-key').value = '2', document.getElementById('sfx-put').click(),
            document.activeElement.blur(), window.keyPlayed = false,
            new MutationObserver(() => {
                keyPlayed ||= document.querySelector('#keys li[data-slot="2"].playing') !== null; })
                .observe(document.getElementById('keys'), {subtree: true, attributes: true}), true""")
        self.key(browser, "3", "Digit3", 51, text="3")
        name = browser.eval("document.querySelectorAll('#keys .name')[2].textContent")
        self.check(self.wait_for(browser, "keyPlayed") and name.startswith("effect.sfx"),
                   f"Put on key 3 puts it there ({name!r}) and key 3 plays it")

    def zeksfx_wav(self, name, text):
        self.write(f"{name}.sfx", text)
        self.zeksfx("--wav", f"{name}.sfx", f"{name}.wav")
        return self.read(f"{name}.wav")

    def sound_files(self, browser):
        """A dropped .sfx opens in the panel; its .sfx, .eff and .wav
        downloads are the recipe and zeksfx's two files."""
        recipe = "; dropped\nwave = saw\nfrequency = 220 Hz\nvibrato_depth = 1 st\n"
        got = self.drop(browser, "zap.sfx", recipe.encode(), result="{opened: r.opened, errors: r.errors}",
                        target="text")
        shown = browser.eval("[document.getElementById('sfx-text').value, document.getElementById('sfx-name').value]")
        self.check(got == {"opened": True, "errors": []} and shown == [recipe, "zap"],
                   f"a dropped .sfx opens in the Sounds panel ({got})")
        self.write("zap.sfx", recipe)
        self.zeksfx("zap.sfx", "zap.eff")
        self.zeksfx("--wav", "zap.sfx", "zap.wav")
        for button, name in (("get-sfx", "zap.sfx"), ("get-eff", "zap.eff"), ("get-sfx-wav", "zap.wav")):
            browser.eval(f"zek.lastDownload = null, document.getElementById('{button}').click(), true")
            self.wait_for(browser, "zek.lastDownload !== null", f"no download from {button}")
            page = browser.eval("[zek.lastDownload.name, b64(zek.lastDownload.bytes)]")
            self.check(page == [name, base64.b64encode(self.read(name)).decode()],
                       f"the {name[3:]} download equals zeksfx's {name}")

    # ---- pictures

    def native_picture(self, name, data):
        """What the native tools make of a picture file named name, as the
        page runs them: {status, message, chr, report}."""
        self.write(name, data)
        base = name.rsplit(".", 1)[0]
        kind = picture_kind(name, data)
        out = None if kind == "chr" else base + ".chr"
        if out and os.path.exists(self.path(out)):
            os.remove(self.path(out))
        zekchr = self.tool("zekchr", "src/tools/chr")
        cmd = {"bmp": [self.tool("zekbmp", "src/tools/bmp"), name, out], "png": [zekchr, "--from-png", name, out],
               "chr": [zekchr, "--info", name]}[kind]
        status, stdout, stderr = run(cmd, cwd=self.tmp)
        chr_bytes = (self.read(out) if out else data) if status == 0 else None
        if out and status == 0:  # the report names the transparent entry --from-png named
            named = [line.split(": ")[1] for line in stdout.splitlines() if line.startswith("transparent entry: ")]
            stdout = run([zekchr, "--info"] + (["--transparent", named[0]] if named else []) + [out], cwd=self.tmp)[1]
        return {"status": status, "message": stderr.rstrip("\n"), "report": stdout.splitlines(),
                "chr": chr_bytes and base64.b64encode(chr_bytes).decode()}

    def pictures(self, browser):
        """The page converts pictures as zekbmp and zekchr do: status,
        messages, file and report; a dropped sprite shows as the game gets it."""
        files = picture_files()
        sprite = base64.b64decode(self.native_picture("sprite.png", dict(files)["sprite.png"])["chr"])
        files += [("whole.chr", sprite), ("short.chr", sprite[:-3])]
        for name, data in files:
            want = self.native_picture(name, data)
            got = browser.eval(f"""zek.picture(bytes({json.dumps(base64.b64encode(data).decode())}),
                {json.dumps(name)}).then((r) => ({{status: r.status, message: r.message, report: r.report,
                chr: r.chr && b64(r.chr)}}))""")
            self.check(got == want, f"picture {name}: the page's status {got['status']}, messages, file and report "
                       "equal the native tools'"
                       + ("" if got == want else f"\n      page:   {got}\n      native: {want}"))
        self.sprite(browser)
        self.binary_drops(browser)
        self.picture_panel(browser)

    def binary_drops(self, browser):
        """A GIF, a JPEG or any other binary file dropped on the editor is
        taken as a picture and refused with a reason; the score's text stays.
        Text of no known kind is still a score."""
        from PIL import Image  # Debian's python3-pil

        def saved(kind, **options):
            f = io.BytesIO()
            Image.new("P" if kind == "GIF" else "RGB", (8, 8)).save(f, kind, **options)
            return f.getvalue()

        frames = [Image.new("P", (8, 8), c) for c in (1, 2)]
        animated = io.BytesIO()
        frames[0].save(animated, "GIF", save_all=True, append_images=frames[1:])
        text = lambda: browser.eval("document.getElementById('text').value")  # noqa: E731
        browser.eval("zek.play('A c'), zek.stop()")
        before = text()
        for name, data, what in [("walk.gif", animated.getvalue(), "a GIF picture"),
                                 ("still.gif", saved("GIF"), "a GIF picture"), ("photo.jpg", saved("JPEG"),
                                                                                "a JPEG picture"),
                                 ("blob", bytes(range(256)) * 4, "no picture"),
                                 ("song.mml", b"A c d e\x00\x01\xff\xfe", "no picture")]:
            got = self.drop(browser, name, data, result="{status: r.status, chr: r.chr, hint: r.hint}",
                            target="text")
            shown = browser.eval("""[document.querySelector('[aria-selected="true"]').id,
                document.getElementById('picture-message').textContent, document.getElementById('picture').hidden]""")
            self.check(text() == before and got["status"] != 0 and got["chr"] is None and what in got["hint"]
                       and shown[0] == "tab-pictures" and what in shown[1] and shown[2],
                       f"a dropped {name} is a picture refused with a reason, the score as it was ({got}, {shown})")
        self.drop(browser, "tune.abc", b"A c d e f g\n", result="r.opened", target="text")
        self.check(text() == "A c d e f g\n", "dropped text of no known kind still goes into the editor")

    def picture_panel(self, browser):
        """The Pictures panel: a failed conversion clears the picture and its
        downloads; the picture fits the pane at any width; the frame grid as
        --frame draws it; the transparent entry as zekchr names it, written
        back by the PNG download; a second open of a file reloads it."""
        from PIL import Image  # Debian's python3-pil

        def panel():
            return browser.eval("""(() => {
                const c = document.getElementById('picture'), p = document.getElementById('pictures');
                const r = c.getBoundingClientRect(), s = getComputedStyle(p);
                return { hidden: c.hidden, box: [r.left, r.top, r.width, r.height], size: [c.width, c.height],
                         inner: p.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight),
                         pane: p.getBoundingClientRect().right, view: innerHeight,
                         disabled: ['get-chr', 'get-png'].map((b) => document.getElementById(b).disabled) }; })()""")

        strip = Image.new("P", (64, 16))
        strip.putpalette([v for i in range(256) for v in (i, 255 - i, (7 * i) % 256)])
        strip.putdata([(x // 16) * 4 + (x + y) % 3 + 1 for y in range(16) for x in range(64)])
        f = io.BytesIO()
        strip.save(f, "PNG")
        strip_png = f.getvalue()
        files = dict(picture_files())
        for width, height, mobile in ((1100, 720, False), (400, 800, True)):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                         mobile=mobile)
            self.drop(browser, "strip.png", strip_png, result="r.status", target="text")
            time.sleep(0.3)
            got = panel()
            scale = got["box"][2] / 64
            best = min(16, int((got["inner"] - 2) // 64))
            self.check(not got["hidden"] and scale == best and got["box"][0] + got["box"][2] <= got["pane"]
                       and 0 <= got["box"][1] and got["box"][1] + got["box"][3] <= got["view"],
                       f"{width} x {height}: a 64 x 16 sprite fits the pane at {scale} x, the largest whole scale, in "
                       f"view ({got})")
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)
        # A failure after a picture leaves neither the picture nor its downloads.
        self.drop(browser, "cut.png", files["cut.png"], result="r.status", target="text")
        got = panel()
        self.check(got["hidden"] and got["disabled"] == [True, True],
                   f"a failed conversion clears the picture before it and its downloads ({got})")
        # The frame grid: lines on the frames' edges, the count, a size that does not tile.
        self.drop(browser, "strip.png", strip_png, result="r.status", target="text")
        def frames(value):
            return browser.eval(f"""(() => {{ const f = document.getElementById('picture-frame');
                f.value = {json.dumps(value)}; f.dispatchEvent(new Event('input'));
                return document.getElementById('picture-frames').textContent; }})()""")

        bad = frames("5x5")
        said = frames("16x16")
        got = panel()
        x0, y0, scale = got["box"][0], got["box"][1], got["box"][2] / 64
        w, h, n, rows = png_pixels(browser.screenshot())
        accent = lambda x, y: tuple(rows[int(y)][int(x) * n:int(x) * n + 3]) == (0x7f, 0xd4, 0xa8)  # noqa: E731
        edges = all(accent(x0 + k * 16 * scale, y0 + (8.5 * scale)) for k in (1, 2, 3))
        inside = not any(accent(x0 + (16 * k + 8.5) * scale, y0 + 12.5 * scale) for k in range(4))
        self.check("do not tile" in bad and said.startswith("4 frames") and edges and inside,
                   f"the frame grid: {said!r}, lines on the frames' edges only; 5x5: {bad!r}")
        browser.eval("document.getElementById('png-sheet').checked = true,"
                     " document.getElementById('png-sheet').dispatchEvent(new Event('change')), true")
        command = browser.eval("document.getElementById('png-command').textContent").split()
        browser.eval("zek.lastDownload = null, document.getElementById('get-png').click(), true")
        self.wait_for(browser, "zek.lastDownload !== null", "no PNG download")
        page = base64.b64decode(browser.eval("b64(zek.lastDownload.bytes)"))
        self.write("strip.png", strip_png)
        run([self.tool("zekchr", "src/tools/chr"), "--from-png", "strip.png", "strip.chr"], cwd=self.tmp)
        status = run([self.tool("zekchr", "src/tools/chr")] + command[1:], cwd=self.tmp)[0]
        self.check("--frame" in command and command[command.index("--frame") + 1] == "16x16" and status == 0
                   and page == self.read(command[-1]), f"the sheet's download equals {' '.join(command)}")
        browser.eval("document.getElementById('png-sheet').checked = false,"
                     " document.getElementById('png-sheet').dispatchEvent(new Event('change')), true")
        # The transparent entry: named, marked, written back.
        self.drop(browser, "see-through.png", files["see-through.png"], result="r.status", target="text")
        report = browser.eval("document.getElementById('picture-report').textContent")
        box = browser.eval("(() => { const r = document.getElementById('palette').getBoundingClientRect();"
                           " return [r.left, r.top, r.width]; })()")
        self.pointer(browser, box[0] + box[2] / 32, box[1] + box[2] / 32)
        pointed = browser.eval("document.getElementById('pointed').textContent")
        browser.eval("zek.lastDownload = null, document.getElementById('get-png').click(), true")
        self.wait_for(browser, "zek.lastDownload !== null", "no PNG download")
        back = Image.open(io.BytesIO(base64.b64decode(browser.eval("b64(zek.lastDownload.bytes)"))))
        self.check("transparent entry: 0" in report.splitlines() and "(transparent)" in pointed
                   and back.info.get("transparency") == 0,
                   f"the transparent entry is named ({report.splitlines()[-1]!r}), marked ({pointed!r}) and in the "
                   f"PNG ({back.info.get('transparency')})")
        # A second open of a file of the same name reloads it.
        opened = []
        for data in (files["sprite.png"], strip_png):
            path = self.write("again.png", data)
            target = browser.call("Runtime.evaluate", expression="document.getElementById('file')")["result"]
            browser.eval("zek.lastDrop = null, true")
            browser.call("DOM.setFileInputFiles", files=[path], objectId=target["objectId"])
            self.wait_for(browser, "zek.lastDrop !== null", "the file opened did not open")
            browser.eval("zek.lastDrop")
            opened.append(panel()["size"])
        self.check(opened[0] != opened[1] and opened[1][0] % 64 == 0,
                   f"a second open of again.png shows the file as it is now ({opened})")
    def sprite(self, browser):
        """A dropped PNG in the Pictures panel: every pixel in its palette
        colour at a whole scale, the index and colour under the pointer, the
        .chr and .png downloads as zekchr writes them."""
        data = dict(picture_files())["sprite.png"]
        want = self.native_picture("sprite.png", data)
        chr_bytes = base64.b64decode(want["chr"])
        w, h = chr_bytes[2] + 1, chr_bytes[3] + 1
        palette, pixels = chr_bytes[4:1028], chr_bytes[1028:]
        rgb = lambda i: (palette[4 * i + 2], palette[4 * i + 1], palette[4 * i])  # noqa: E731
        got = self.drop(browser, "sprite.png", data, result="{status: r.status}", target="text")
        time.sleep(0.3)
        shown = browser.eval("""(() => { const canvas = document.getElementById('picture');
            const c = canvas.getBoundingClientRect();
            return { tab: document.querySelector('[aria-selected="true"]').id, box: [c.left, c.top, c.width, c.height],
                     size: [canvas.width, canvas.height] }; })()""")
        x0, y0, cw, ch = shown["box"]
        scale = cw / w
        whole = scale == int(scale) and scale >= 1 and ch == h * scale and shown["size"] == [cw, ch]
        png = browser.screenshot()
        width, height, n, rows = png_pixels(png)
        wrong = []
        for y in range(h):
            for x in range(w):
                px, py = int(x0 + (x + 0.5) * scale), int(y0 + (y + 0.5) * scale)
                seen = tuple(rows[py][px * n:px * n + 3])
                if seen != rgb(pixels[y * w + x]):
                    wrong.append((x, y, seen, rgb(pixels[y * w + x])))
        self.check(got["status"] == 0 and shown["tab"] == "tab-pictures" and whole and not wrong,
                   f"a dropped PNG shows in the Pictures panel, {w} x {h} at {scale} x, each pixel in its colour"
                   + ("" if not wrong else f" (wrong: {wrong[:4]})"))
        if self.args.screenshots:
            with open(os.path.join(self.args.screenshots, "pictures.png"), "wb") as f:
                f.write(png)
        # The pointer over a pixel and over a palette entry.
        pointed = []
        for x, y in ((0, 0), (w - 1, h - 1), (w // 2, h // 3)):
            self.pointer(browser, x0 + (x + 0.5) * scale, y0 + (y + 0.5) * scale)
            i = pixels[y * w + x]
            pointed.append((browser.eval("document.getElementById('pointed').textContent"),
                            f"x {x}, y {y}: index {i}, #{bytes(rgb(i)).hex()}"))
        box = browser.eval("(() => { const r = document.getElementById('palette').getBoundingClientRect();"
                           " return [r.left, r.top, r.width]; })()")
        entry = pixels[0]
        cell = box[2] / 16
        self.pointer(browser, box[0] + (entry % 16 + 0.5) * cell, box[1] + (entry // 16 + 0.5) * cell)
        pointed.append((browser.eval("document.getElementById('pointed').textContent"),
                        f"index {entry}, #{bytes(rgb(entry)).hex()}: {pixels.count(entry)} pixels"))
        self.check(all(a == b for a, b in pointed), f"the pointer shows the index and colour under it ({pointed})")
        # Downloads: the .chr, and the PNG as the command the page shows writes it.
        zekchr = self.tool("zekchr", "src/tools/chr")
        for sheet in (False, True):
            browser.eval(f"document.getElementById('png-sheet').checked = {json.dumps(sheet)},"
                         " document.getElementById('png-sheet').dispatchEvent(new Event('change')), true")
            command = browser.eval("document.getElementById('png-command').textContent").split()
            browser.eval("zek.lastDownload = null, document.getElementById('get-png').click(), true")
            self.wait_for(browser, "zek.lastDownload !== null", "no PNG download")
            page = browser.eval("[zek.lastDownload.name, b64(zek.lastDownload.bytes)]")
            status = run([zekchr] + command[1:], cwd=self.tmp)[0]
            same = status == 0 and command[-1] == page[0] and self.read(command[-1]) == base64.b64decode(page[1])
            self.check(command[0] == "zekchr" and ("--sheet" in command) == sheet and same,
                       f"the .png download equals {' '.join(command)}")
        browser.eval("zek.lastDownload = null, document.getElementById('get-chr').click(), true")
        page = browser.eval("[zek.lastDownload.name, b64(zek.lastDownload.bytes)]")
        self.check(page == ["sprite.chr", want["chr"]], "the .chr download equals zekchr --from-png's file")

    def pointer(self, browser, x, y):
        browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        time.sleep(0.05)

    def reference(self, browser):
        """The reference panel lists the docs' commands, and the editor colours
        every one, written out with an example for each placeholder."""
        rows = browser.eval(f"""Array.from(document.querySelectorAll('#reference tbody tr'), (tr) => {{
            const cell = tr.cells[0];
            if (!cell.firstChild || cell.firstChild.nodeName !== 'CODE') return null;
            const examples = {json.dumps(PLACEHOLDERS)};
            const example = (em) => examples[em] ?? em.split(' ').map((w) => examples[w] ?? '1').join(' ');
            const text = Array.from(cell.childNodes).map((n) => (n.nodeName === 'CODE' ? n.textContent
                : n.nodeName === 'EM' ? example(n.textContent) : /^\\s+$/.test(n.textContent) ? ' ' : '')).join('');
            return [text, zek.tokens(text).filter(([kind]) => kind === 'unknown').map(([, t]) => t)];
        }}).filter((r) => r)""")
        unknown = [r for r in rows if r[1]]
        self.check(len(rows) >= 10 and not unknown,
                   f"the reference shows the docs' {len(rows)} commands and the editor colours each ({unknown})")

    def reference_beside(self, browser):
        """Reference opens under the Listen panel, which stays with its meters
        in view; typing in its search leaves the rows that hold every word."""
        browser.eval("document.getElementById('tab-listen').click(), document.getElementById('tab-reference').click(), true")
        self.wait_for(browser, "document.activeElement.id === 'ref-search'", "Reference did not open with its search")
        seen = """(() => {
            const inView = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight + 1; };
            const rows = Array.from(document.querySelectorAll('#reference tbody tr'));
            return { listen: !document.getElementById('listen').hidden && inView('meters'),
                     reference: !document.getElementById('reference').hidden && inView('ref-search'),
                     rows: rows.filter((r) => r.offsetParent !== null).map((r) => r.textContent.toLowerCase()),
                     all: rows.length, said: document.getElementById('ref-none').textContent }; })()"""
        before = browser.eval(seen)
        results = {}
        for query in ("tempo", "volume envelope", "zzzz"):
            browser.eval("document.getElementById('ref-search').select(), true")
            browser.call("Input.insertText", text=query)
            results[query] = browser.eval(seen)
        words = lambda q: q.split()
        found = all(r["rows"] and all(all(w in row for w in words(q)) for row in r["rows"]) and len(r["rows"]) < r["all"]
                    for q, r in results.items() if q != "zzzz")
        none = results["zzzz"]["rows"] == [] and results["zzzz"]["said"].startswith("No command")
        browser.eval("document.getElementById('ref-search').select(), true")
        self.key(browser, "Backspace", vk=8)
        after = browser.eval(seen)
        browser.eval("document.getElementById('tab-reference').click(), true")
        closed = browser.eval(seen)
        self.check(before["listen"] and before["reference"] and found and none and len(after["rows"]) == after["all"]
                   and closed["listen"] and not closed["reference"],
                   "Reference opens beside the Listen panel, its meters in view, and its search keeps the rows that "
                   f"hold every word ({ {q: len(r['rows']) for q, r in results.items()} } of {before['all']} rows)")

    def phone_meters(self, browser):
        """At 390 x 844, while the text is edited and a song plays, the
        channels' meters stand in view beside the editor, lit."""
        browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1, mobile=True)
        self.load(browser, "sse2")
        self.typed(browser, "ABCDEF v15 l1 o4\nABCDEF c c c c\n", [10, 10])
        browser.eval("zek.play(document.getElementById('text').value)")
        browser.call("Input.insertText", text="5")
        time.sleep(1)
        where = browser.eval("""(() => { const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
            return [r.left, r.top, r.width, r.height].map(Math.round); };
            return { levels: box('levels'), code: box('code'), focus: document.activeElement.id,
                     listen: box('meters') }; })()""")
        png = browser.screenshot()
        browser.eval("zek.stop()")
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)
        lv, code = where["levels"], where["code"]
        lit = accent_pixels(png, *lv)
        self.check(where["focus"] == "text" and lv[1] >= 0 and lv[1] + lv[3] <= 844 and code[1] < 844
                   and where["listen"][1] > 844 and lit > 100,
                   f"390 x 844: the meters stand in view above the editor while it is edited and a song plays "
                   f"({where}, {lit} lit pixels)")

    # ---- small screens

    def layout(self, browser):
        """At 800 x 600 and 390 x 844 the header is one line that stays put
        however many samples clip, and the editor comes first, in view."""
        for width, height, mobile in ((800, 600, False), (390, 844, True)):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                         mobile=mobile)
            self.load(browser, "sse2")
            geometry = """(() => {
                const box = (e) => {
                    const r = e.getBoundingClientRect();
                    return [r.left, r.top, r.right, r.bottom].map(Math.round);
                };
                const header = document.querySelector('header');
                const parts = Array.from(header.children).filter((e) => e.offsetParent !== null);
                return { header: box(header), parts: parts.map(box), code: box(document.getElementById('code')),
                         panels: box(document.getElementById('panels')), page: document.documentElement.scrollWidth,
                         bar: document.querySelector('.bar').scrollWidth - document.querySelector('.bar').clientWidth };
            })()"""
            before = browser.eval(geometry)
            browser.eval("zek.play('ABCDEF M255 v255 l2 o3\\nABCDEF c g c g c g\\n')")
            self.wait_for(browser, "Number(document.getElementById('clips').textContent.split(' ')[1]) >= 10000",
                          "the loud score did not clip")
            after = browser.eval(geometry)
            png = browser.screenshot()
            browser.eval("zek.stop()")
            if self.args.screenshots:
                with open(os.path.join(self.args.screenshots, f"{width}x{height}.png"), "wb") as f:
                    f.write(png)
            h, c = before["header"], before["code"]
            one_line = all(p[1] >= h[1] and p[3] <= h[3] and p[2] <= h[2] for p in before["parts"]) and h[3] - h[1] < 60
            editor_first = c[1] < height / 3 and c[3] - c[1] > height / 3 and c[0] >= 0 and c[2] <= width \
                and before["panels"][1] >= c[3] and before["page"] <= width and before["bar"] <= 0
            ok = one_line and editor_first and after["parts"] == before["parts"]
            self.check(ok, f"{width} x {height}: a one-line header that stays put as the clips count, the editor first"
                       + ("" if ok else f" ({before} -> {after})"))
            self.small_panels(browser, width, height)

    def small_panels(self, browser, width, height):
        """The Sounds panel and the Pictures panel with a sprite fit the width:
        nothing sticks out, the tabs included."""
        self.drop(browser, "sprite.png", dict(picture_files())["sprite.png"], result="r.status", target="text")
        for panel in ("sounds", "pictures"):
            browser.eval(f"document.getElementById('tab-{panel}').click(), true")
            self.wait_for(browser, "document.querySelector('#sfx-controls input') !== null", "no Sounds panel")
            fits = browser.eval(f"""(() => {{
                const panel = document.getElementById('{panel}'), tabs = document.querySelector('.tabs');
                panel.scrollIntoView();
                const right = Math.max(...Array.from(panel.querySelectorAll('*'),
                    (e) => e.getBoundingClientRect().right));
                return {{ page: document.documentElement.scrollWidth, panel: panel.scrollWidth - panel.clientWidth,
                         tabs: tabs.scrollWidth - tabs.clientWidth, right: Math.round(right) }}; }})()""")
            if self.args.screenshots:
                with open(os.path.join(self.args.screenshots, f"{panel}-{width}x{height}.png"), "wb") as f:
                    f.write(browser.screenshot())
            self.check(fits["page"] <= width and fits["panel"] <= 0 and fits["tabs"] <= 0 and fits["right"] <= width,
                       f"{width} x {height}: the {panel.capitalize()} panel fits the width ({fits})")

    def accessibility(self, browser):
        """axe-core finds no serious or critical violation on any tab, at a
        desk's width and a phone's (where every control is a touch target of
        44 px at least), the check that an accessible name holds the visible
        label included."""
        if not os.path.isfile(self.args.axe):
            raise Failure(f"no axe-core at {self.args.axe} (the stage installs it with npm)")
        tabs = ("listen", "sounds", "files", "pictures", "reference")
        for width, height, mobile in ((1100, 720, False), (390, 844, True)):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                         mobile=mobile)
            self.load(browser, "sse2")
            browser.eval(open(self.args.axe).read() + "\n; true")
            for tab in tabs:
                browser.eval(f"document.getElementById('tab-{tab}').click(), true")
                if tab == "sounds":
                    self.wait_for(browser, "document.querySelector('#sfx-controls input') !== null", "no Sounds panel")
                found = browser.eval("""axe.run(document, {resultTypes: ['violations'],
                        rules: {'label-content-name-mismatch': {enabled: true}}})
                    .then((r) => r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
                        .map((v) => [v.id, v.nodes.length, v.nodes.slice(0, 3).map((n) => n.target.join(' '))]))""")
                self.check(not found, f"{width} x {height}, {tab}: axe-core finds no serious violation"
                           + ("" if not found else f" ({found})"))
                if mobile:
                    small = browser.eval("""Array.from(document.querySelectorAll(
                            'button, select, input:not([type=checkbox]), label:has(input[type=checkbox]), [role=tab]'))
                        .filter((e) => e.offsetParent !== null && !e.closest('[hidden]'))
                        .map((e) => [e.id || e.textContent.trim().slice(0, 12), e.getBoundingClientRect()])
                        .filter(([, r]) => r.width < 44 || r.height < 44)
                        .map(([n, r]) => `${n} ${Math.round(r.width)}x${Math.round(r.height)}`)""")
                    self.check(not small, f"390 x 844, {tab}: every control is 44 px or more each way"
                               + ("" if not small else f" ({small[:8]}, {len(small)} in all)"))
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)

    def policy(self, browser):
        """The pages worked under the server's Content-Security-Policy: it refused nothing."""
        self.refused += browser.eval("window.refused || []")
        self.check(not self.refused, f"the Content-Security-Policy refused nothing the pages did ({self.refused})")

    # ---- the local server

    def server(self, site):
        """The studio's server: a burst of 100 requests at once all answered by
        a bounded number of threads; text and modules gzip-compressed for a
        client that takes it; the Content-Security-Policy on every answer; a
        favicon; no directory listing, no symlink followed out of the site,
        a 400 for bad paths, and never a traceback."""
        import http.client
        import threading

        def get(port, path, headers=None):
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
            try:
                c.request("GET", path, headers=headers or {})
                r = c.getresponse()
                return r.status, dict(r.getheaders()), r.read()
            finally:
                c.close()

        def threads(pid):
            with open(f"/proc/{pid}/status") as f:
                return int(next(line for line in f if line.startswith("Threads:")).split()[1])

        script = open(os.path.join(self.args.site, "studio.js"), "rb").read()
        answers, most = [], [0]
        start = threading.Barrier(101)

        def client():
            start.wait()
            try:
                status, _, body = get(site.port, "/studio.js")
                answers.append(status == 200 and body == script)
            except OSError as e:
                answers.append(repr(e))

        clients = [threading.Thread(target=client) for _ in range(100)]
        for c in clients:
            c.start()
        start.wait()
        while any(c.is_alive() for c in clients):
            most[0] = max(most[0], threads(site.pid))
            time.sleep(0.005)
        self.check(answers.count(True) == 100 and most[0] <= 10,
                   f"a burst of 100 requests at once: {answers.count(True)} answered in full by at most "
                   f"{most[0]} threads" + ("" if answers.count(True) == 100 else f" ({set(map(str, answers))})"))
        plain = get(site.port, "/studio.js")
        zipped = get(site.port, "/studio.js", {"Accept-Encoding": "br, gzip;q=0.8"})
        wasm = get(site.port, "/zekstudio-sse2.wasm", {"Accept-Encoding": "gzip"})
        wasm_bytes = open(os.path.join(self.args.site, "zekstudio-sse2.wasm"), "rb").read()
        ok = (plain[2] == script and "Content-Encoding" not in plain[1]
              and zipped[1].get("Content-Encoding") == "gzip" and zlib.decompress(zipped[2], 31) == script
              and wasm[1].get("Content-Type") == "application/wasm" and zlib.decompress(wasm[2], 31) == wasm_bytes)
        self.check(ok, f"scripts and modules go out gzip-compressed to a client that takes it (studio.js "
                   f"{len(script)} -> {len(zipped[2])} bytes, the engine {len(wasm_bytes)} -> {len(wasm[2])})")
        index = get(site.port, "/")
        icon = get(site.port, "/favicon.svg")
        old_name = get(site.port, "/favicon.ico")
        csp = index[1].get("Content-Security-Policy", "")
        self.check(index[0] == 200 and "default-src 'self'" in csp and "script-src 'self' 'wasm-unsafe-eval'" in csp
                   and b'rel="icon" href="favicon.svg"' in index[2] and icon[0] == old_name[0] == 200
                   and icon[1].get("Content-Type") == "image/svg+xml" and icon[2].startswith(b"<svg"),
                   f"the page comes with a Content-Security-Policy ({csp!r}) and a favicon")
        # A site of its own: a folder without a page, symlinks in and out.
        root = self.path("site")
        os.makedirs(os.path.join(root, "folder"), exist_ok=True)
        for name, text in (("index.html", "<p>page</p>\n"), ("folder/song.mml", "A c\n"), ("../secret.txt", "no\n"),
                           (".hidden", "no\n")):
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        for link, to in (("out", os.path.join(self.tmp, "secret.txt")), ("up", ".."), ("in.mml", "folder/song.mml")):
            if not os.path.lexists(os.path.join(root, link)):
                os.symlink(to, os.path.join(root, link))
        other = cdp.Site(SERVE, root)
        try:
            got = {path: get(other.port, path)[0] for path in (
                "/", "/folder/song.mml", "/in.mml", "/folder/", "/folder", "/out", "/up/secret.txt", "/.hidden",
                "/%00", "/a%00b.js", "/%2e%2e/secret.txt", "/folder/..%2f..%2fsecret.txt", "/%ff", "/a\\b")}
            with socket.create_connection(("127.0.0.1", other.port), timeout=10) as raw:
                raw.sendall(b"GET /../secret.txt HTTP/1.0\r\n\r\n")
                got["/../secret.txt (raw)"] = int(raw.recv(100).split()[1])
            with socket.create_connection(("127.0.0.1", other.port), timeout=10) as raw:
                raw.sendall(b"NONSENSE\r\n\r\n")  # HTTP/0.9: the answer has no status line, only the page
                got["a line that is no request"] = 400 if b"Error code: 400" in raw.recv(1000) else 0
        finally:
            other.close()
        want = {"/": 200, "/folder/song.mml": 200, "/in.mml": 200, "/folder/": 404, "/folder": 404, "/out": 404,
                "/up/secret.txt": 404, "/.hidden": 404, "/%00": 400, "/a%00b.js": 400, "/%2e%2e/secret.txt": 400,
                "/folder/..%2f..%2fsecret.txt": 400, "/%ff": 400, "/a\\b": 400, "/../secret.txt (raw)": 400,
                "a line that is no request": 400}
        errors = other.stderr() + site.stderr()
        self.check(got == want and "Traceback" not in errors,
                   "no listing, no symlink out of the site, 400 for bad paths, no traceback"
                   + ("" if got == want and "Traceback" not in errors else f" ({got}; {errors.strip()[-400:]})"))

    def descriptors(self):
        """cdp starts Chromium from a process whose descriptors 3 and up are free."""
        code = ("import sys; sys.path.insert(0, sys.argv[1]); import cdp\n"
                "b = cdp.Browser(sys.argv[2])\ntry:\n    print(b.eval('6 * 7'))\nfinally:\n    b.close()\n")
        p = subprocess.run([sys.executable, "-c", code, os.path.dirname(os.path.abspath(__file__)), self.args.chromium],
                           capture_output=True, text=True, timeout=120)  # close_fds: the child has 3 and up free
        self.check(p.returncode == 0 and p.stdout.strip() == "42",
                   "cdp drives Chromium when the caller has descriptors 3 and 4 free"
                   + ("" if p.returncode == 0 else f"\n      {p.stderr.strip().splitlines()[-1:]}"))


def midi_files():
    """MIDI files made with mido, (name, bytes): a tune of two tracks in 3/4
    with a tempo change, all on the grid; a crowd of seven notes at once and a
    key out of range, in format 0, with drums on channel 10; a file cut short;
    and text named .mid."""
    import mido  # Debian's python3-mido

    def track(notes, channel=0, head=()):
        """notes: (start, length, key) in ticks, velocity 100."""
        events = [(s, mido.Message("note_on", channel=channel, note=k, velocity=100)) for s, _, k in notes]
        events += [(s + n, mido.Message("note_off", channel=channel, note=k, velocity=0)) for s, n, k in notes]
        t, out = 0, mido.MidiTrack(head)
        for at, m in sorted(events, key=lambda e: (e[0], e[1].type == "note_on")):
            out.append(m.copy(time=at - t))
            t = at
        return out

    def saved(f):
        out = io.BytesIO()
        f.save(file=out)
        return out.getvalue()

    tune = mido.MidiFile(type=1, ticks_per_beat=480)
    tune.tracks.append(mido.MidiTrack([mido.MetaMessage("time_signature", numerator=3, denominator=4),
                                       mido.MetaMessage("set_tempo", tempo=500000),
                                       mido.MetaMessage("set_tempo", tempo=400000, time=1440 * 2)]))
    tune.tracks.append(track([(i * 480, 480, 60 + (i * 4) % 12) for i in range(12)]))
    tune.tracks.append(track([(i * 1440, 1440, 43 + 5 * (i % 2)) for i in range(4)], channel=1))
    crowd = mido.MidiFile(type=0, ticks_per_beat=96)
    notes = [mido.Message("note_on", channel=c, note=60 + 2 * c, velocity=90) for c in range(7)]
    notes += [mido.Message("note_on", channel=9, note=36, velocity=120)]
    notes += [mido.Message("note_on", channel=0, note=120, velocity=60, time=96)]
    notes += [mido.Message("note_off", channel=c, note=60 + 2 * c, time=96 if c == 0 else 0) for c in range(7)]
    notes += [mido.Message("note_off", channel=0, note=120), mido.Message("note_off", channel=9, note=36)]
    crowd.tracks.append(mido.MidiTrack(notes))
    tune_bytes = saved(tune)
    return [("tune.mid", tune_bytes), ("crowd.mid", saved(crowd)), ("cut.mid", tune_bytes[:60]),
            ("notes.mid", b"A c d e\n")]

def lit_rows(png, x, top, height):
    """Rows of a column of the area that hold a bright pixel."""
    w, h, n, rows = png_pixels(png)
    return [y for y in range(max(top, 0) + 2, min(top + height, h) - 2) if rows[y][x * n + 1] > 140]


def picture_kind(name, data):
    """The converter the page runs on a picture file, as it chooses it."""
    for kind, start in (("bmp", b"BM"), ("png", b"\x89PNG\r\n\x1a\n"), ("chr", b"SZ")):
        if data.startswith(start):
            return kind
    return name.rsplit(".", 1)[-1].lower()


def picture_files():
    """Pictures to convert, (name, bytes): the BMP fixtures and broken BMPs
    for zekbmp; indexed PNGs of 1, 2, 4 and 8 bits, one with transparency,
    and refused PNGs for zekchr --from-png, all made with Pillow."""
    from PIL import Image  # Debian's python3-pil

    def saved(im, kind="PNG", **options):
        f = io.BytesIO()
        im.save(f, kind, **options)
        return f.getvalue()

    def indexed(w, h, colours, seed):
        im = Image.new("P", (w, h))
        step = [(seed * 37 + 11 * i) % 256 for i in range(3 * colours)]
        im.putpalette(step)
        im.putdata([(x * 3 + y * 5 + seed) % colours for y in range(h) for x in range(w)])
        return im

    fixtures = os.path.join(ROOT, "tests/tools/fixtures")
    bmps = [(f, open(os.path.join(fixtures, f), "rb").read()) for f in sorted(os.listdir(fixtures))
            if f.endswith(".bmp")]
    sprite = saved(indexed(20, 12, 40, 1))
    files = bmps + [
        ("cut.bmp", bmps[0][1][:300]),
        ("rgb.bmp", saved(Image.new("RGB", (4, 4), (200, 10, 10)), "BMP")),
        ("sprite.png", sprite),
        ("two.png", saved(indexed(17, 9, 2, 2))),
        ("four.png", saved(indexed(13, 7, 4, 3))),
        ("sixteen.png", saved(indexed(31, 3, 16, 4))),
        ("see-through.png", saved(indexed(9, 9, 12, 5), transparency=0)),
        ("rgb.png", saved(Image.new("RGB", (4, 4)))),
        ("wide.png", saved(indexed(257, 1, 3, 6))),
        ("cut.png", sprite[:len(sprite) - 30]),
        ("notes.png", b"A c d e\n"),
    ]
    return files


def wasm_memory(module):
    """The initial and the largest size of a WebAssembly module's memory, in
    64 KiB pages (None: no largest), defined or imported."""
    def leb(at):
        value = shift = 0
        while True:
            byte = module[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value, at

    def limits(at):  # (initial, largest or None), and where they end
        flags = module[at]
        initial, at = leb(at + 1)
        if not flags & 1:
            return (initial, None), at
        most, at = leb(at)
        return (initial, most), at

    at = 8
    while at < len(module):
        section, size = module[at], leb(at + 1)
        body, end = size[1], size[1] + size[0]
        if section == 5:
            return limits(leb(body)[1])[0]
        if section == 2:
            count, at = leb(body)
            for _ in range(count):
                for _name in range(2):  # module and field
                    n, at = leb(at)
                    at += n
                kind, at = module[at], at + 1
                if kind == 2:
                    return limits(at)[0]
                at = leb(at)[1] if kind == 0 else limits(at + 1)[1] if kind == 1 else at + 2
        at = end
    raise Failure("a WebAssembly module without memory")


def first_difference(got, want):
    if got == want:
        return ""
    if len(got) != len(want):
        return f": {len(got) // 2} samples, not {len(want) // 2}"
    i = next(i for i in range(0, len(got), 2) if got[i:i + 2] != want[i:i + 2])
    g, w = struct.unpack("<h", got[i:i + 2])[0], struct.unpack("<h", want[i:i + 2])[0]
    return f": sample {i // 2} is {g}, not {w}"


def stereo_wav(rate, seconds):
    """A 16-bit stereo WAV: 440 Hz on the left, 660 Hz quieter on the right."""
    n = round(rate * seconds)
    frames = b"".join(struct.pack("<hh", round(12000 * math.sin(2 * math.pi * 440 * i / rate)),
                                  round(6000 * math.sin(2 * math.pi * 660 * i / rate))) for i in range(n))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    return out.getvalue()


def wav_samples(data):
    """The samples of a 22050 Hz mono 16-bit WAV, read with Python's wave module."""
    with wave.open(io.BytesIO(data)) as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (22050, 1, 2):
            raise Failure(f"not a 22050 Hz mono 16-bit WAV: {w.getparams()}")
        raw = w.readframes(w.getnframes())
    return list(struct.unpack(f"<{len(raw) // 2}h", raw))


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(len(values), 1))


def accent_pixels(png, left, top, width, height):
    """Pixels of the area in the page's accent green, which marks the playing lines."""
    w, h, n, rows = png_pixels(png)
    count = 0
    for y in range(max(top, 0), min(top + height, h)):
        row = rows[y]
        for x in range(max(left, 0), min(left + width, w)):
            r, g, b = row[x * n], row[x * n + 1], row[x * n + 2]
            count += abs(r - 127) < 40 and abs(g - 212) < 40 and abs(b - 168) < 40
    return count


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
    ap.add_argument("--bin", required=True,
                    help="the native build with zekplay, zekmml, zekwav, zeksample, zekbmp, zekchr, zekmidi, zeksfx")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--axe", default=os.path.join(ROOT, "build/studio/axe/node_modules/axe-core/axe.min.js"),
                    help="axe-core's axe.min.js (the stage installs it with npm)")
    ap.add_argument("--screenshot", help="also save the screenshot here")
    ap.add_argument("--screenshots", help="also save the screenshots of Stop and of small screens in this folder")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # a timeout still closes Chromium
    tmp = tempfile.mkdtemp(prefix="zek-studio-test-")
    server = cdp.Site(SERVE, os.path.abspath(args.site))
    args.url = server.url
    studio = Studio(args, tmp)
    browser = None
    try:
        status, _, err = run([studio.tool("zeksample", "examples/zeksample"), "wav", studio.path("coin.wav")])
        status = status or run([studio.tool("zekwav", "src/tools/wav"), "coin.wav", "coin.eff"], cwd=tmp)[0]
        if status:
            raise Failure("zeksample and zekwav could not make the coin effect")
        studio.descriptors()
        studio.memory()
        studio.server(server)
        browser = cdp.Browser(args.chromium)
        # Every page notes what its Content-Security-Policy refused.
        browser.call("Page.addScriptToEvaluateOnNewDocument", source="""window.refused = [];
            document.addEventListener('securitypolicyviolation',
                (e) => refused.push(`${e.violatedDirective} ${e.blockedURI}`));""")
        browser.call("Emulation.setDeviceMetricsOverride", width=1100, height=720, deviceScaleFactor=1, mobile=False)
        for engine in ("plain", "sse2"):
            studio.load(browser, engine)
            if engine == "plain":
                studio.modules(browser, needed=False)
            studio.renders(browser, engine)
            if engine == "plain":
                studio.modules(browser, needed=True)
            studio.live_path(browser, engine)
        studio.compiler(browser)
        studio.large_songs(browser)
        studio.drops(browser)
        studio.live(browser)
        studio.loops(browser)
        studio.parts(browser)
        studio.roll(browser)
        studio.hits(browser)
        studio.editor(browser)
        studio.history(browser)
        studio.caret(browser)
        studio.marks(browser)
        studio.hygiene(browser)
        studio.shortcuts(browser)
        studio.songs(browser)
        studio.share(browser)
        studio.files(browser)
        studio.kept(browser)
        studio.midi(browser)
        studio.sounds(browser)
        studio.pictures(browser)
        studio.reference(browser)
        studio.reference_beside(browser)
        studio.phone_meters(browser)
        studio.layout(browser)
        studio.accessibility(browser)
        studio.policy(browser)
    except Failure as e:
        studio.failures.append(str(e))
        print(f"FAIL  {e}")
    finally:
        if browser:
            browser.close()
        server.close()
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"studio: {len(studio.failures)} failure(s)" if studio.failures else "studio: all checks passed")
    return 1 if studio.failures else 0


if __name__ == "__main__":
    sys.exit(main())
