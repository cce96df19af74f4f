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
