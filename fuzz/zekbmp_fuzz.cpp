// zekbmp on arbitrary bytes. The first byte picks the command line (see
// tool_harness.h), the rest is the BMP file. Every run is compared with a
// model of the converter's step chain: status, the failure line and the
// output file must all match it exactly, and nothing goes to standard output.
#include "tool_harness.h"
#include "zekbmp.h"

using namespace zekfuzz;

namespace {

struct Expect {
    int status;
    std::string err;
};

// The pixel bytes the converter holds: the image-size field, or, when that is
// too small for the rows, the size the dimensions give.
uint64_t held_bytes(int32_t w, int32_t h, uint32_t field)
{
    const uint64_t stride = (uint64_t(w) + 3) & ~uint64_t(3);
    const uint64_t need = uint64_t(h - 1) * stride + uint64_t(w);
    return field < need ? stride * uint64_t(h) : field;
}

Expect model(Mode mode, const Run& r, const uint8_t* d, size_t n)
{
    if (mode == Mode::NoArgs || mode == Mode::OneArg) return {1, "usage: zekbmp input(bmp) output(chr)\n"};
    if (mode == Mode::MissingInput) return {2, "ERROR: Could not open: " + r.in_path + "\n"};
    if (n < 14) return {3, "ERROR: Invalid file header.\n"};
    if (d[0] != 'B' || d[1] != 'M') return {4, "ERROR: Invalid file header.\n"};
    if (n < 54) return {5, "ERROR: Invalid file header.\n"};
    const int32_t w = static_cast<int32_t>(le32(d + 18)), h = static_cast<int32_t>(le32(d + 22));
    if (w < 1 || w > 256 || h < 1 || h > 256) return {6, "ERROR: Size too large. (MAX:256x256)\n"};
    if (le16(d + 28) != 8) return {7, "ERROR: This program supports only 8bit color.\n"};
    if (le32(d + 30) != 0) return {8, "ERROR: This program supports only none-compress type.\n"};
    const uint64_t held = held_bytes(w, h, le32(d + 34));
    if (r.status == 9 && held >= kAllocLimit) return {9, "ERROR: Memory allocation error.\n"};
    if (n < 1078) return {10, "ERROR: Could not read pallete data.\n"};
    if (n - 1078 < held) return {11, "ERROR: Could not read graphic data.\n"};
    if (mode == Mode::OutputInMissingDir || mode == Mode::OutputIsDir)
        return {12, "ERROR: Could not open: " + r.out_path + "\n"};
    if (mode == Mode::OutputFull) {
        // Where a write into a full device is noticed depends on buffering;
        // it must be noticed, as a write failure.
        if (r.status == 14) return {14, "ERROR: Could not write palette data.\n"};
        if (r.status == 15) return {15, "ERROR: Could not write graphic data.\n"};
        return {13, "ERROR: Could not write size data.\n"};
    }
    return {0, ""};
}

std::vector<uint8_t> chr_file(const uint8_t* d)
{
    const int32_t w = static_cast<int32_t>(le32(d + 18)), h = static_cast<int32_t>(le32(d + 22));
    const size_t stride = (size_t(w) + 3) & ~size_t(3);
    std::vector<uint8_t> f{'S', 'Z', uint8_t(w - 1), uint8_t(h - 1)};
    f.insert(f.end(), d + 54, d + 1078);
    for (int32_t row = h - 1; row >= 0; --row) {
        const uint8_t* p = d + 1078 + size_t(row) * stride;
        f.insert(f.end(), p, p + w);
    }
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Mode mode = size ? mode_of(data[0]) : Mode::Normal;
    const uint8_t* bmp = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;

    const Run r = run_tool(zekbmp, "zekbmp", mode, bmp, n);
    const Expect e = model(mode, r, bmp, n);

    check(r.status == e.status, "wrong status",
          "got " + std::to_string(r.status) + ", expected " + std::to_string(e.status));
    check_messages(r, e.err);
    check(r.out.empty(), "standard output written", r.out);

    const bool opened_output = e.status == 0 || e.status >= 13;
    if (mode == Mode::Normal || mode == Mode::ExtraArg || mode == Mode::OutputInMissingDir)
        check(r.produced == opened_output, "output file created by a run that failed before opening it");
    if (e.status == 0) check(r.file == chr_file(bmp), "wrong character-graphics file");
    return 0;
}
