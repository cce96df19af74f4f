// SPDX-License-Identifier: Zlib
// zekchr's command line: which mode, which files, and one line on standard
// error for whatever stops it.
#include "zekchr.h"

#include "chr.h"
#include "files.h"
#include "view.h"
#if ZEK_CHR_PNG
#include "pngfile.h"
#endif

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

const char kUsageLine[] = "usage: zekchr [--scale N] [--sheet] input.chr output.png | zekchr --info input.chr | "
                          "zekchr --from-png input.png output.chr\n";

int fail(int status, const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), what.c_str());
    return status;
}

enum class Mode { kToPng, kInfo, kFromPng, kHelp };

struct Command {
    Mode mode = Mode::kToPng;
    int scale = 1;
    bool sheet = false;
    std::vector<std::string> paths;
};

// A whole number from 1 to kMaxScale, nothing else.
bool scaleOf(const std::string& s, int& scale)
{
    // Two digits at most keep stoi from overflowing, and the digit test refuses signs and blanks;
    // 05 passes as 5, while 0 and 17 fail the range.
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    scale = std::stoi(s);
    return scale >= 1 && scale <= kMaxScale;
}

// The command, or the status of a usage fault (its line already printed).
int parse(int argc, char** argv, Command& c)
{
    // Counted, not just stored, so that two modes together, or one given twice, are refused below.
    int modes = 0;
    // Set by --scale 1 as well, whose value equals the default, so the check at the end can still
    // refuse it beside --info.
    bool options = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            c.mode = Mode::kHelp, ++modes;
        } else if (a == "--info") {
            c.mode = Mode::kInfo, ++modes;
        } else if (a == "--from-png") {
            c.mode = Mode::kFromPng, ++modes;
        } else if (a == "--sheet") {
            c.sheet = options = true;
        } else if (a == "--scale") {
            options = true;
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value || !scaleOf(value, c.scale)) {
                const std::string got = value ? std::string(", not '") + value + "'" : "";
                std::fprintf(stderr, "zekchr: error: --scale takes a whole number from 1 to %d%s\n", kMaxScale,
                             got.c_str());
                return kUsage;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return std::fputs(kUsageLine, stderr), kUsage;
        } else {
            c.paths.push_back(a);
        }
    }
    const size_t want = c.mode == Mode::kInfo ? 1 : c.mode == Mode::kHelp ? 0 : 2;
    if (modes > 1 || c.paths.size() != want || (options && c.mode != Mode::kToPng))
        return std::fputs(kUsageLine, stderr), kUsage;
    return kDone;
}

// The input's picture, whole, or the status that refuses it.
int readChr(const std::string& path, std::vector<uint8_t>& data, Picture& picture, Shape& shape)
{
    std::string why;
    if (!readInput(path, data, why)) return fail(kUnreadable, path, why);
    // The unqualified name reaches zek::chr::parse through the Picture argument; the command-line
    // parse above hides it from ordinary lookup.
    shape = parse(data.data(), data.size(), picture);
    if (shape == Shape::kUntagged)
        return fail(kNotChr, path, "not a character-graphics file (it does not begin with SZ and the size)");
    // picture and shape are already filled when the length is wrong, which info relies on for its
    // report.
    if (shape != Shape::kWhole)
        return fail(kNotChr, path,
                    std::to_string(data.size()) + " bytes, but the head's " + std::to_string(picture.width) + " x " +
                        std::to_string(picture.height) + " picture takes " + std::to_string(fileSize(picture)));
    return kDone;
}

// The report goes out even for a file of the wrong length, which then fails.
int info(const std::string& path)
{
    std::vector<uint8_t> data;
    Picture picture;
    // readChr leaves shape alone when the file cannot be read, so this start value makes info
    // return without a report.
    Shape shape = Shape::kUntagged;
    const int status = readChr(path, data, picture, shape);
    if (shape == Shape::kUntagged) return status;
    // The test avoids a wrap below zero: 1000 bytes give 0 pixels, 1038 give 10. report clamps the
    // surplus of a file that is too long.
    const size_t present = data.size() > kPixelsAt ? data.size() - kPixelsAt : 0;
    std::fputs(report(picture, data.size(), present).c_str(), stdout);
    return status;
}

#if ZEK_CHR_PNG

// The output whole and new, or as it was.
bool writeOutput(const std::string& path, const std::vector<uint8_t>& data, std::string& why)
{
    return zek::files::write(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), why);
}

void warn(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), what.c_str());
}

std::string entries(const std::vector<int>& list)
{
    return (list.size() == 1 ? "entry " : "entries ") + indexList(list);
}

int toPng(const Command& c)
{
    std::vector<uint8_t> data;
    Picture picture;
    Shape shape = Shape::kUntagged;
    if (const int status = readChr(c.paths[0], data, picture, shape)) return status;
    std::vector<uint8_t> png;
    std::string why;
    // view indexes the pixels by width and height without a check, which holds since readChr lets
    // only a whole file through. The PNG is complete in memory before the output is written, and a
    // failure of either step is reported against the output path.
    if (!zek::chr::toPng(view(picture, c.scale, c.sheet), picture.palette, png, why) ||
        !writeOutput(c.paths[1], png, why))
        return fail(kNotWritten, c.paths[1], why);
    return kDone;
}

int fromPng(const Command& c)
{
    const std::string& in = c.paths[0];
    std::vector<uint8_t> data;
    std::string why;
    if (!readInput(in, data, why)) return fail(kUnreadable, in, why);
    // Qualified because the fromPng here hides the one in zek::chr, and neither argument's type
    // would bring that one into the lookup.
    const PngRead r = zek::chr::fromPng(data.data(), data.size());
    switch (r.fault) {
    case PngFault::kNone: break;
    case PngFault::kBroken: return fail(kBrokenPng, in, r.why);
    case PngFault::kNotIndexed: return fail(kNotIndexed, in, r.why);
    case PngFault::kTooLarge: return fail(kTooLarge, in, r.why);
    }
    // The warnings below come only once the file is written, and they leave the status at kDone.
    if (!writeOutput(c.paths[1], bytesOf(r.picture), why)) return fail(kNotWritten, c.paths[1], why);
    // The character graphics have no alpha: whatever tRNS made see-through
    // is opaque in the game unless it keys on the index.
    if (!r.transparent.empty())
        warn(in, "transparency (tRNS) dropped: the character graphics keep no alpha, " + entries(r.transparent) +
                     (r.transparent.size() == 1 ? " is" : " are") + " opaque there");
    if (!r.beyond.empty())
        warn(in, "the pixels use " + entries(r.beyond) + " past the palette's " + std::to_string(r.entries) +
                     ", black in the character graphics");
    return kDone;
}

#else

// The program's name stands where fail expects a path, since no file is at fault.
int noPng() { return fail(kNoPng, "zekchr", "PNG support is not built in (this zekchr was built without libpng)"); }
int toPng(const Command&) { return noPng(); }
int fromPng(const Command&) { return noPng(); }

#endif

}  // namespace

int zekchr(int argc, char** argv)
{
    Command c;
    if (const int status = parse(argc, argv, c)) return status;
    switch (c.mode) {
    // Requested help goes to standard output with kDone; the same line for a usage fault goes to
    // standard error with kUsage.
    case Mode::kHelp: return std::fputs(kUsageLine, stdout), kDone;
    case Mode::kInfo: return info(c.paths[0]);
    case Mode::kFromPng: return fromPng(c);
    case Mode::kToPng: break;
    }
    return toPng(c);
}
