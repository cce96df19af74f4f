# SPDX-License-Identifier: Zlib
"""zekmidi and zekmml --midi held against mido (Debian's python3-mido), a MIDI
reader and writer others wrote.

usage: mido_test.py ZEKMIDI ZEKMML

MIDI to MML: files made here with mido as a sequencer would export them
(running status, note-offs as note-ons of velocity 0, loose timing, tempo
changes, time signatures, programs and controllers) go through zekmidi and
zekmml; the score must play every note with its key at the sample where the
file puts it, on the grid, as worked out from mido's own reading of the file.

MML to MIDI: a score with a loop, tempo changes, gates, volumes and tone sets
goes through zekmml --midi; mido must read the file, and each of its notes,
timed by mido's tempos and ticks, must start and stop at the samples where the
score plays it, with its key, velocity and program.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

import mido

RATE = 22050


def grid_step(tick, ppq, grid):
    """A tick on the grid of a whole note / grid, halves up."""
    return (2 * tick * grid + 4 * ppq) // (8 * ppq)


def absolute(track):
    now = 0
    for msg in track:
        now += msg.time
        yield now, msg


def tempo_map(mid, grid):
    """(step, quarter notes a minute) from every track, the last on a step winning."""
    changes = sorted((tick, msg.tempo) for track in mid.tracks for tick, msg in absolute(track)
                     if msg.type == "set_tempo")
    steps = {0: 120}
    for tick, us in changes:
        steps[grid_step(tick, mid.ticks_per_beat, grid)] = (2 * 60000000 + us) // (2 * us)
    return sorted(steps.items())


def sample_at(step, tempos, grid):
    """The output sample nearest (halves up) to a grid step."""
    t = Fraction(0)
    for k, (start, bpm) in enumerate(tempos):
        if start >= step:
            break
        until = min(step, tempos[k + 1][0]) if k + 1 < len(tempos) else step
        t += Fraction((until - start) * RATE * 240, bpm * grid)
    return int(t + Fraction(1, 2))


def notes(mid):
    """(start tick, key, channel) of every note, as mido reads the file."""
    out = []
    for track in mid.tracks:
        sounding = {}
        for tick, msg in absolute(track):
            if msg.type == "note_on" and msg.velocity > 0:
                sounding.setdefault((msg.channel, msg.note), []).append(tick)
            elif msg.type in ("note_on", "note_off"):
                starts = sounding.get((msg.channel, msg.note))
                if starts:
                    out.append((starts.pop(0), msg.note, msg.channel))
    return out


def expected(mid, grid, drums):
    tempos = tempo_map(mid, grid)
    want = []
    for start, key, channel in notes(mid):
        if channel == 9 and not drums:
            continue
        k = key - 24
        while k < 0:
            k += 12
        while k > 84:
            k -= 12
        want.append((sample_at(grid_step(start, mid.ticks_per_beat, grid), tempos, grid), None if channel == 9 else k))
    return want


def played(zekmml, score):
    """(sample, channel, key) of every key-on of a compiled score."""
    dump = subprocess.run([zekmml, "--dump", score], capture_output=True, text=True, check=True).stdout
    return [(int(m.group(1)), "ABCDEF".index(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"^ *(\d+) +[\d.]+ +([A-F]) +\S+ +key on (\d+) ", dump, re.M)]


def append_timed(track, timed):
    """Messages at absolute ticks, (tick, order at that tick, message), into a
    track with delta times."""
    now = 0
    for tick, _, msg in sorted(timed, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick


def daw_export(path):
    """Three instruments at 128 quarter notes a minute, played loosely."""
    rnd = random.Random(7)
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor += [mido.MetaMessage("track_name", name="Song"),
                  mido.MetaMessage("time_signature", numerator=4, denominator=4),
                  mido.MetaMessage("set_tempo", tempo=468750)]
    mid.tracks.append(conductor)

    def part(name, program, channel, events):
        track = mido.MidiTrack()
        track += [mido.MetaMessage("track_name", name=name),
                  mido.Message("program_change", program=program, channel=channel),
                  mido.Message("control_change", control=7, value=100, channel=channel)]
        timed = []
        for start, length, keys in events:
            jitter = rnd.randint(-20, 20) if start else 0
            for key in keys:
                timed.append((start + jitter, 1, mido.Message("note_on", note=key, velocity=rnd.randint(60, 120),
                                                                channel=channel)))
                timed.append((start + jitter + length - rnd.randint(0, 30), 0,
                              mido.Message("note_on", note=key, velocity=0, channel=channel)))
        append_timed(track, timed)
        mid.tracks.append(track)

    melody = [72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 71, 67, 69, 71, 72]
    part("Lead", 80, 0, [(240 * i, 240, [k]) for i, k in enumerate(melody)])
    part("Bass", 33, 1, [(960 * i, 900, [36 + [0, 9, 5, 7][i % 4]]) for i in range(4)])
    part("Keys", 0, 2, [(480 * i, 470, [60 + d for d in ([0, 4, 7] if i % 2 else [0, 5, 9])]) for i in range(8)])
    mid.save(path)
    return mid, 16, False


def on(key, channel):
    return mido.Message("note_on", note=key, velocity=90, channel=channel)


def off(key, channel):
    return mido.Message("note_on", note=key, velocity=0, channel=channel)


def format0(path):
    """One track of three channels, three four, a tempo change that is no whole number."""
    mid = mido.MidiFile(type=0, ticks_per_beat=96)
    track = mido.MidiTrack()
    track += [mido.MetaMessage("time_signature", numerator=3, denominator=4),
              mido.MetaMessage("set_tempo", tempo=600000)]
    timed = []
    for bar in range(6):
        for beat in range(3):
            t, key = 288 * bar + 96 * beat, 60 + 2 * beat + bar
            timed += [(t, 1, on(key, 0)), (t + 90, 0, off(key, 0))]
        timed += [(288 * bar, 1, on(40 + bar, 1)), (288 * bar + 280, 0, off(40 + bar, 1))]
        timed += [(288 * bar + 48, 1, on(84 + bar, 2)), (288 * bar + 60, 0, off(84 + bar, 2))]
    timed.append((576, 2, mido.MetaMessage("set_tempo", tempo=450000)))  # 133.33 a minute at bar 3
    append_timed(track, timed)
    mid.tracks.append(track)
    mid.save(path)
    return mid, 16, False


def triplets(path):
    """Triplet eighths and quarters in six eight, a tempo change inside the bar, drums."""
    mid = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack()
    tempo += [mido.MetaMessage("time_signature", numerator=6, denominator=8),
              mido.MetaMessage("set_tempo", tempo=500000),
              mido.MetaMessage("set_tempo", tempo=400000, time=192)]
    mid.tracks.append(tempo)
    lead = mido.MidiTrack()
    for i, key in enumerate([60, 64, 67, 72, 67, 64, 60, 62, 65]):
        length = 32 if i < 6 else 64
        lead += [mido.Message("note_on", note=key, velocity=100), mido.Message("note_off", note=key, time=length)]
    mid.tracks.append(lead)
    drums = mido.MidiTrack()
    for i in range(12):
        key = [36, 42, 38][i % 3]
        drums += [mido.Message("note_on", note=key, velocity=110, channel=9, time=0 if i == 0 else 32 - 5),
                  mido.Message("note_off", note=key, channel=9, time=5)]
    mid.tracks.append(drums)
    mid.save(path)
    return mid, 24, True


def check(name, make, zekmidi, zekmml, work):
    mid_path = os.path.join(work, name + ".mid")
    mml_path = os.path.join(work, name + ".mml")
    score = os.path.join(work, name + ".score")
    mid, grid, drums = make(mid_path)
    mid = mido.MidiFile(mid_path)  # as mido reads it back
    args = [zekmidi, "--grid", str(grid)] + (["--drums"] if drums else []) + [mid_path, mml_path]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode or run.stdout:
        return ["%s: zekmidi ended with %d: %s" % (name, run.returncode, run.stderr)]
    if "dropped" in run.stderr:
        return ["%s: notes dropped: %s" % (name, run.stderr)]
    run = subprocess.run([zekmml, mml_path, score], capture_output=True, text=True)
    if run.returncode:
        return ["%s: zekmml ended with %d: %s" % (name, run.returncode, run.stderr)]
    got = played(zekmml, score)
    with open(mml_path) as f:
        drum_channel = {"ABCDEF".index(m) for m in re.findall(r"^; ---- ([A-F]): drums", f.read(), re.M)}
    problems = []
    want = expected(mid, grid, drums)
    melodic = sorted((s, k) for s, k in want if k is not None)
    heard = sorted((s, k) for s, c, k in got if c not in drum_channel)
    if melodic != heard:
        missing = sorted(set(melodic) - set(heard))[:5]
        extra = sorted(set(heard) - set(melodic))[:5]
        problems.append("%s: notes differ; missing %s, extra %s" % (name, missing, extra))
    if drums:
        hits = sorted({s for s, k in want if k is None})
        struck = sorted(s for s, c, _ in got if c in drum_channel)
        if len(drum_channel) != 1 or hits != struck:
            problems.append("%s: drum hits at %s, expected %s" % (name, struck[:8], hits[:8]))
    print("%s: %d notes, grid 1/%d%s" % (name, len(want), grid, ", drums" if drums else ""))
    return problems


SONG = """\
; a loop after an intro; tempos of a whole number of microseconds a quarter
ABC t150 l8
A @1 v12 q6 o5 c d e f g4 a4
B @2 v4 o3 c4 g4 c4 g4
C @3 v16 q4 o4 l12 c e g c e g r2
ABC t125 L
A @4 v9 a b >c4 <g4 q8 e4
B c4. c8 <g2
C q8 l8 r4 e g >c <g e4
ABC t100
A >c2
B >c2
C c2
"""


def dumped(zekmml, score):
    """The notes a compiled score plays once through, as zekmml --dump lists
    its records: (key-on sample, key-off sample, channel, key, tone set,
    volume); and the samples of its loop point and its jump back."""
    dump = subprocess.run([zekmml, "--dump", score], capture_output=True, text=True, check=True).stdout
    volume, sounding, out = {}, {}, []
    loop = jump = None
    for sample, channel, event in re.findall(r"^ *(\d+) +[\d.]+ +(\S+) +\S+ +(.*)$", dump, re.M):
        sample = int(sample)
        loop = sample if event.startswith("loop point") else loop
        jump = sample if event.startswith("jump") else jump
        m = re.match(r"(volume (\d+))|(key on (\d+) .* @(\d))|(key off)", event)
        if m is None:
            continue
        ch = "ABCDEF".index(channel)
        if m.group(1):
            volume[ch] = int(m.group(2))
            continue
        if ch in sounding:
            sounding.pop(ch)[1] = sample
        if m.group(3):
            note = [sample, None, ch, int(m.group(4)), int(m.group(5)), volume.get(ch, 8)]
            sounding[ch] = note
            out.append(note)
    for note in sounding.values():
        note[1] = jump
    # A note the same key follows at once ends 1/100 s (up to 220 samples)
    # early in the score, so that both are heard; the MIDI file keeps the
    # music's time, the next note's start (the loop's first note: its jump).
    starts = {(n[2], n[3], n[0]) for n in out}
    for n in out:
        for t in range(n[1] + 1, n[1] + 221):
            if (n[2], n[3], t) in starts or (t == jump and (n[2], n[3], loop) in starts):
                n[1] = t
                break
    return sorted(tuple(n) for n in out), loop, jump


def midi_notes(mid):
    """(on sample, off sample, channel, key, velocity, program) of every note,
    timed exactly from mido's ticks and tempos."""
    tempos = sorted((tick, msg.tempo) for track in mid.tracks for tick, msg in absolute(track)
                    if msg.type == "set_tempo") or [(0, 500000)]

    def sample(tick):
        seconds, last, us = Fraction(0), 0, 500000
        for at, t in tempos:
            if at >= tick:
                break
            seconds += Fraction((at - last) * us, 1000000 * mid.ticks_per_beat)
            last, us = at, t
        seconds += Fraction((tick - last) * us, 1000000 * mid.ticks_per_beat)
        return int(seconds * RATE + Fraction(1, 2))

    out = []
    for track in mid.tracks:
        program, sounding = {}, {}
        for tick, msg in absolute(track):
            if msg.type == "program_change":
                program[msg.channel] = msg.program
            elif msg.type == "note_on" and msg.velocity:
                sounding[(msg.channel, msg.note)] = (tick, msg.velocity)
            elif msg.type in ("note_on", "note_off") and (msg.channel, msg.note) in sounding:
                start, velocity = sounding.pop((msg.channel, msg.note))
                out.append((sample(start), sample(tick), msg.channel, msg.note, velocity,
                            program.get(msg.channel)))
    return sorted(out)


def volume(velocity):
    return max(1, (32 * velocity * velocity + 127 * 127) // (2 * 127 * 127))


def to_midi(zekmml, work):
    song, score, mid_path = (os.path.join(work, n) for n in ("song.mml", "song.score", "song.mid"))
    with open(song, "w") as f:
        f.write(SONG)
    for args in ([song, score], ["--midi", "--loops", "2", song, mid_path]):
        run = subprocess.run([zekmml] + args, capture_output=True, text=True)
        if run.returncode:
            return ["zekmml %s ended with %d: %s" % (args[0], run.returncode, run.stderr)]
    mid = mido.MidiFile(mid_path)
    problems = []
    if mid.type != 1 or [t.name for t in mid.tracks] != ["song.mml", "A", "B", "C"]:
        problems.append("format %d, tracks %s" % (mid.type, [t.name for t in mid.tracks]))
    heard, loop, jump = dumped(zekmml, score)  # the intro and one pass of the loop
    tones = {80: 1, 33: 2, 50: 3, 89: 4}  # Lead 1, Electric Bass, Synth Strings 1, Pad 2
    written = [(on, off, ch, key - 24, tones.get(program), volume(velocity))
               for on, off, ch, key, velocity, program in midi_notes(mid)]
    if written[:len(heard)] != heard:
        diff = [(a, b) for a, b in zip(written, heard) if a != b][:3]
        problems.append("zekmml --midi: notes differ from the score's (file, score): %s" % diff)
    # The second pass: the loop's notes again, a loop length on (a whole
    # number of samples at these tempos, so the engine's jump adds the same).
    again = [(on + jump - loop, off + jump - loop) + n[2:] for n in heard for on, off in [n[:2]] if on >= loop]
    if written[len(heard):] != again:
        problems.append("zekmml --midi --loops 2: the second pass differs: %s" % (written[len(heard):][:3],))
    print("zekmml --midi: %d notes, %d ticks a quarter note" % (len(written), mid.ticks_per_beat))
    return problems


def main():
    zekmidi, zekmml = sys.argv[1:3]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for name, make in [("daw_export", daw_export), ("format0", format0), ("triplets", triplets)]:
            problems += check(name, make, zekmidi, zekmml, work)
        problems += to_midi(zekmml, work)
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
