// SPDX-License-Identifier: Zlib
// Where zekbmp takes the palette and the pixels from: the layout the headers
// describe when they agree, the fixed one (40-byte info header, 256 entries,
// pixels at 1078) otherwise.
#include "bmp_layouts.h"
#include "zekbmp.h"

using namespace zektest;

namespace {

// The fixed layout's reading of a file: the 1024 bytes at 54, the rows at 1078.
Bytes fixedChr(const Bytes& bmp, int w, int h) { return chrOf(bmp, w, h, 54, 1078); }

struct LayoutCase {
    std::string name;
    Bytes input;
    int status;
    std::optional<Bytes> output;  // nullopt: no output file
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layouts : public TempDir, public ::testing::WithParamInterface<LayoutCase> {};

const char* messageOf(int status)
{
    switch (status) {
    case 0: return "";
    case 5: return "ERROR: Invalid file header.\n";
    case 6: return "ERROR: Size too large. (MAX:256x256)\n";
    case 8: return "ERROR: This program supports only none-compress type.\n";
    case 10: return "ERROR: Could not read pallete data.\n";
    default: return "ERROR: Could not read graphic data.\n";
    }
}

TEST_P(Layouts, StatusMessageAndFile)
{
    writeFile(path("in.bmp"), GetParam().input);
    Result r = run(zekbmp, {"zekbmp", path("in.bmp"), path("out.chr")});
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, messageOf(GetParam().status));
    expectFile(path("out.chr"), GetParam().output);
}

// V5 headers with 16 entries: the palette at 138, the pixels at 202.
const Bytes kV5 = layoutBmp(5, 3, 124, 16, 16);

// The longest info header read as such.
const Bytes kBound = layoutBmp(5, 3, 65536, 16, 16);

// A file in the fixed layout, long enough to be read that way whatever the
// headers say.
const Bytes kFixed = layoutBmp(5, 3, 40, 256, 256);

Bytes fixedWith(uint32_t at, uint32_t value, uint32_t at2, uint32_t value2)
{
    return with(kFixed, [=](Bytes& b) {
        put32(b, at, value);
        put32(b, at2, value2);
    });
}

// 16 entries, then 960 bytes of something else before the pixels at 1078.
Bytes gapBeforePixels()
{
    Bytes b = layoutBmp(5, 3, 40, 16, 16);
    b.insert(b.begin() + 118, 960, 0x99);
    put32(b, 10, 1078);
    return b;
}

std::vector<LayoutCase> consistentCases()
{
    std::vector<LayoutCase> cases;
    for (const LayoutFile& f : consistentLayouts()) cases.push_back({f.name, f.bmp, 0, f.chr});
    return cases;
}

// Every header length and palette size that tools write.
INSTANTIATE_TEST_SUITE_P(Table, Layouts, ::testing::ValuesIn(consistentCases()),
                         [](const auto& test) { return test.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Inputs, Layouts,
    ::testing::Values(
        // Headers that contradict each other: the fixed layout, as ever.
        LayoutCase{"gap_before_pixels", gapBeforePixels(), 0, fixedChr(gapBeforePixels(), 5, 3)},
        LayoutCase{"v5_offset_0",
                   with(kFixed,
                        [](Bytes& b) {
                            put32(b, 10, 0);
                            put32(b, 14, 124);
                        }),
                   0, fixedChr(kFixed, 5, 3)},
        LayoutCase{"colors_used_disagrees_with_offset", with(kV5, [](Bytes& b) { put32(b, 46, 15); }), 10,
                   std::nullopt},
        LayoutCase{"short_palette_offset_0", with(layoutBmp(5, 3, 40, 6, 6), [](Bytes& b) { put32(b, 10, 0); }), 10,
                   std::nullopt},
        LayoutCase{"colors_used_300", fixedWith(46, 300, 10, 14 + 40 + 1200), 0, fixedChr(kFixed, 5, 3)},
        LayoutCase{"info_size_39", fixedWith(14, 39, 10, 14 + 39 + 1024), 0, fixedChr(kFixed, 5, 3)},
        LayoutCase{"info_size_0", fixedWith(14, 0, 10, 14 + 1024), 0, fixedChr(kFixed, 5, 3)},
        // 14 + 0xFFFFFFFF + 1024 is 1037 in 32 bits.
        LayoutCase{"info_size_sum_wraps", fixedWith(14, 0xFFFFFFFF, 10, 1037), 0, fixedChr(kFixed, 5, 3)},
        LayoutCase{"info_size_above_bound", fixedWith(14, 65537, 10, 14 + 65537 + 1024), 0, fixedChr(kFixed, 5, 3)},
        LayoutCase{"info_size_at_bound", kBound, 0, layoutChr(5, 3, 16)},

        // A file that ends early fails by the part in which it ends.
        LayoutCase{"ends_after_40_header_bytes", cut(kV5, 54), 5, std::nullopt},
        LayoutCase{"ends_inside_header", cut(kV5, 137), 5, std::nullopt},
        LayoutCase{"ends_inside_bound_header", cut(kBound, 40000), 5, std::nullopt},
        // The whole header is read before its fields are checked.
        LayoutCase{"ends_inside_header_too_wide", cut(with(kV5, [](Bytes& b) { put32(b, 18, 300); }), 100), 5,
                   std::nullopt},
        LayoutCase{"ends_after_header", cut(kV5, 138), 10, std::nullopt},
        LayoutCase{"ends_inside_palette", cut(kV5, 201), 10, std::nullopt},
        LayoutCase{"ends_after_palette", cut(kV5, 202), 11, std::nullopt},
        LayoutCase{"ends_inside_pixels", cut(kV5, kV5.size() - 1), 11, std::nullopt},

        // The other checks stand.
        LayoutCase{"v5_top_down", with(kV5, [](Bytes& b) { put32(b, 22, uint32_t(-3)); }), 6, std::nullopt},
        LayoutCase{"v5_rle8", with(kV5, [](Bytes& b) { put32(b, 30, 1); }), 8, std::nullopt}),
    [](const auto& test) { return test.param.name; });

}  // namespace
