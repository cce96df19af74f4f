#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""zekplay --live --keys in a pseudo-terminal, with SDL's disk driver for a
sound card: a key starts its effect, space pauses, r reads the effect files
again (and synthesizes a recipe again), and every way out (q, Ctrl-C, a kill, the end of -t) ends with the
exit status it promises and the terminal settings as they were. Without a
terminal, --keys is refused.

    keys_test.py ZEKPLAY
"""
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ZEKPLAY = sys.argv[1]
MARK = 1234  # every sample of the test effect
MARK2 = -2345  # every sample of the effect after a reload


def effect_file(path, samples, mark=MARK):
    data = struct.pack("<%dh" % samples, *([mark] * samples))
    with open(path, "wb") as f:
        f.write(b"EFF\0" + struct.pack(">I", len(data)) + data)


def controlling_terminal():
    # The child's own session, with the terminal as its controlling one, so
    # that Ctrl-C reaches it as a signal the way it does in a shell.
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def read_some(fd, out, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if ready:
            try:
                out.extend(os.read(fd, 4096))
            except OSError:  # the child has gone and closed its side
                return


def audition(work, keys, stop=None, extra=(), effect="fx.eff"):
    """Runs an audition, types keys (pairs of bytes, or of something to call,
    and seconds to wait after them), then ends it with stop: a signal number,
    or None when the keys end it. Returns the exit status, the terminal's output and whether the
    terminal settings came back unchanged."""
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "device.raw"))
    child = subprocess.Popen(
        [ZEKPLAY, "--live", "--keys", "--no-score", "-e", os.path.join(work, effect)] + list(extra),
        stdin=slave, stdout=slave, stderr=slave, env=env,
        start_new_session=True, preexec_fn=controlling_terminal)
    out = bytearray()
    deadline = time.monotonic() + 20
    while b"q quits" not in out and time.monotonic() < deadline and child.poll() is None:
        read_some(master, out, 0.05)
    for key, wait in keys:
        if callable(key):
            key()
        else:
            os.write(master, key)
        read_some(master, out, wait)
    if stop is not None:
        child.send_signal(stop)
    try:
        status = child.wait(timeout=20)
    except subprocess.TimeoutExpired:
        child.kill()
        status = "hung"
    read_some(master, out, 0.1)
    restored = termios.tcgetattr(slave) == before
    os.close(master)
    os.close(slave)
    return status, out.decode("utf-8", "replace"), restored


def main():
    failures = []

    def check(what, ok, detail=""):
        if not ok:
            failures.append("%s %s" % (what, detail))

    with tempfile.TemporaryDirectory() as work:
        effect_file(os.path.join(work, "fx.eff"), 11025)  # half a second
        raw = os.path.join(work, "device.raw")

        # Key 1 starts the effect, space pauses and resumes, q quits.
        status, out, restored = audition(work, [(b"1", 0.3), (b" ", 0.3), (b" ", 0.1), (b"q", 0)])
        check("q: exit status", status == 0, repr(status))
        check("q: terminal restored", restored)
        check("q: status line shows effect 1 playing", "fx 1 " in out, repr(out[-400:]))
        check("q: status line shows the pause", "paused" in out, repr(out[-400:]))
        with open(raw, "rb") as f:
            samples = f.read()
        check("q: the effect reached the device", struct.pack("<h", MARK) * 64 in samples)

        # r reads the files again: a changed one plays its new samples, a
        # broken one says why and keeps the samples it had.
        fx = os.path.join(work, "fx.eff")
        changed = lambda: effect_file(fx, 11025, MARK2)
        broken = lambda: open(fx, "wb").write(b"junk")
        status, out, restored = audition(work, [(changed, 0), (b"r", 0.2), (b"1", 0.3), (broken, 0), (b"r", 0.2),
                                                (b"1", 0.3), (b"q", 0)])
        check("r: exit status", status == 0, repr(status))
        check("r: a broken file is named", "no EFF tag" in out, repr(out[-400:]))
        with open(raw, "rb") as f:
            samples = f.read()
        check("r: the new samples reached the device", struct.pack("<h", MARK2) * 64 in samples)
        check("r: no old samples after the reload", struct.pack("<h", MARK) * 64 not in samples)
        effect_file(fx, 11025)

        # A recipe plays as it is synthesized, and r synthesizes it again. A
        # square of 8 samples a cycle, its edges on samples, swings between
        # +peak and -peak once its fade-in is over, the samples beside an edge
        # 1/12 nearer the middle (twice 1/24 of the step, to 20 bits: 43691 /
        # 2^20) and those on it at 0 (its edges are band-limited): 16422 at
        # -6 dB, 8231 at -12 dB.
        sfx = os.path.join(work, "fx.sfx")
        square = lambda volume: open(sfx, "w").write("frequency = 2756.25\nsustain = 300 ms\nvolume = %d\n" % volume)
        side = lambda peak: round(peak * (1 - 2 * 43691 / 2**20))
        cycles = lambda peak: struct.pack("<8h", 0, side(peak), peak, side(peak), 0, -side(peak), -peak, -side(peak)) * 8
        square(-6)
        status, out, restored = audition(work, [(b"1", 0.5), (lambda: square(-12), 0), (b"r", 0.2), (b"1", 0.5),
                                                (lambda: open(sfx, "w").write("frequncy = 1\n"), 0), (b"r", 0.2),
                                                (b"q", 0)], effect="fx.sfx")
        check("recipe: exit status", status == 0, repr(status))
        with open(raw, "rb") as f:
            samples = f.read()
        check("recipe: its samples reached the device", cycles(16422) in samples)
        check("recipe: r synthesized it again", cycles(8231) in samples)
        check("recipe: an error is shown where it is", "fx.sfx:1:1: error: unknown name 'frequncy'" in out,
              repr(out[-400:]))

        for name, keys, stop, extra, want in [("Ctrl-C", [(b"\x03", 0)], None, (), 130),
                                              ("SIGTERM", [], signal.SIGTERM, (), 130),
                                              ("SIGHUP", [], signal.SIGHUP, (), 130),
                                              ("the end of -t", [], None, ("-t", "0.5"), 0)]:
            status, out, restored = audition(work, keys, stop, extra)
            check(name + ": exit status", status == want, repr(status))
            check(name + ": terminal restored", restored)

    # Without a terminal there are no keys to read.
    r = subprocess.run([ZEKPLAY, "--live", "--keys", "--no-score"], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True)
    check("no terminal: exit status", r.returncode == 1, repr(r.returncode))
    check("no terminal: one error line", r.stderr.count("\n") == 1 and r.stderr.startswith("ERROR: --keys"),
          repr(r.stderr))

    for f in failures:
        print("FAILED:", f)
    print("keys: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
