// SPDX-License-Identifier: Zlib
// zekchr's command line: which mode, which files, and one line on standard
// error for whatever stops it.
#include "zekchr.h"

#include "chr.h"
#include "files.h"
#include "palette.h"
#include "view.h"
#if ZEK_CHR_PNG
#include "pngfile.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

using namespace zek::chr;

namespace {

// Runs one command: zekchr() has parse fill a Command, then picks info, fromPng or toPng by its
// mode and returns the status they give. Both modes that take a character-graphics file go through
// readChr, which reads it, parses it and checks its length. Callers test a status as a plain
// condition, so kDone has to be 0. fail prints the error line for a path and hands the status
// back, so reporting and leaving are one statement. When ZEK_CHR_PNG is off, toPng and fromPng
// only refuse, while info works the same.
constexpr size_t kMaxInput = size_t(64) << 20;  // bytes read from an input at most

// The input, whole, or why not (without the path).
bool readInput(const std::string& path, std::vector<uint8_t>& data, std::string& why)
{
    std::string bytes;
    if (!zek::files::read(path, kMaxInput, bytes, why)) return false;
    if (bytes.size() > kMaxInput) {
        why = "larger than " + std::to_string(kMaxInput >> 20) + " MiB";
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

const char kUsageLine[] =
    "usage: zekchr [--scale N] [--sheet [--frame WxH]] [--transparent N] input.chr output.png | "
    "zekchr --info [--transparent N] [--palette MASTER] input.chr|input.png | "
    "zekchr --from-png [--palette MASTER [--remap]] [--transparent N] input.png output.chr | "
    "zekchr [--from-png] --split WxH input output.chr   (--any-name: keep an output name of another format)\n";

int fail(int status, const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), what.c_str());
    return status;
}

void warn(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), what.c_str());
}

enum class Mode { kToPng, kInfo, kFromPng, kHelp };

struct Command {
    Mode mode = Mode::kToPng;
    int scale = 1;
    bool sheet = false;
    Frames frame;               // --frame: the sheet's frames
    Frames split;               // --split: a file per frame
    int transparent = -1;       // --transparent N
    std::string palette;        // --palette MASTER
    bool remap = false;         // --remap
    bool anyName = false;       // --any-name
    bool optionsOfPng = false;  // --scale, --sheet, --frame: the PNG's look
    std::vector<std::string> paths;
};

// A whole number from `low` to `high`, nothing else.
bool numberOf(const std::string& s, int low, int high, int& n)
{
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::stoi(s);
    return n >= low && n <= high;
}

// WxH, each 1 to kMaxSide.
bool framesOf(const std::string& s, Frames& f)
{
    const size_t x = s.find('x');
    return x != std::string::npos && numberOf(s.substr(0, x), 1, kMaxSide, f.width) &&
           numberOf(s.substr(x + 1), 1, kMaxSide, f.height);
}

int badValue(const std::string& option, const char* wants, const char* value)
{
    const std::string got = value ? std::string(", not '") + value + "'" : "";
    std::fprintf(stderr, "zekchr: error: %s takes %s%s\n", option.c_str(), wants, got.c_str());
    return kUsage;
}

// The command, or the status of a usage fault (its line already printed).
int parse(int argc, char** argv, Command& c)
{
    int modes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takes =
            a == "--scale" || a == "--frame" || a == "--split" || a == "--transparent" || a == "--palette";
        const char* value = takes && i + 1 < argc ? argv[++i] : nullptr;
        if (a == "-h" || a == "--help") {
            c.mode = Mode::kHelp, ++modes;
        } else if (a == "--info") {
            c.mode = Mode::kInfo, ++modes;
        } else if (a == "--from-png") {
            c.mode = Mode::kFromPng, ++modes;
        } else if (a == "--sheet") {
            c.sheet = c.optionsOfPng = true;
        } else if (a == "--remap") {
            c.remap = true;
        } else if (a == "--any-name") {
            c.anyName = true;
        } else if (a == "--scale") {
            c.optionsOfPng = true;
            if (!value || !numberOf(value, 1, kMaxScale, c.scale))
                return badValue(a, "a whole number from 1 to 16", value);
        } else if (a == "--frame" || a == "--split") {
            c.optionsOfPng = c.optionsOfPng || a == "--frame";
            if (!value || !framesOf(value, a == "--frame" ? c.frame : c.split))
                return badValue(a, "a frame's width and height, as 16x16, each 1 to 256", value);
        } else if (a == "--transparent") {
            if (!value || !numberOf(value, 0, 255, c.transparent)) return badValue(a, "an entry from 0 to 255", value);
        } else if (a == "--palette") {
            if (!value) return badValue(a, "the master palette's file (a .png or a .chr)", value);
            c.palette = value;
        } else if (a.size() > 1 && a[0] == '-') {
            return std::fputs(kUsageLine, stderr), kUsage;
        } else {
            c.paths.push_back(a);
        }
    }
    const bool splitting = c.split.width > 0;
    const size_t want = c.mode == Mode::kInfo ? 1 : c.mode == Mode::kHelp ? 0 : 2;
    bool ok =
        modes <= 1 && c.paths.size() == want && (!c.remap || !c.palette.empty()) && (c.frame.width == 0 || c.sheet);
    switch (c.mode) {
    case Mode::kHelp: break;
    case Mode::kInfo: ok = ok && !c.optionsOfPng && !splitting && !c.remap && !c.anyName; break;
    case Mode::kFromPng: ok = ok && !c.optionsOfPng; break;
    case Mode::kToPng: ok = ok && c.palette.empty() && (!splitting || (!c.optionsOfPng && c.transparent < 0)); break;
    }
    if (!ok) return std::fputs(kUsageLine, stderr), kUsage;
    return kDone;
}

bool isPng(const std::vector<uint8_t>& data)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data.size() >= 8 && std::equal(kSignature, kSignature + 8, data.begin());
}

// The extension of a name's last part, lower case, without the dot.
std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& ch : e) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return e;
}

// A typo such as `--from-png hero.png hero.png` must not put one format
// under another's name: extensions that name a format other than `want`
// are refused (an unknown one, or none, is the user's own choice).
int checkName(const Command& c, const std::string& out, const char* want)
{
    static const char* const kFormats[] = {"png", "chr",      "bmp",  "gif", "jpg", "jpeg", "webp", "tga", "pcx",
                                           "ico", "tif",      "tiff", "ppm", "pgm", "pbm",  "pnm",  "xpm", "qoi",
                                           "ase", "aseprite", "psd",  "xcf", "eff", "wav",  "mml",  "sfx", "mid"};
    const std::string e = extensionOf(out);
    if (c.anyName || e == want || std::find(std::begin(kFormats), std::end(kFormats), e) == std::end(kFormats))
        return kDone;
    if (c.mode == Mode::kToPng && e == "chr" && extensionOf(c.paths[0]) == "png")
        return fail(kUsage, c.paths[0],
                    "a PNG to make a character-graphics file of: that is zekchr --from-png " + c.paths[0] + " " + out);
    const std::string what = std::string(want) == "png" ? "a PNG" : "a character-graphics file";
    return fail(kUsage, out,
                what + " would go under a ." + e + " name: name it ." + want + ", or give --any-name to keep it");
}

// An output that is a file the run reads is refused before anything is written.
int checkNotInput(const Command& c, const std::string& out)
{
    for (const std::string& in : {c.paths[0], c.palette})
        if (!in.empty() && zek::files::same(out, in)) return fail(kUnreadable, out, zek::files::isTheInput(in));
    return kDone;
}

// The picture of a file's bytes, whole, or the status that refuses it.
int chrOf(const std::string& path, const std::vector<uint8_t>& data, Picture& picture, Shape& shape)
{
    shape = parse(data.data(), data.size(), picture);
    if (shape == Shape::kUntagged && isPng(data))
        return fail(kNotChr, path, "a PNG, not a character-graphics file: convert it with zekchr --from-png");
    if (shape == Shape::kUntagged)
        return fail(kNotChr, path, "not a character-graphics file (it does not begin with SZ and the size)");
    if (shape != Shape::kWhole)
        return fail(kNotChr, path,
                    std::to_string(data.size()) + " bytes, but the head's " + std::to_string(picture.width) + " x " +
                        std::to_string(picture.height) + " picture takes " + std::to_string(fileSize(picture)));
    return kDone;
}

// A picture as read, with what the file said about it.
struct Loaded {
    Picture picture;
    int entries = 256;     // palette entries the file holds
    bool indexed = true;   // its pixels were indices (a .chr, an indexed PNG)
    int transparent = -1;  // its one fully transparent entry, or -1
    bool png = false;      // read from a PNG, which can say which entry is transparent
    std::vector<std::string> warnings;
};

#if ZEK_CHR_PNG

std::string entries(const std::vector<int>& list)
{
    return (list.size() == 1 ? "entry " : "entries ") + indexList(list);
}

// A PNG's picture, or the status that refuses it.
int readPng(const std::string& path, const std::vector<uint8_t>& data, Loaded& l)
{
    const PngRead r = zek::chr::fromPng(data.data(), data.size());
    switch (r.fault) {
    case PngFault::kNone: break;
    case PngFault::kBroken: return fail(kBrokenPng, path, r.why);
    case PngFault::kNotIndexed: return fail(kNotIndexed, path, r.why);
    case PngFault::kTooLarge: return fail(kTooLarge, path, r.why);
    case PngFault::kAnimated: return fail(kAnimated, path, r.why);
    }
    l.picture = r.picture;
    l.entries = r.entries;
    l.indexed = r.indexed;
    l.png = true;
    const char* source = r.indexed ? "tRNS" : "alpha";
    if (r.clear.size() == 1) l.transparent = r.clear[0];
    if (r.clear.size() > 1)
        l.warnings.push_back(entries(r.clear) + " are fully transparent (" + source +
                             "): a game keys on one entry, so none is taken as the transparent one");
    std::vector<int> partial;
    for (int e : r.transparent)
        if (std::find(r.clear.begin(), r.clear.end(), e) == r.clear.end()) partial.push_back(e);
    if (!partial.empty())
        l.warnings.push_back(entries(partial) + (partial.size() == 1 ? " is" : " are") + " partly transparent (" +
                             source + "): the character graphics keep no alpha, so opaque there");
    if (r.longTrns > 0)
        l.warnings.push_back("tRNS lists " + std::to_string(r.longTrns) + " entries past the palette's " +
                             std::to_string(r.entries) + ": they are dropped");
    if (!r.beyond.empty())
        l.warnings.push_back("the pixels use " + entries(r.beyond) + " past the palette's " +
                             std::to_string(r.entries) + ", black in the character graphics");
    return kDone;
}

#else

int noPng() { return fail(kNoPng, "zekchr", "PNG support is not built in (this zekchr was built without libpng)"); }
int readPng(const std::string&, const std::vector<uint8_t>&, Loaded&) { return noPng(); }

#endif

// A picture from a PNG (`png`), or a .chr, or either by its bytes (`either`).
int load(const std::string& path, bool png, bool either, Loaded& l)
{
    std::vector<uint8_t> data;
    std::string why;
    if (!readInput(path, data, why)) return fail(kUnreadable, path, why);
    if (png || (either && isPng(data))) return readPng(path, data, l);
    Shape shape = Shape::kUntagged;
    return chrOf(path, data, l.picture, shape);
}

// Checks the picture against the master palette, or maps it onto it
// (--remap, and always for grey and RGB pictures, whose order is the
// file's accident). Either way the picture then carries the master's palette.
int fitPalette(const Command& c, const Loaded& master, const std::string& in, Loaded& l)
{
    const Master m{master.picture, master.entries, master.transparent};
    const std::string why =
        !c.remap && l.indexed ? differences(l.picture, m, c.palette) : remap(l.picture, l.transparent, m, c.palette);
    if (!why.empty()) return fail(kPalette, in, why);
    std::copy(std::begin(master.picture.palette), std::end(master.picture.palette), l.picture.palette);
    l.entries = master.entries;
    return kDone;
}

// --transparent N names the entry the picture's file must make transparent
// (or, for a .chr, which has no alpha, the one it is).
int checkTransparent(const Command& c, const std::string& in, bool fromFile, Loaded& l)
{
    if (c.transparent < 0 || l.transparent == c.transparent) return kDone;
    if (l.transparent < 0 && !fromFile) {
        l.transparent = c.transparent;
        return kDone;
    }
    const std::string n = std::to_string(c.transparent);
    if (l.transparent < 0) return fail(kPalette, in, "no fully transparent entry, and --transparent says " + n);
    return fail(kPalette, in,
                "the transparent entry is " + std::to_string(l.transparent) + ", not " + n + " as --transparent says");
}

// Reads the input and fits it: the master palette, the transparent entry.
int prepare(const Command& c, bool png, Loaded& l)
{
    const std::string& in = c.paths[0];
    if (const int status = load(in, png, false, l)) return status;
    if (!c.palette.empty()) {
        Loaded master;
        if (const int status = load(c.palette, false, true, master)) return status;
        if (const int status = fitPalette(c, master, in, l)) return status;
    }
    return checkTransparent(c, in, l.png, l);
}

void warnAll(const std::string& path, const Loaded& l)
{
    for (const std::string& w : l.warnings) warn(path, w);
}

// The report goes out even for a file of the wrong length, which then fails.
int info(const Command& c)
{
    const std::string& path = c.paths[0];
    std::vector<uint8_t> data;
    Loaded l;
    Shape shape = Shape::kUntagged;
    std::string why;
    if (!readInput(path, data, why)) return fail(kUnreadable, path, why);
    const bool png = isPng(data);
    const int status = png ? kDone : chrOf(path, data, l.picture, shape);
    if (!png && shape == Shape::kUntagged) return status;
    if (!png) {
        const size_t present = data.size() > kPixelsAt ? data.size() - kPixelsAt : 0;
        std::string report = zek::chr::report(l.picture, data.size(), present);
        if (status == kDone && !c.palette.empty()) {
            Loaded master;
            if (const int s = load(c.palette, false, true, master)) return s;
            if (const int s = fitPalette(c, master, path, l)) return s;
        }
        if (c.transparent >= 0) report += "transparent entry: " + std::to_string(c.transparent) + "\n";
        std::fputs(report.c_str(), stdout);
        return status;
    }
    Loaded p;
    if (const int s = prepare(c, true, p)) return s;
    std::string report = zek::chr::report(p.picture, fileSize(p.picture), p.picture.pixels.size());
    if (p.transparent >= 0) report += "transparent entry: " + std::to_string(p.transparent) + "\n";
    std::fputs(report.c_str(), stdout);
    warnAll(path, p);
    return kDone;
}

// The output whole and new, or as it was.
bool writeOutput(const std::string& path, const std::vector<uint8_t>& data, std::string& why)
{
    return zek::files::write(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), why);
}

// Frames must tile the picture.
int checkFrames(const char* option, Frames f, const Picture& p)
{
    if (f.width == 0 || (p.width % f.width == 0 && p.height % f.height == 0)) return kDone;
    return fail(kUsage, "zekchr",
                std::string(option) + " " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                    " does not divide the " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                    " picture into whole frames");
}

// One .chr per frame: NAME-0.chr, NAME-1.chr, ... (the numbers as wide as
// the last), frames numbered along the rows from the top left.
int split(const Command& c, const Loaded& l)
{
    const Picture& p = l.picture;
    if (const int status = checkFrames("--split", c.split, p)) return status;
    const int across = p.width / c.split.width, count = across * (p.height / c.split.height);
    std::string stem = c.paths[1];
    if (extensionOf(stem) == "chr") stem.resize(stem.size() - 4);
    const size_t digits = std::to_string(count - 1).size();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        names.push_back(stem + "-" + std::string(digits - n.size(), '0') + n + ".chr");
        if (const int status = checkNotInput(c, names.back())) return status;
    }
    for (int i = 0; i < count; ++i) {
        Picture f;
        f.width = c.split.width;
        f.height = c.split.height;
        std::copy(std::begin(p.palette), std::end(p.palette), f.palette);
        const int x0 = i % across * f.width, y0 = i / across * f.height;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                f.pixels.push_back(p.pixels[size_t(y0 + y) * size_t(p.width) + size_t(x0 + x)]);
        std::string why;
        if (!writeOutput(names[size_t(i)], bytesOf(f), why)) return fail(kNotWritten, names[size_t(i)], why);
    }
    return kDone;
}

int toPng(const Command& c)
{
    const std::string& out = c.paths[1];
    if (const int status = checkNotInput(c, out)) return status;
    if (const int status = checkName(c, out, c.split.width ? "chr" : "png")) return status;
    Loaded l;
    if (const int status = prepare(c, false, l)) return status;
    if (c.split.width) return split(c, l);
    if (const int status = checkFrames("--frame", c.frame, l.picture)) return status;
#if ZEK_CHR_PNG
    std::vector<uint8_t> png;
    std::string why;
    if (!zek::chr::toPng(view(l.picture, c.scale, c.sheet, c.frame), l.picture.palette, png, why, l.transparent) ||
        !writeOutput(out, png, why))
        return fail(kNotWritten, out, why);
    warnAll(c.paths[0], l);
    return kDone;
#else
    return noPng();
#endif
}

int fromPng(const Command& c)
{
    const std::string& in = c.paths[0];
    const std::string& out = c.paths[1];
    if (const int status = checkNotInput(c, out)) return status;
    if (const int status = checkName(c, out, "chr")) return status;
    Loaded l;
    if (const int status = prepare(c, true, l)) return status;
    if (c.split.width) {
        if (const int status = split(c, l)) return status;
    } else {
        std::string why;
        if (!writeOutput(out, bytesOf(l.picture), why)) return fail(kNotWritten, out, why);
    }
    if (l.transparent >= 0) std::printf("transparent entry: %d\n", l.transparent);
    warnAll(in, l);
    return kDone;
}

}  // namespace

int zekchr(int argc, char** argv)
{
    Command c;
    if (const int status = parse(argc, argv, c)) return status;
    switch (c.mode) {
    case Mode::kHelp: return std::fputs(kUsageLine, stdout), kDone;
    case Mode::kInfo: return info(c);
    case Mode::kFromPng: return fromPng(c);
    case Mode::kToPng: break;
    }
    return toPng(c);
}
