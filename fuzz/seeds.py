#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""Writes the seed corpora in fuzz/corpus/: valid files and near-misses.

The converter seeds start with the command-line byte of the fuzz targets
(0x00: "prog input output"; 0xc0 to 0xc7: the other command lines and the
file-size limit), followed by the file. The engine seeds are plain bytes for the host decoder.
Run it from anywhere; it replaces the seed files it writes.
"""
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def wav(rate=22050, channels=1, bits=16, bps=None, data=b"\x01\x00\xff\x7f", length=None,
        riff=b"RIFF", wave=b"WAVE", fmt=b"fmt ", tag=b"data", trailer=b""):
    bps = rate * 2 if bps is None else bps
    length = len(data) if length is None else length
    head = riff + struct.pack("<I", 36 + len(data)) + wave + fmt + struct.pack(
        "<IHHIIHH", 16, 1, channels, rate, bps, 2, bits) + tag + struct.pack("<I", length)
    return head + data + trailer


def bmp(width=4, height=2, bits=8, compression=0, image_size=None, pixels=None, palette=None,
        header_size=40, colors_used=256, offset=None):
    """The info header is header_size bytes long (a pattern past the first 40);
    the palette holds len(palette) // 4 entries; offset None: right behind it."""
    stride = (width + 3) & ~3
    rows = abs(height)
    pixels = bytes((i * 7) & 0xff for i in range(stride * rows)) if pixels is None else pixels
    image_size = len(pixels) if image_size is None else image_size
    palette = bytes(i & 0xff for i in range(1024)) if palette is None else palette
    offset = 14 + header_size + len(palette) if offset is None else offset
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, image_size, 2835, 2835,
                       colors_used, 0) + bytes(0xc0 | (k & 0x3f) for k in range(40, header_size))
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(palette) + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width=5, height=3, depth=8, colour=3, entries=16, interlaced=False, trns=None, extra=b"", pixels=None):
    """A PNG made chunk by chunk: palette entries of assorted colours, pixel
    (x, y) = (x + 3 y) mod 2^depth (or the given rows of samples), each row
    behind filter type 0; `extra` chunks go after the pixels."""
    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    rows = pixels or [[(x * samples + s + 3 * y) % (1 << depth) for x in range(width) for s in range(samples)]
                      for y in range(height)]

    def packed(row):
        bits = "".join(format(v, "0%db" % depth) for v in row)
        bits += "0" * (-len(bits) % 8)
        return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

    raw = b""
    for x0, y0, dx, dy in ADAM7 if interlaced else [(0, 0, 1, 1)]:
        if x0 >= width:
            continue
        for y in range(y0, height, dy):
            raw += b"\x00" + packed([rows[y][x * samples + s] for x in range(x0, width, dx) for s in range(samples)])
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                                                  int(interlaced)))
    if colour == 3 and entries:
        out += png_chunk(b"PLTE", bytes((37 * i + 11 * k) % 256 for i in range(entries) for k in range(3)))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + extra + png_chunk(b"IEND", b"")


def chr_file(width, height, pixels=None, palette=None, extra=0):
    palette = bytes((7 * i) % 256 for i in range(1024)) if palette is None else palette
    pixels = bytes((x + 5 * y) % 256 for y in range(height) for x in range(width)) if pixels is None else pixels
    data = b"SZ" + bytes([width - 1, height - 1]) + palette + pixels
    return data[:len(data) + extra] if extra < 0 else data + bytes(extra)


def smf(tracks, fmt=1, division=96):
    """A MIDI file of the given track bodies (bytes after the delta and
    before the end-of-track event are the caller's)."""
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for body in tracks:
        body += b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    plain = b"\x00"
    good = wav()
    for name, data in {
        "valid": good,
        "valid-empty": wav(data=b""),
        "valid-odd": wav(data=b"\x01\x02\x03"),
        "valid-trailing-chunk": wav(trailer=b"LIST\x04\x00\x00\x00abcd"),
        "short-header": good[:43],
        "riff-lowercase": wav(riff=b"riff"),
        "not-wave": wav(wave=b"AVI "),
        "fmt-missing": wav(fmt=b"fmt\x00"),
        "fmt-18": wav(tag=b"\x00\x00da"),
        "rate-44100": wav(rate=44100),
        "stereo": wav(channels=2),
        "bits-8": wav(bits=8),
        "bps-wrong": wav(bps=22050),
        "data-short": wav(length=100),
        "data-huge": wav(length=0xffffffff),
    }.items():
        write("zekwav", name, plain + data)
    for mode in range(8):
        write("zekwav", "cmdline-%d" % mode, bytes([0xc0 + mode]) + good)

    good = bmp()
    for name, data in {
        "valid-4x2": good,
        "valid-1x1": bmp(1, 1),
        "valid-5x3": bmp(5, 3),
        "image-size-0": bmp(5, 3, image_size=0),
        "image-size-surplus": bmp(4, 2, pixels=bytes(16)),
        "too-wide": bmp(257, 1, pixels=bytes(260)),
        "top-down": bmp(4, -2),
        "bits-24": bmp(bits=24),
        "rle8": bmp(compression=1),
        "lowercase-bm": b"bm" + good[2:],
        "short-file-header": good[:13],
        "short-info-header": good[:53],
        "short-palette": good[:1077],
        "short-pixels": good[:-1],
        "image-size-huge": bmp(image_size=0xfffffff0),
        # Headers that agree on a longer info header or a shorter palette.
        "v5-16-colors": bmp(5, 3, header_size=124, palette=bytes(64), colors_used=16),
        "v4": bmp(header_size=108),
        "info52-2-colors": bmp(header_size=52, palette=b"\x10\x20\x30\x00\x40\x50\x60\x00", colors_used=2),
        "info56-1-color": bmp(header_size=56, palette=b"\x01\x02\x03\x00", colors_used=1),
        "6-colors": bmp(7, 5, palette=bytes(range(24)), colors_used=6),
        "v5-short-header": bmp(header_size=124)[:100],
        "v5-short-palette": bmp(header_size=124)[:1000],
        # Headers that contradict each other: the fixed layout.
        "v5-offset-0": bmp(header_size=124, offset=0),
        "colors-used-wrong": bmp(header_size=124, palette=bytes(64), colors_used=15),
        "info-size-wraps": bmp(offset=1037)[:14] + b"\xff\xff\xff\xff" + bmp()[18:],
        "gap-before-pixels": bmp(palette=bytes(64) + b"\x99" * 960, colors_used=16),
    }.items():
        write("zekbmp", name, plain + data)
    for mode in range(8):
        write("zekbmp", "cmdline-%d" % mode, bytes([0xc0 + mode]) + good)

    good = png()
    for name, data in {
        "valid-5x3": good,
        "valid-1x1": png(1, 1, entries=1),
        "valid-1-bit": png(17, 9, depth=1, entries=2),
        "valid-2-bit": png(13, 7, depth=2, entries=4),
        "valid-4-bit": png(31, 3, depth=4, entries=16),
        "valid-256x1": png(256, 1, entries=256),
        "interlaced-9x9": png(9, 9, interlaced=True, entries=81),
        "interlaced-3x2-4-bit": png(3, 2, depth=4, interlaced=True, entries=16),
        "trns": png(trns=b"\x00\x80"),
        "beyond-palette": png(entries=2),
        "text-after-pixels": png(extra=png_chunk(b"tEXt", b"Comment\x00seed")),
        "rgb": png(colour=2),
        "grey": png(colour=0),
        "rgba": png(colour=6),
        "too-wide": png(257, 1),
        "no-palette": png(entries=0),
        "truncated": good[:60],
        "bad-crc": good[:-5] + bytes([good[-5] ^ 1]) + good[-4:],
    }.items():
        write("zekchr_png", name, plain + data)
    for mode in range(8):
        write("zekchr_png", "cmdline-%d" % mode, bytes([0xc0 + mode]) + good)

    # The first byte: 0 --info, 1 a PNG, 6 a PNG at scale 2, 7 a sheet at scale 2.
    black_and_twins = bytearray(chr_file(4, 2, bytes([1, 2, 3, 5, 6, 1, 7, 7])))
    black_and_twins[4 + 4 * 3:4 + 4 * 4] = bytes(4)
    black_and_twins[4 + 4 * 5:4 + 4 * 6] = black_and_twins[4 + 4 * 1:4 + 4 * 2]
    for name, data in {
        "info-4x2": b"\x00" + chr_file(4, 2),
        "info-black-and-twins": b"\x00" + bytes(black_and_twins),
        "info-short": b"\x00" + chr_file(4, 2, extra=-3),
        "info-long": b"\x00" + chr_file(4, 2, extra=2),
        "info-untagged": b"\x00SY\x00\x00",
        "png-1x1": b"\x01" + chr_file(1, 1),
        "png-5x3": b"\x01" + chr_file(5, 3),
        "png-short": b"\x01" + chr_file(5, 3, extra=-1),
        "scale-2-7x3": b"\x06" + chr_file(7, 3),
        "sheet-3x2": b"\x07" + chr_file(3, 2),
        "sheet-256x1": b"\x03" + chr_file(256, 1),
    }.items():
        write("zekchr", name, data)

    # The MIDI seeds start with the option byte of fuzz_zekmidi (grid, drums, map).
    notes = b"".join(bytes([0, 0x90, 60 + k, 100, 48, 0x80, 60 + k, 0]) for k in range(8))
    running = b"\x00\x90\x3c\x64\x30\x3c\x00\x00\x3e\x50\x30\x3e\x00"
    conductor = b"\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x58\x04\x03\x02\x18\x08\x83\x00\xff\x51\x03\x06\x1a\x80"
    chord = b"".join(bytes([0, 0x91, 48 + 4 * k, 90]) for k in range(8)) + b"\x60\x81\x30\x00"
    drums = b"".join(bytes([0, 0x99, key, 110, 24, 0x89, key, 0]) for key in (36, 42, 38, 42))
    other = b"\x00\xc0\x21\x00\xb0\x07\x64\x00\xe0\x00\x50\x00\xf0\x02\x01\xf7\x00\xff\x03\x04Bass"
    for name, data in {
        "format0": smf([running + notes], fmt=0),
        "format1": smf([conductor, notes, chord]),
        "drums": smf([conductor, drums + notes]),
        "read-past": smf([other + notes]),
        "smpte": smf([notes], division=0xe728),
        "delta-2-28": smf([b"\xff\xff\xff\x7f\x90\x3c\x64" + notes]),
        "delta-5-bytes": smf([b"\x80\x80\x80\x80\x00\x90\x3c\x64"]),
        "track-past-the-end": smf([notes])[:18] + b"\x7f\xff\xff\xff" + notes,
        "cut-short": smf([notes, chord])[:60],
        "no-status": smf([b"\x00\x3c\x64"]),
    }.items():
        for option in (0x00, 0x5b):
            write("zekmidi", "%s-%02x" % (name, option), bytes([option]) + data)

    rnd = random.Random(5)
    for i, n in enumerate([16, 64, 200, 512, 1024, 2048]):
        write("engine", "random-%d" % i, bytes(rnd.getrandbits(8) for _ in range(n)))

    # Recipes that use every part of the synthesis, recipes with errors, and
    # (after a zero byte) values that go straight into a recipe.
    for name, text in {
        "beep": "frequency = 880\n",
        "coin": "; a coin\nwave = square\nfrequency = 988 Hz\nduty = 40 %\nsustain = 80 ms\ndecay = 0.25 s\n"
                "punch = 40 %\narpeggio = 5 st\narpeggio_time = 60 ms\nvolume = -3 dB\n",
        "slide": "wave = triangle\nfrequency = 0.33 kHz\nslide = 24 st/s\nslide_accel = -30 st/s2\n"
                 "min_frequency = 100\nvibrato_depth = 0.5 st\nvibrato_rate = 9 Hz\nrepeat = 90 ms\n",
        "filters": "wave = saw\nfrequency = 80\nlowpass = 400\nlowpass_sweep = 3 oct/s\nresonance = 100 %\n"
                   "highpass = 60\nhighpass_sweep = -1.5 oct/s\nduty_sweep = 20 %/s\n",
        "noise": "wave = noise\nfrequency = 3000\nphaser_offset = 20 ms\nphaser_sweep = -30 ms/s\nseed = 77\n"
                 "attack = 1 ms\nsustain = 0\ndecay = 0.4 s\n",
        "sine": "wave = sine\r\nfrequency=10.5\r\nattack=300ms\r\nvolume=-60\r\n",
        "errors": "frequncy = 880\nattack = 5\nvolume = 3 dB\nwave = sqare\n= 1\nduty = 50 Hz\nduty = 1\n",
        "cross": "min_frequency = 900\nfrequency = 880\nattack = 0\nsustain = 0\ndecay = 0\n",
    }.items():
        write("zeksfx", name, text.encode())
    for i in range(4):
        write("zeksfx", "values-%d" % i, b"\0" + bytes(rnd.getrandbits(8) for _ in range(200)))


if __name__ == "__main__":
    main()
