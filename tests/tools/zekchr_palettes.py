# SPDX-License-Identifier: Zlib
"""zekchr's second edition judged by Pillow: grey and RGB pictures converted
exactly, the transparent entry carried both ways, a master palette checked and
mapped onto, frames drawn and split.

usage: zekchr_palettes.py ZEKCHR FIXTURES

The pictures come from pngquant, ImageMagick, pngcrush and Pillow (the
fixtures, and their commands in FIXTURES/COMMANDS.txt) and from Pillow here.
"""
import os
import shutil
import struct
import sys
import tempfile
import zlib

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zekchr_pillow as common  # noqa: E402  its check() and run(), and its tally

check, run = common.check, common.run


def rgba(path):
    return list(Image.open(path).convert("RGBA").getdata())


def palette_of(path):
    rgb = Image.open(path).getpalette()
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def first_appearance(pixels):
    """The colours in the order they first appear, every alpha-0 pixel one."""
    order = []
    for r, g, b, a in pixels:
        key = "clear" if a == 0 else (r, g, b)
        if key not in order:
            order.append(key)
    return order


def back_to_png(work, zekchr, src, name, transparent):
    """src through --from-png and back to a PNG; the PNG's path."""
    chr_, png = os.path.join(work, name + ".chr"), os.path.join(work, name + ".back.png")
    status, out, err = run(zekchr, "--from-png", src, chr_)
    want = "transparent entry: %d\n" % transparent if transparent is not None else ""
    check(status == 0 and out == want, "%s: --from-png status %d, %r %r, expected %r" % (name, status, out, err, want))
    extra = ["--transparent", str(transparent)] if transparent is not None else []
    status, _, err = run(zekchr, *extra, chr_, png)
    check(status == 0 and err == "", "%s: back to PNG status %d, %r" % (name, status, err))
    return png


def exact(work, zekchr, fixtures):
    """Grey, RGB and RGBA pictures of at most 256 colours: every pixel keeps
    its colour, the palette follows the order of first appearance, and the
    fully transparent pixels share the transparent entry."""
    made = []
    for mode, data in [("RGB", [(x * 37 % 256, y * 50, 9) for y in range(5) for x in range(12)]),
                       ("RGBA", [(x * 20, y * 40, 200, 0 if (x + y) % 4 == 0 else 255) for y in range(6)
                                 for x in range(7)]),
                       ("L", [(x * y * 7) % 256 for y in range(9) for x in range(9)]),
                       ("LA", [((x * 30) % 256, 255 if x % 3 else 0) for y in range(3) for x in range(10)])]:
        im = Image.new(mode, (len(data) // {"RGB": 5, "RGBA": 6, "L": 9, "LA": 3}[mode],
                              {"RGB": 5, "RGBA": 6, "L": 9, "LA": 3}[mode]))
        im.putdata(data)
        path = os.path.join(work, "pil-" + mode + ".png")
        im.save(path)
        made.append((path, "pil-" + mode))
    wide = Image.new("I;16", (6, 2))
    wide.putdata([v * 257 for v in (0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110)])
    wide.save(os.path.join(work, "pil-16-bit.png"))
    made.append((os.path.join(work, "pil-16-bit.png"), "pil-16-bit"))
    for n in ["magick-grey-9x7.png", "magick-rgb-8x6.png", "magick-rgba-6x5.png"]:
        made.append((os.path.join(fixtures, n), n))
    for path, name in made:
        # Pillow clips 16-bit grey to 255 where a reader takes the high byte.
        src = [(v >> 8,) * 3 + (255,) for v in Image.open(path).getdata()] if "16" in name else rgba(path)
        order = first_appearance(src)
        clear = order.index("clear") if "clear" in order else None
        png = back_to_png(work, zekchr, path, name, clear)
        got = rgba(png)
        same = all(g == s if s[3] else g[3] == 0 for g, s in zip(got, src)) and len(got) == len(src)
        check(same, "%s: the colours differ" % name)
        pal = palette_of(png)[:len(order)]
        want = [pal[clear] if c == "clear" else c for c in order]
        check(pal == want, "%s: the palette is not in the order of first appearance" % name)


def png_file(w, h, palette, trns, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", bytes(palette)) + chunk(b"tRNS", bytes(trns)) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def transparency(work, zekchr, fixtures):
    """pngquant's transparent entry named by --from-png and --info and
    written back; a tRNS longer than the palette kept with a warning."""
    src = os.path.join(fixtures, "pngquant-12x10.png")
    png = back_to_png(work, zekchr, src, "pngquant", 0)
    check(rgba(png) == rgba(src), "pngquant: the picture and its transparency did not come back")
    chr_ = os.path.join(work, "pngquant.chr")
    for args, want in [(["--info", src], "transparent entry: 0\n"),
                       (["--info", "--transparent", "3", chr_], "transparent entry: 3\n"),
                       (["--info", chr_], None)]:
        status, out, err = run(zekchr, *args)
        ok = out.endswith(want) if want else "transparent" not in out
        check(status == 0 and ok and err == "", "%s: status %d, %r %r" % (args, status, out, err))
    status, _, err = run(zekchr, "--from-png", "--transparent", "4", src, os.path.join(work, "q.chr"))
    check(status == 9 and err == src + ": error: the transparent entry is 0, not 4 as --transparent says\n",
          "a wrong --transparent: %d %r" % (status, err))

    long_ = os.path.join(work, "long-trns.png")
    with open(long_, "wb") as f:
        f.write(png_file(3, 1, [9, 9, 9, 200, 0, 0, 0, 200, 0], [255, 0, 255, 255, 255], [[0, 1, 2]]))
    status, out, err = run(zekchr, "--from-png", long_, os.path.join(work, "long.chr"))
    check(status == 0 and out == "transparent entry: 1\n" and
          err == long_ + ": warning: tRNS lists 2 entries past the palette's 3: they are dropped\n",
          "a long tRNS: %d %r %r" % (status, out, err))
    partial = os.path.join(work, "partial.png")
    with open(partial, "wb") as f:
        f.write(png_file(3, 1, [9, 9, 9, 200, 0, 0, 0, 200, 0], [128, 0], [[0, 1, 2]]))
    status, out, err = run(zekchr, "--from-png", partial, os.path.join(work, "partial.chr"))
    check(status == 0 and out == "transparent entry: 1\n" and err == partial + ": warning: entry 0 is partly "
          "transparent (tRNS): the character graphics keep no alpha, so opaque there\n",
          "partial alpha: %d %r %r" % (status, out, err))


def palettes(work, zekchr, fixtures):
    """A sprite against its game's master palette: pngcrush cut the palette
    (indices kept: it fits), ImageMagick reordered it (it differs, and
    --remap puts every pixel on the master's entry of its colour)."""
    master = os.path.join(fixtures, "pil-master-32.png")
    master_pal = palette_of(master)[:32]
    crushed, magick = os.path.join(fixtures, "pngcrush-sprite-10x8.png"), os.path.join(fixtures, "magick-sprite-10x8.png")
    master_chr = os.path.join(work, "master.chr")
    check(run(zekchr, "--from-png", master, master_chr)[0] == 0, "the master does not convert")
    for m in (master, master_chr):
        out = os.path.join(work, "crushed.chr")
        status, _, err = run(zekchr, "--from-png", "--palette", m, crushed, out)
        check(status == 0 and err == "", "pngcrush's sprite against %s: %d %r" % (m, status, err))
        shown = os.path.join(work, "crushed.png")
        run(zekchr, out, shown)
        check(list(Image.open(shown).getdata()) == list(Image.open(crushed).getdata()) and
              palette_of(shown)[:32] == master_pal, "pngcrush's sprite: indices or palette changed")

    status, _, err = run(zekchr, "--from-png", "--palette", master, magick, os.path.join(work, "m.chr"))
    check(status == 9 and err.startswith(magick + ": error: entries 0-3 differ from " + master + "'s palette; 0 #")
          and err.endswith("(--remap maps the colours onto its entries)\n"), "ImageMagick's order: %d %r" % (status, err))
    remapped, shown = os.path.join(work, "remapped.chr"), os.path.join(work, "remapped.png")
    status, _, err = run(zekchr, "--from-png", "--palette", master, "--remap", magick, remapped)
    check(status == 0 and err == "", "--remap: %d %r" % (status, err))
    run(zekchr, remapped, shown)
    check(list(Image.open(shown).getdata()) == list(Image.open(crushed).getdata()),
          "--remap: the pixels are not on the master's entries of their colours")
    status, _, err = run(zekchr, "--info", "--palette", master, remapped)
    check(status == 0, "--info --palette on the remapped file: %d %r" % (status, err))

    stranger = os.path.join(work, "stranger.png")
    im = Image.new("RGB", (3, 1))
    im.putdata([master_pal[2], (1, 2, 3), master_pal[30]])
    im.save(stranger)
    status, _, err = run(zekchr, "--from-png", "--palette", master, stranger, os.path.join(work, "s.chr"))
    check(status == 9 and err == stranger + ": error: 1 colour is missing from " + master + "'s palette: #010203 "
          "(entry 1 here)\n", "a colour not in the master: %d %r" % (status, err))
    status, _, err = run(zekchr, "--from-png", "--palette", master, crushed.replace("pngcrush", "none"), "x.chr")
    check(status == 2, "a missing input with a master: %d %r" % (status, err))


def frames(work, zekchr):
    """--sheet --frame: each frame apart inside a 1-pixel grid with its
    number above it, the swatch cells numbered; --split: a file per frame."""
    src = Image.new("P", (12, 8))
    src.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
    src.putdata([(x * 11 + y * 5) % 200 + 20 for y in range(8) for x in range(12)])
    png = os.path.join(work, "frames.png")
    src.save(png)
    chr_ = os.path.join(work, "frames.chr")
    run(zekchr, "--from-png", png, chr_)
    px = list(src.getdata())
    sheet, plain = os.path.join(work, "sheet.png"), os.path.join(work, "plain.png")
    status, _, err = run(zekchr, "--scale", "2", "--sheet", "--frame", "4x4", chr_, sheet)
    check(status == 0 and err == "", "--frame: %d %r" % (status, err))
    run(zekchr, "--scale", "2", "--sheet", chr_, plain)
    im, pal = Image.open(sheet), palette_of(sheet)
    luma = [299 * r + 587 * g + 114 * b for r, g, b in pal]
    back = min(range(256), key=lambda e: (luma[e], e))
    line = max(range(256), key=lambda k: (abs(luma[k] - luma[back]), -k))
    w, h = 3 * 9 + 1, 2 * 16 + 1  # three frames of 8 + 1 across, two of 8 + 7 + 1 down
    check(im.size == (w + 8 + 256, 256), "--frame: sheet size %s" % (im.size,))
    s = im.load()
    bad = []
    for f in range(6):
        x0, y0 = 1 + f % 3 * 9, 8 + f // 3 * 16
        for y in range(8):
            for x in range(8):
                if s[x0 + x, y0 + y] != px[(f // 3 * 4 + y // 2) * 12 + f % 3 * 4 + x // 2]:
                    bad.append(f)
        label = [s[x0 + x, y0 - 7 + y] for y in range(7) for x in range(8)]
        if line not in label or set(label) - {line, back}:
            bad.append("label %d" % f)
    grid = [s[x, y] for y in (0, 16, 32) for x in range(w)] + [s[x, y] for x in (0, 9, 18, 27) for y in range(h)]
    check(not bad and set(grid) == {line}, "--frame: frames %s differ, grid %s" % (sorted(set(map(str, bad))), set(grid)))
    numbered = Image.open(plain).load()
    cells = [e for e in range(256)
             if any(s[w + 8 + e % 16 * 16 + x, e // 16 * 16 + y] != numbered[24 + 8 + e % 16 * 16 + x, e // 16 * 16 + y]
                    for y in range(1, 6) for x in range(2, 14))]
    check(len(cells) == 256, "--frame: %d swatch cells carry a number" % len(cells))

    out = os.path.join(work, "walk.chr")
    status, _, err = run(zekchr, "--split", "4x4", chr_, out)
    check(status == 0 and err == "", "--split: %d %r" % (status, err))
    for f in range(6):
        name = os.path.join(work, "walk-%d.chr" % f)
        shown = name + ".png"
        check(run(zekchr, name, shown)[0] == 0, "--split: frame %d does not convert" % f)
        want = list(src.crop((f % 3 * 4, f // 3 * 4, f % 3 * 4 + 4, f // 3 * 4 + 4)).getdata())
        check(os.path.exists(shown) and list(Image.open(shown).getdata()) == want, "--split: frame %d differs" % f)
    status, _, err = run(zekchr, "--split", "5x4", chr_, out)
    check(status == 1 and "does not divide the 12 x 8 picture" in err, "--split 5x4: %d %r" % (status, err))


def main():
    zekchr, fixtures = sys.argv[1:3]
    work = tempfile.mkdtemp()
    try:
        exact(work, zekchr, fixtures)
        transparency(work, zekchr, fixtures)
        palettes(work, zekchr, fixtures)
        frames(work, zekchr)
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (common.passes, len(common.failures)))
    return 1 if common.failures or not common.passes else 0


if __name__ == "__main__":
    sys.exit(main())
