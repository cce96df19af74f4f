// SPDX-License-Identifier: Zlib
// zekchr --from-png on arbitrary bytes (the first byte picks the command
// line, see tool_harness.h). On every run: the status is the one the PNG
// reader's verdict and the command line give, failures write one line and no
// file (nor a temporary one), and a picture read is a whole character-graphics
// file that comes back unchanged through the PNG writer and the reader.
#include "pngfile.h"
#include "tool_harness.h"
#include "zekchr.h"

#include <dirent.h>

using namespace zekfuzz;
using namespace zek::chr;

namespace {

int fromPngRoutine(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char option[] = "--from-png";
    args.insert(args.begin() + 1, option);
    args.push_back(nullptr);
    return zekchr(argc + 1, args.data());
}

// Names in the scratch folder besides the input, the output and the folder
// that stands in for an output that is a directory.
std::string strayFiles()
{
    std::string found;
    DIR* d = opendir(scratch().c_str());
    if (!d) fail("opendir");
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "in" && n != "out" && n != "adir") found += n + " ";
    }
    closedir(d);
    return found;
}

// The picture, its file and its way through the writer and back.
void checkPicture(const PngRead& p)
{
    const Picture& pic = p.picture;
    check(pic.width >= 1 && pic.width <= kMaxSide && pic.height >= 1 && pic.height <= kMaxSide, "size out of range");
    check(pic.pixels.size() == size_t(pic.width) * size_t(pic.height), "pixel count");
    check(p.entries >= 1 && p.entries <= 256, "palette entries out of range");
    for (size_t i = 0; i < kPaletteBytes; ++i)
        check(pic.palette[i] == 0 || (i % 4 != 3 && i / 4 < size_t(p.entries)),
              "a reserved byte or an entry past the palette is not 0", std::to_string(i));
    std::vector<uint8_t> png;
    std::string why;
    check(toPng(view(pic, 1, false), pic.palette, png, why), "the picture does not write", why);
    const PngRead back = fromPng(png.data(), png.size());
    check(back.fault == PngFault::kNone, "the written PNG does not read", back.why);
    check(bytesOf(back.picture) == bytesOf(pic), "the picture changed on its way through PNG");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Mode mode = size ? modeOf(data[0]) : Mode::kNormal;
    const uint8_t* file = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;
    const Run r = runTool(fromPngRoutine, "zekchr", mode, file, n);
    check(strayFiles().empty(), "files left behind", strayFiles());

    int status = 0;
    std::string line;
    const PngRead p = fromPng(file, n);
    // Standard output says only which entry is transparent, after a success.
    const std::string said = p.clear.size() == 1 ? "transparent entry: " + std::to_string(p.clear[0]) + "\n" : "";
    check(r.out.empty() || (r.status == kDone && r.out == said), "standard output written", r.out);
    if (mode == Mode::kNoArgs || mode == Mode::kOneArg || mode == Mode::kExtraArg) {
        status = kUsage;
    } else if (mode == Mode::kMissingInput) {
        status = kUnreadable;
        line = r.inPath + ": error: cannot open: No such file or directory\n";
    } else if (p.fault != PngFault::kNone) {
        status = p.fault == PngFault::kBroken       ? kBrokenPng
                 : p.fault == PngFault::kNotIndexed ? kNotIndexed
                 : p.fault == PngFault::kAnimated   ? kAnimated
                                                    : kTooLarge;
        line = r.inPath + ": error: " + p.why + "\n";
    } else {
        checkPicture(p);
        const bool limited = mode == Mode::kOutputLimited && limitOf(n) < fileSize(p.picture);
        const bool unwritable =
            mode == Mode::kOutputInMissingDir || mode == Mode::kOutputIsDir || mode == Mode::kOutputFull || limited;
        status = unwritable ? kNotWritten : kDone;
    }
    check(r.status == status, "wrong status",
          "got " + std::to_string(r.status) + ", expected " + std::to_string(status));
    const size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
    if (status == kDone) {
        check(r.err.empty() || r.err.back() == '\n', "an unfinished line", r.err);
        for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
            check(r.err.compare(at, r.inPath.size() + 11, r.inPath + ": warning: ") == 0, "not a warning", r.err);
        check(lines <= 4 && r.produced && r.file == bytesOf(p.picture), "the output is not the picture's file");
        return 0;
    }
    check(lines == 1 && r.err.back() == '\n', "a failure writes exactly one line", r.err);
    if (!line.empty()) check(r.err == line, "wrong failure line", r.err + "expected: " + line);
    if (status == kNotWritten) check(r.err.find(": error: cannot write: ") != std::string::npos, "wrong line", r.err);
    check(!r.produced || mode == Mode::kOutputIsDir, "a failed run left an output file");
    return 0;
}
