# SPDX-License-Identifier: Zlib
"""zekchr judged by Pillow and ImageMagick: pictures made once and saved both
as an indexed PNG and as an 8-bit BMP.

usage: zekchr_pillow.py ZEKCHR ZEKBMP FIXTURES

- twins: zekchr --from-png on the PNG writes the very bytes zekbmp writes for
  the BMP; transparency is reported on standard error.
- round trips: BMP -> zekbmp -> zekchr -> PNG shows Pillow the indices and
  palette it reads in the BMP (the table's BMPs and every BMP in FIXTURES).
- PNGs of other writers (ImageMagick: interlaced, its own palette order)
  give the indices and palette Pillow reads in them.
- refusals: one line, their own status, no file written or changed.
- --scale and --sheet, pixel by pixel.
Pillow is Debian's python3-pil, ImageMagick Debian's imagemagick.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zekbmp_pillow import pillow  # noqa: E402  Pillow's reading of any BMP zekbmp reads

failures = []
passes = 0


def check(ok, what):
    global passes
    if ok:
        passes += 1
    else:
        failures.append(what)
        print("FAIL " + what)


def run(*args):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def picture(w, h, colours, seed):
    """A w x h indexed picture of `colours` palette entries, drawn at random
    from all of them (every entry used when the picture is large enough)."""
    rnd = random.Random(seed)
    im = Image.new("P", (w, h))
    im.putpalette([rnd.randrange(256) for _ in range(3 * colours)])
    im.putdata([i % colours if i < colours else rnd.randrange(colours) for i in range(w * h)])
    return im


# name, picture, transparency (a Pillow save option) or None.
TABLE = [
    ("1x1", picture(1, 1, 1, 1), None),
    ("5x3-6c", picture(5, 3, 6, 2), None),
    ("7x5-256c", picture(7, 5, 256, 3), None),
    ("17x9-2c", picture(17, 9, 2, 4), None),  # 1 bit per pixel in the PNG
    ("13x7-4c", picture(13, 7, 4, 5), None),  # 2 bits
    ("31x3-16c", picture(31, 3, 16, 6), None),  # 4 bits
    ("255x1-40c", picture(255, 1, 40, 7), None),
    ("1x256-3c", picture(1, 256, 3, 8), None),
    ("256x256-256c", picture(256, 256, 256, 9), None),
    ("9x9-trns-0", picture(9, 9, 12, 10), 0),
    ("10x6-trns-alpha", picture(10, 6, 8, 11), bytes([0, 128, 255, 64])),
]

# The transparent entry on standard output, partial alpha a warning.
TRNS_OUT = {"9x9-trns-0": "transparent entry: 0\n", "10x6-trns-alpha": "transparent entry: 0\n"}
TRNS_WARNING = {
    "10x6-trns-alpha": "entries 1 3 are partly transparent (tRNS): the character graphics keep no alpha, so "
                       "opaque there",
}


def entries_of(im):
    """Pillow's palette of an indexed picture as (r, g, b) per entry, with
    the grey ramp Pillow drops for a grey BMP put back."""
    if im.mode == "L":
        return [(i, i, i) for i in range(256)]
    rgb = im.getpalette()
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def same_picture(name, shown, source):
    """`shown` (zekchr's PNG, read by Pillow) holds the indices and the
    palette of `source` (a picture as Pillow read it), padded with black."""
    check(shown.format == "PNG" and shown.mode == "P" and shown.size == source.size,
          "%s: PNG %s %s %s, expected P %s" % (name, shown.format, shown.mode, shown.size, source.size))
    check(list(shown.getdata()) == list(source.getdata()), "%s: indices differ" % name)
    got, want = entries_of(shown), entries_of(source)
    check(len(got) == 256, "%s: %d palette entries" % (name, len(got)))
    used = set(source.getdata())
    if source.mode == "L":  # only the entries in use say what the grey file held
        want = [want[i] if i in used else got[i] for i in range(256)]
    want = want + [(0, 0, 0)] * (256 - len(want))
    check(got == want, "%s: palette differs: %s" % (name, [i for i in range(256) if got[i] != want[i]][:8]))


def twins(work, zekchr, zekbmp):
    for name, im, trns in TABLE:
        png, bmp = os.path.join(work, name + ".png"), os.path.join(work, name + ".bmp")
        im.save(png) if trns is None else im.save(png, transparency=trns)
        im.save(bmp)
        from_png, from_bmp = png + ".chr", bmp + ".chr"
        status, out, err = run(zekchr, "--from-png", png, from_png)
        want_err = "%s: warning: %s\n" % (png, TRNS_WARNING[name]) if name in TRNS_WARNING else ""
        check(status == 0 and out == TRNS_OUT.get(name, "") and err == want_err,
              "%s: --from-png status %d, %r %r, expected %r" % (name, status, out, err, want_err))
        check(run(zekbmp, bmp, from_bmp)[0] == 0, "%s: zekbmp failed" % name)
        with open(from_png, "rb") as a, open(from_bmp, "rb") as b:
            check(a.read() == b.read(), "%s: --from-png and zekbmp wrote different bytes" % name)

        # The way back, from zekbmp's file.
        shown = os.path.join(work, name + ".shown.png")
        status, out, err = run(zekchr, from_bmp, shown)
        check(status == 0 and out == "" and err == "", "%s: to PNG status %d, %r" % (name, status, err))
        with open(bmp, "rb") as f:
            same_picture(name, Image.open(shown), pillow(f.read()))


def png_file(w, h, palette, rows, depth=8):
    """A PNG made chunk by chunk, for what Pillow does not write: palette
    indices past the palette's end."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, 3, 0, 0, 0))
            + chunk(b"PLTE", bytes(palette)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp_file(w, h, palette, rows):
    """An 8-bit BMP as Pillow writes one: as many palette entries as there are."""
    stride = (w + 3) & ~3
    pixels = b"".join(bytes(r) + bytes(stride - w) for r in reversed(rows))
    n = len(palette) // 3
    entries = b"".join(bytes([palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0]) for i in range(n))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 0, 0, n, n)
    offset = 14 + 40 + len(entries)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + entries + pixels


def beyond_palette(work, zekchr, zekbmp):
    """Pixels that use entries past the palette: black, as zekbmp makes
    them, and said on standard error."""
    palette, rows = [200, 10, 10, 10, 200, 10], [[0, 1, 5], [255, 1, 0]]
    png = write(work, "beyond.png", png_file(3, 2, palette, rows))
    bmp = write(work, "beyond.bmp", bmp_file(3, 2, palette, rows))
    status, _, err = run(zekchr, "--from-png", png, png + ".chr")
    want = "%s: warning: the pixels use entries 5 255 past the palette's 2, black in the character graphics\n" % png
    check(status == 0 and err == want, "beyond the palette: status %d, %r" % (status, err))
    check(run(zekbmp, bmp, bmp + ".chr")[0] == 0, "beyond the palette: zekbmp failed")
    with open(png + ".chr", "rb") as a, open(bmp + ".chr", "rb") as b:
        check(a.read() == b.read(), "beyond the palette: --from-png and zekbmp wrote different bytes")


def fixtures(work, zekchr, zekbmp, folder):
    for n in sorted(os.listdir(folder)):
        if not n.endswith(".bmp"):
            continue
        chr_, shown = os.path.join(work, n + ".chr"), os.path.join(work, n + ".png")
        check(run(zekbmp, os.path.join(folder, n), chr_)[0] == 0, "%s: zekbmp failed" % n)
        check(run(zekchr, chr_, shown)[0] == 0, "%s: zekchr failed" % n)
        with open(os.path.join(folder, n), "rb") as f:
            same_picture(n, Image.open(shown), pillow(f.read()))


def magick(work, zekchr):
    """PNGs that ImageMagick writes: interlaced, from an RGB picture with a
    palette of its own choosing, at the bit depths it picks."""
    src = os.path.join(work, "magick-src.png")
    Image.frombytes("RGB", (23, 11), bytes((x * 40 + y * 7 + c * 90) % 256 // 64 * 64 for y in range(11)
                                           for x in range(23) for c in range(3))).save(src)
    for name, options in [("magick-interlaced", ["-interlace", "PNG"]), ("magick-plain", []),
                          ("magick-1bit", ["-colors", "2"])]:
        png = os.path.join(work, name + ".png")
        subprocess.run(["convert", src] + options + ["PNG8:" + png], check=True)
        chr_, shown = png + ".chr", png + ".shown.png"
        status, _, err = run(zekchr, "--from-png", png, chr_)
        check(status == 0 and err == "", "%s: --from-png status %d, %r" % (name, status, err))
        check(run(zekchr, chr_, shown)[0] == 0, "%s: back to PNG failed" % name)
        same_picture(name, Image.open(shown), Image.open(png))


def chunks(data):
    """(offset, type) of every chunk of a PNG."""
    at, found = 8, []
    while at + 8 <= len(data):
        n, = struct.unpack_from(">I", data, at)
        found.append((at, data[at + 4:at + 8]))
        at += 12 + n
    return found


def with_chunk_byte(data, kind, offset, crc):
    """The PNG with one byte of the first `kind` chunk's data flipped, or of
    its checksum when offset is None. crc "keep": the checksum stays as it
    was (and no longer matches); "fix": it is made to match again."""
    at = next(a for a, t in chunks(data) if t == kind)
    n, = struct.unpack_from(">I", data, at)
    b = bytearray(data)
    b[at + 8 + (n if offset is None else offset)] ^= 0x5A
    if crc == "fix":
        struct.pack_into(">I", b, at + 8 + n, zlib.crc32(bytes(b[at + 4:at + 8 + n])))
    return bytes(b)


def refusals(work, zekchr):
    def saved(im, **options):
        f = io.BytesIO()
        im.save(f, "PNG", **options)
        return f.getvalue()

    good = saved(picture(8, 8, 5, 12), pnginfo=None)
    texted = bytearray(good)
    iend = chunks(good)[-1][0]
    text = b"Comment\x00made by a test"
    texted[iend:iend] = struct.pack(">I", len(text)) + b"tEXt" + text + struct.pack(">I", zlib.crc32(b"tEXt" + text))
    texted = bytes(texted)
    idat = next(a for a, t in chunks(good) if t == b"IDAT")
    with open(os.path.join(work, "any.bmp"), "wb") as f:
        picture(2, 2, 2, 13).save(f, "BMP")
    with open(os.path.join(work, "any.bmp"), "rb") as f:
        bmp = f.read()
    many = Image.frombytes("RGB", (20, 15), bytes(v for i in range(300) for v in (i % 256, i // 256 * 90, 7)))
    wide = Image.new("I;16", (4, 4))
    wide.putdata([0, 1000] * 8)
    table = [
        ("rgb-300-colours", saved(many), 6, "not an indexed PNG: its pixels are RGB of 300 colours, more than the "
         "256 a palette holds; save it with a palette of at most 256 (indexed colour)"),
        ("grey-16-bit", saved(wide), 6, "not an indexed PNG: its pixels are grey at 16 bits a sample, which 8 bits "
         "do not hold exactly; save it at 8 bits or with a palette (indexed colour)"),
        ("animated", apng(), 10, "an animated PNG (2 frames): zekchr reads one picture; export the frames as "
         "pictures of their own, or side by side as one sheet"),
        ("257-wide", saved(picture(257, 1, 3, 14)), 7, "257 x 1 is larger than 256 x 256"),
        ("257-tall", saved(picture(2, 257, 3, 15)), 7, "2 x 257 is larger than 256 x 256"),
        ("huge", saved(picture(1, 1, 1, 16))[:16] + struct.pack(">II", 100000, 100000) + b"\x08\x03\x00\x00\x00"
         + struct.pack(">I", zlib.crc32(b"IHDR" + struct.pack(">II", 100000, 100000) + b"\x08\x03\x00\x00\x00"))
         + saved(picture(1, 1, 1, 16))[33:], 7, "100000 x 100000 is larger than 256 x 256"),
        # Damage: libpng's words after "damaged PNG: ", of which a part is checked.
        ("truncated-in-pixels", good[:idat + 20], 5, "ends early"),
        ("no-end", good[:iend], 5, "ends early"),
        ("pixels-crc", with_chunk_byte(good, b"IDAT", None, "keep"), 5, "IDAT: CRC error"),
        ("pixels-changed", with_chunk_byte(good, b"IDAT", 3, "keep"), 5, ""),
        ("header-crc", with_chunk_byte(good, b"IHDR", 9, "keep"), 5, "IHDR: CRC error"),
        ("palette-crc", with_chunk_byte(good, b"PLTE", None, "keep"), 5, "PLTE: CRC error"),
        ("comment-crc", with_chunk_byte(texted, b"tEXt", 2, "keep"), 5, "tEXt: CRC error"),
        ("pixels-deflate", with_chunk_byte(good, b"IDAT", 6, "fix"), 5, ""),
        ("bmp", bmp, 5, "not a PNG file (it does not begin with the PNG signature)"),
        ("empty", b"", 5, "not a PNG file (it does not begin with the PNG signature)"),
    ]
    check(run(zekchr, "--from-png", write(work, "texted.png", texted), os.path.join(work, "texted.chr"))[0] == 0,
          "the file with a comment must convert before its broken twin is refused")
    for name, data, want, message in table:
        folder = os.path.join(work, "refuse-" + name)
        os.mkdir(folder)
        png = write(folder, "in.png", data)
        out = write(folder, "out.chr", b"older")
        status, stdout, err = run(zekchr, "--from-png", png, out)
        prefix = png + ": error: "
        if want == 5 and not message.startswith("not a PNG"):
            ok_line = err.startswith(prefix + "damaged PNG: ") and message in err
        else:
            ok_line = err == prefix + message + "\n"
        ok_line = ok_line and err.count("\n") == 1
        check(status == want and stdout == "" and ok_line,
              "refuse %s: status %d (want %d), %r" % (name, status, want, err))
        with open(out, "rb") as f:
            check(f.read() == b"older" and sorted(os.listdir(folder)) == ["in.png", "out.chr"],
                  "refuse %s: the folder changed: %s" % (name, sorted(os.listdir(folder))))


def apng():
    """An animation of two frames as Pillow writes one (APNG)."""
    f = io.BytesIO()
    a, b = Image.new("RGB", (4, 4), (200, 0, 0)), Image.new("RGB", (4, 4), (0, 0, 200))
    a.save(f, "PNG", save_all=True, append_images=[b], duration=100)
    return f.getvalue()


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def luma(rgb):
    return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]


def views(work, zekchr):
    """--scale and --sheet. The sheet: the picture at the top left, the
    swatch 8 pixels to its right, entry k's 16-pixel cell at column k % 16,
    row k / 16, its colour inside a 1-pixel border; a used entry's cell
    carries a 4 x 4 mark at pixels 6 to 9 in the entry farthest from it in
    brightness; the background is the darkest entry."""
    src = picture(13, 7, 20, 17)
    png = os.path.join(work, "view.png")
    src.save(png)
    chr_ = png + ".chr"
    check(run(zekchr, "--from-png", png, chr_)[0] == 0, "view: --from-png failed")
    indices = list(src.getdata())
    used = set(indices)
    for scale, sheet in [(1, False), (3, False), (16, False), (1, True), (2, True), (5, True)]:
        name = "view scale %d%s" % (scale, " sheet" if sheet else "")
        out = os.path.join(work, "view-%d-%d.png" % (scale, sheet))
        args = ["--scale", str(scale)] + (["--sheet"] if sheet else [])
        status, _, err = run(zekchr, *args, chr_, out)
        check(status == 0 and err == "", "%s: status %d, %r" % (name, status, err))
        im = Image.open(out)
        w, h = 13 * scale, 7 * scale
        size = (w + 8 + 256, max(h, 256)) if sheet else (w, h)
        check(im.mode == "P" and im.size == size, "%s: %s %s, expected P %s" % (name, im.mode, im.size, size))
        if im.size != size:
            continue
        px = im.load()
        check(all(px[x, y] == indices[y // scale * 13 + x // scale] for y in range(h) for x in range(w)),
              "%s: the picture's indices differ" % name)
        pal = entries_of(im)
        check(pal[:20] == entries_of(src)[:20] and pal[20:] == [(0, 0, 0)] * 236, "%s: palette differs" % name)
        if not sheet:
            continue
        back = min(range(256), key=lambda e: (luma(pal[e]), e))
        cover = set((x, y) for y in range(h) for x in range(w))
        bad = []
        for e in range(256):
            x0, y0 = w + 8 + e % 16 * 16, e // 16 * 16
            far = max(range(256), key=lambda k: (abs(luma(pal[k]) - luma(pal[e])), -k))
            for y in range(16):
                for x in range(16):
                    cover.add((x0 + x, y0 + y))
                    if x in (0, 15) or y in (0, 15):
                        want = back
                    elif e in used and 6 <= x < 10 and 6 <= y < 10:
                        want = far
                    else:
                        want = e
                    if px[x0 + x, y0 + y] != want:
                        bad.append(e)
        check(not bad, "%s: swatch cells %s differ" % (name, sorted(set(bad))[:8]))
        rest = [(x, y) for y in range(size[1]) for x in range(size[0]) if (x, y) not in cover and px[x, y] != back]
        check(not rest, "%s: %d background pixels are not the darkest entry" % (name, len(rest)))


def main():
    zekchr, zekbmp, folder = sys.argv[1:4]
    work = tempfile.mkdtemp()
    try:
        twins(work, zekchr, zekbmp)
        beyond_palette(work, zekchr, zekbmp)
        fixtures(work, zekchr, zekbmp, folder)
        magick(work, zekchr)
        refusals(work, zekchr)
        views(work, zekchr)
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (passes, len(failures)))
    return 1 if failures or not passes else 0


if __name__ == "__main__":
    sys.exit(main())
