// SPDX-License-Identifier: Zlib
// zekchr reading arbitrary bytes as a character-graphics file. The first byte
// picks the command line: --info, or a PNG at a scale of 1 to 4, with or
// without the palette sheet. On every run: a file is refused exactly when its
// length is not what its head says (--info still reports one that has the
// head); the report names the size and length; a PNG written shows every
// pixel in its entry's colour, as libpng's own reading (its simplified API,
// not zekchr's reader) sees it; nothing is left behind.
#include "chr.h"
#include "tool_harness.h"
#include "view.h"
#include "zekchr.h"

#include <png.h>

#include <algorithm>

using namespace zekfuzz;
using namespace zek::chr;

namespace {

// The PNG as RGB pixels, through libpng's simplified API.
std::vector<uint8_t> rgbOf(const std::vector<uint8_t>& png, png_uint_32& w, png_uint_32& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    check(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0, "libpng does not read the PNG",
          image.message);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    check(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0, "libpng does not read the pixels",
          image.message);
    w = image.width;
    h = image.height;
    return rgb;
}

void checkPng(const Picture& pic, const std::vector<uint8_t>& png, int scale, bool sheet)
{
    png_uint_32 w = 0, h = 0;
    const std::vector<uint8_t> rgb = rgbOf(png, w, h);
    const int pw = pic.width * scale, ph = pic.height * scale;
    check(int(w) == (sheet ? pw + kSwatchAt + 16 * kCell : pw) && int(h) == (sheet ? std::max(ph, 16 * kCell) : ph),
          "wrong size of the PNG");
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const uint8_t* e = pic.palette + 4 * pic.pixels[size_t(y / scale) * size_t(pic.width) + size_t(x / scale)];
            const uint8_t* p = rgb.data() + 3 * (size_t(y) * w + size_t(x));
            check(p[0] == e[2] && p[1] == e[1] && p[2] == e[0], "a pixel of the PNG has the wrong colour");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t pick = size ? data[0] : 0;
    const uint8_t* file = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;
    const bool info = pick % 4 == 0, sheet = pick % 4 == 3;
    const int scale = pick % 4 == 1 ? 1 : 1 + pick / 4 % 4;

    const std::string in = scratch() + "/in", out = scratch() + "/out";
    std::remove(out.c_str());
    if (!zektest::writeBytes(in, file, n)) fail("writing the input");
    std::vector<std::string> args{"zekchr", in, out};
    if (info) args = {"zekchr", "--info", in};
    if (!info && scale > 1) args.insert(args.begin() + 1, {"--scale", std::to_string(scale)});
    if (sheet) args.insert(args.begin() + 1, "--sheet");
    const zektest::Result r = zektest::run(zekchr, args);
    check(r.descriptorsLeft == 0, "a file descriptor was left open");

    // --info reads a PNG as the file --from-png makes of it: the PNG target's work.
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (info && n >= 8 && std::equal(kPng, kPng + 8, file)) {
        check(r.status == kDone || std::count(r.err.begin(), r.err.end(), '\n') == 1, "not one error line", r.err);
        return 0;
    }

    Picture pic;
    const Shape shape = parse(file, n, pic);
    const int status = shape == Shape::kWhole ? kDone : kNotChr;
    check(r.status == status, "wrong status",
          "got " + std::to_string(r.status) + ", expected " + std::to_string(status));
    check(r.err.empty() == (status == kDone), "standard error written on success, or not on failure", r.err);
    if (status != kDone)
        check(r.err.rfind(in + ": error: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1, "not one error line",
              r.err);
    const auto written = zektest::readFile(out);
    if (info) {
        check(!written, "--info wrote a file");
        if (shape == Shape::kUntagged) {
            check(r.out.empty(), "a report on no file", r.out);
            return 0;
        }
        const std::string head = "size: " + std::to_string(pic.width) + " x " + std::to_string(pic.height) +
                                 "\nlength: " + std::to_string(n) + " bytes";
        check(r.out.rfind(head, 0) == 0, "the report's first lines", r.out);
        return 0;
    }
    check(r.out.empty(), "standard output written", r.out);
    check(bool(written) == (status == kDone), "an output file after a failure, or none after success");
    if (written) checkPng(pic, *written, scale, sheet);
    return 0;
}
