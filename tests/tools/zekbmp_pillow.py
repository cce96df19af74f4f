# SPDX-License-Identifier: Zlib
"""zekbmp held against Pillow's reading of the same BMP files: the size, every
pixel's palette index and the colour of every palette entry.

usage: zekbmp_pillow.py ZEKBMP ZEKBMP_LAYOUTS FIXTURES

The files are every .bmp in FIXTURES (written by real tools) and the
generated layout table that ZEKBMP_LAYOUTS writes into a scratch folder.
Pillow is Debian's python3-pil, for the system's own interpreter.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image


def pillow(data):
    """Pillow's reading of a BMP file. Pillow 9 reads no 52- or 56-byte info
    header: it is given the same file with the header's last bytes (colour
    masks, which 8-bit palette pixels do not use) cut out."""
    try:
        im = Image.open(io.BytesIO(data))
        im.load()
        return im
    except OSError as e:
        if "Unsupported BMP header type" not in str(e):
            raise
    size, = struct.unpack_from("<I", data, 14)
    offset, = struct.unpack_from("<I", data, 10)
    if size not in (52, 56):
        raise OSError("Pillow reads no %d-byte info header" % size)
    twin = bytearray(data[:54] + data[14 + size:])
    struct.pack_into("<I", twin, 10, offset - (size - 40))
    struct.pack_into("<I", twin, 14, 40)
    im = Image.open(io.BytesIO(bytes(twin)))
    im.load()
    return im


def problems(zekbmp, path, out):
    """What differs between zekbmp's output and Pillow's picture."""
    run = subprocess.run([zekbmp, path, out], capture_output=True)
    if run.returncode or run.stdout or run.stderr:
        return ["zekbmp: status %d, %r" % (run.returncode, run.stderr)]
    with open(out, "rb") as f:
        chr_ = f.read()
    with open(path, "rb") as f:
        im = pillow(f.read())
    w, h = chr_[2] + 1, chr_[3] + 1
    if (w, h) != im.size or len(chr_) != 1028 + w * h:
        return ["size %dx%d, %d bytes; Pillow sees %dx%d" % (w, h, len(chr_), *im.size)]
    palette, pixels = chr_[4:1028], chr_[1028:]
    found = []
    if list(pixels) != list(im.getdata()):
        found.append("pixel indices differ")
    # Entry i as (red, green, blue); the character graphics store it blue first.
    entry = [tuple(palette[4 * i + 2 - k] for k in range(3)) for i in range(256)]
    if im.mode == "P":
        rgb = im.getpalette()  # as many entries as the file holds
        colours = [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]
        checked = range(len(colours))
        if any(palette[4 * len(colours):]):
            found.append("the entries past the file's %d are not 0" % len(colours))
    elif im.mode == "L":
        # Pillow drops a palette that is the grey ramp: entry i is (i, i, i).
        colours = [(i, i, i) for i in range(256)]
        checked = sorted(set(pixels))
    else:
        return found + ["Pillow reads it as mode %s" % im.mode]
    wrong = [i for i in checked if entry[i] != colours[i]]
    if wrong:
        found.append("palette entries %s differ, the first %s, Pillow %s"
                     % (wrong[:8], entry[wrong[0]], colours[wrong[0]]))
    return found


def main():
    zekbmp, layouts, fixtures = sys.argv[1:4]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        table = os.path.join(scratch, "table")
        os.mkdir(table)
        subprocess.run([layouts, table], check=True)
        files = [os.path.join(d, n) for d in (fixtures, table)
                 for n in sorted(os.listdir(d)) if n.endswith(".bmp")]
        for path in files:
            found = problems(zekbmp, path, os.path.join(scratch, "out.chr"))
            if found:
                failed += 1
                print("FAIL %s: %s" % (os.path.basename(path), "; ".join(found)))
            else:
                passed += 1
                print("ok   %s" % os.path.basename(path))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
