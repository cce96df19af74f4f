// SPDX-License-Identifier: Zlib
// zekbmp on arbitrary bytes (the first byte picks the command line, see
// tool_harness.h). Every run is compared with a model of the converter's step
// chain: status, failure line and output file must match it, and nothing goes
// to standard output.
#include "tool_harness.h"
#include "zekbmp.h"

using namespace zekfuzz;

namespace {

Expect model(Mode mode, const Run& r, const uint8_t* d, size_t n)
{
    if (mode == Mode::kNoArgs || mode == Mode::kOneArg) return {1, "usage: zekbmp input(bmp) output(chr)\n", "", {}};
    if (mode == Mode::kMissingInput) return {2, "ERROR: Could not open: " + r.inPath + "\n", "", {}};
    if (n < 14) return {3, "ERROR: Invalid file header.\n", "", {}};
    if (d[0] != 'B' || d[1] != 'M') return {4, "ERROR: Invalid file header.\n", "", {}};
    if (n < 54) return {5, "ERROR: Invalid file header.\n", "", {}};
    // Headers that agree on where the pixels are give the info header's
    // length and the palette's entries; any others, the fixed layout.
    const uint64_t info = le32(d + 14), used = le32(d + 46), listed = used ? used : 256;
    const bool agree = info >= 40 && info <= 65536 && listed <= 256 && le32(d + 10) == 14 + info + 4 * listed;
    const uint64_t palette = 14 + (agree ? info : 40), pixels = palette + 4 * (agree ? listed : 256);
    if (n < palette) return {5, "ERROR: Invalid file header.\n", "", {}};
    const int32_t w = static_cast<int32_t>(le32(d + 18)), h = static_cast<int32_t>(le32(d + 22));
    if (w < 1 || w > 256 || h < 1 || h > 256) return {6, "ERROR: Size too large. (MAX:256x256)\n", "", {}};
    if (le16(d + 28) != 8) return {7, "ERROR: This program supports only 8bit color.\n", "", {}};
    if (le32(d + 30) != 0) return {8, "ERROR: This program supports only none-compress type.\n", "", {}};
    // The pixel bytes held: the image-size field, or the rows' full padded
    // area when the field is too small to hold the rows.
    const uint64_t stride = (uint64_t(w) + 3) & ~uint64_t(3);
    const uint64_t field = le32(d + 34);
    const uint64_t held = field < uint64_t(h - 1) * stride + uint64_t(w) ? stride * uint64_t(h) : field;
    if (r.status == 9 && held >= kAllocLimit) return {9, "ERROR: Memory allocation error.\n", "", {}};
    if (n < pixels) return {10, "ERROR: Could not read pallete data.\n", "", {}};
    if (n - pixels < held) return {11, "ERROR: Could not read graphic data.\n", "", {}};
    if (mode == Mode::kOutputInMissingDir || mode == Mode::kOutputIsDir)
        return {12, "ERROR: Could not open: " + r.outPath + "\n", "", {}};
    std::vector<uint8_t> file{'S', 'Z', uint8_t(w - 1), uint8_t(h - 1)};
    file.insert(file.end(), d + palette, d + pixels);
    file.resize(4 + 1024, 0);  // the entries the file does not hold
    for (int32_t row = h - 1; row >= 0; --row) {
        const uint8_t* p = d + pixels + size_t(row) * stride;
        file.insert(file.end(), p, p + w);
    }
    if (mode == Mode::kOutputFull) {
        // Which write notices the full device depends on buffering; one must.
        if (r.status == 14) return {14, "ERROR: Could not write palette data.\n", "", file};
        if (r.status == 15) return {15, "ERROR: Could not write graphic data.\n", "", file};
        return {13, "ERROR: Could not write size data.\n", "", file};
    }
    if (mode == Mode::kOutputLimited) {
        const size_t limit = limitOf(n);
        if (limit < 4) return {13, "ERROR: Could not write size data.\n", "", file};
        if (limit < 1028) return {14, "ERROR: Could not write palette data.\n", "", file};
        if (limit < file.size()) return {15, "ERROR: Could not write graphic data.\n", "", file};
    }
    return {0, "", "", file};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzOne(zekbmp, "zekbmp", 12, model, data, size);
}
