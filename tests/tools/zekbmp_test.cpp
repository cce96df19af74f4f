// SPDX-License-Identifier: Zlib
#include "bmp_layouts.h"
#include "zekbmp.h"

using namespace zektest;

namespace {

// Rounds a row of w one-byte pixels up to a multiple of four: 5 gives 8 / 4 * 4 = 8, and 8 gives
// 11 / 4 * 4 = 8.
int strideOf(int w) { return (w + 3) / 4 * 4; }

// A complete 8-bit BMP with an exact image-size field, and its conversion.
Bytes bmp(int w, int h) { return layoutBmp(w, h, 40, 256, 256); }
// Must be called with the same size as bmp(), since the tests compare the converted bytes exactly.
Bytes chr(int w, int h) { return layoutChr(w, h, 256); }

// One input file and everything the run must produce. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits and underscores.
struct BmpCase {
    const char* name;
    Bytes input;
    int status;
    std::string err;
    std::optional<Bytes> output;  // nullopt: no output file
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

// TempDir gives each case its own directory, so an output file left by one case cannot satisfy or
// fail another.
class ZekbmpTable : public TempDir, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(ZekbmpTable, StatusMessageAndFile)
{
    const BmpCase& c = GetParam();
    writeFile(path("in.bmp"), c.input);
    Result r = run(zekbmp, {"zekbmp", path("in.bmp"), path("out.chr")});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // For a rejected input this demands that out.chr does not exist, so zekbmp has to find the
    // error before it creates the output.
    expectFile(path("out.chr"), c.output);
}

// Shared by statuses 3, 4 and 5; only the status shows whether the file header, the tag or the
// info header was at fault.
const char* const kHeader = "ERROR: Invalid file header.\n";
const char* const kSize = "ERROR: Size too large. (MAX:256x256)\n";
const char* const kGraphic = "ERROR: Could not read graphic data.\n";

// Image-size fields around the least that holds the rows, for a 5 x 3 image
// (stride 8: the rows need 2 * 8 + 5 = 21 bytes, the full padded area is 24).
Bytes sized5x3(uint32_t sizeField, size_t pixelBytes)
{
    // Offset 34 holds the image-size field. It is patched apart from the real length so that the
    // two can disagree.
    Bytes b = with(bmp(5, 3), [=](Bytes& f) { put32(f, 34, sizeField); });
    // Pixels start at 14 + 40 + 1024 = 1078. The base image has 24 pixel bytes, so 21 cuts off
    // just the last row's padding, while 40 appends 16 filler bytes that must not reach the
    // output.
    b.resize(1078 + pixelBytes, 0x77);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZekbmpTable,
    ::testing::Values(
        // Conversions: head, palette, rows top-down without padding.
        BmpCase{"1x1", bmp(1, 1), 0, "", chr(1, 1)}, BmpCase{"5x3_padded_rows", bmp(5, 3), 0, "", chr(5, 3)},
        BmpCase{"4x3_unpadded_rows", bmp(4, 3), 0, "", chr(4, 3)}, BmpCase{"7x2", bmp(7, 2), 0, "", chr(7, 2)},
        BmpCase{"256x256", bmp(256, 256), 0, "", chr(256, 256)}, BmpCase{"255x1", bmp(255, 1), 0, "", chr(255, 1)},
        BmpCase{"1x256", bmp(1, 256), 0, "", chr(1, 256)},
        BmpCase{"unconsulted_fields",
                with(bmp(5, 3),
                     [](Bytes& b) {
                         put32(b, 2, 1);            // file size
                         put32(b, 6, 0xFFFFFFFF);   // reserved words
                         // With the two values around it, this makes the headers disagree: 14 +
                         // 124 + 4 * 2 is 146, not 54. The fixed layout then applies, with pixels
                         // at 1078, and the result equals that of the unchanged file.
                         put32(b, 10, 54);          // pixel-data offset
                         put32(b, 14, 124);         // info header size
                         // Written as 16 bits because the bit depth follows at offset 28; a 32-bit
                         // write would overwrite it and the case would fail with status 7.
                         put16(b, 26, 9);           // planes
                         put32(b, 38, 0xFFFFFFFF);  // resolution
                         put32(b, 42, 1);
                         put32(b, 46, 2);  // colours used
                         put32(b, 50, 3);  // colours important
                     }),
                0, "", chr(5, 3)},

        // The image-size field.
        BmpCase{"size_field_exact_without_last_padding", sized5x3(21, 21), 0, "", chr(5, 3)},
        BmpCase{"size_field_larger_and_present", sized5x3(40, 40), 0, "", chr(5, 3)},
        BmpCase{"size_field_larger_than_file", sized5x3(40, 39), 11, kGraphic, std::nullopt},
        BmpCase{"size_field_0_takes_padded_area", sized5x3(0, 24), 0, "", chr(5, 3)},
        BmpCase{"size_field_20_takes_padded_area", sized5x3(20, 24), 0, "", chr(5, 3)},
        BmpCase{"size_field_0_without_last_padding", sized5x3(0, 23), 11, kGraphic, std::nullopt},
        BmpCase{"size_field_1_file_short", sized5x3(1, 1), 11, kGraphic, std::nullopt},
        BmpCase{"trailing_bytes_ignored", sized5x3(24, 1000), 0, "", chr(5, 3)},

        // Header reads and the tag.
        BmpCase{"empty_file", Bytes{}, 3, kHeader, std::nullopt},
        BmpCase{"13_bytes", cut(bmp(1, 1), 13), 3, kHeader, std::nullopt},
        BmpCase{"bm_lower_case", with(bmp(1, 1), [](Bytes& b) { putTag(b, 0, "bm", 2); }), 4, kHeader, std::nullopt},
        BmpCase{"tag_checked_before_info_header_read",
                with(cut(bmp(1, 1), 14), [](Bytes& b) { putTag(b, 0, "BA", 2); }), 4, kHeader, std::nullopt},
        BmpCase{"14_bytes", cut(bmp(1, 1), 14), 5, kHeader, std::nullopt},
        BmpCase{"53_bytes", cut(bmp(1, 1), 53), 5, kHeader, std::nullopt},

        // Dimensions, bit depth, compression, in this order.
        BmpCase{"width_0", with(bmp(1, 1), [](Bytes& b) { put32(b, 18, 0); }), 6, kSize, std::nullopt},
        BmpCase{"width_257", with(bmp(1, 1), [](Bytes& b) { put32(b, 18, 257); }), 6, kSize, std::nullopt},
        BmpCase{"width_negative", with(bmp(1, 1), [](Bytes& b) { put32(b, 18, uint32_t(-1)); }), 6, kSize,
                std::nullopt},
        BmpCase{"height_0", with(bmp(1, 1), [](Bytes& b) { put32(b, 22, 0); }), 6, kSize, std::nullopt},
        BmpCase{"height_257", with(bmp(1, 1), [](Bytes& b) { put32(b, 22, 257); }), 6, kSize, std::nullopt},
        BmpCase{"top_down", with(bmp(1, 1), [](Bytes& b) { put32(b, 22, uint32_t(-1)); }), 6, kSize, std::nullopt},
        BmpCase{"height_most_negative", with(bmp(1, 1), [](Bytes& b) { put32(b, 22, 0x80000000); }), 6, kSize,
                std::nullopt},
        BmpCase{"size_before_depth",
                with(bmp(1, 1),
                     [](Bytes& b) {
                         // Both fields are bad, and status 6 rather than 7 proves that the
                         // dimensions are checked first.
                         put32(b, 18, 300);
                         put16(b, 28, 24);
                     }),
                6, kSize, std::nullopt},
        BmpCase{"24_bit", with(bmp(4, 4), [](Bytes& b) { put16(b, 28, 24); }), 7,
                "ERROR: This program supports only 8bit color.\n", std::nullopt},
        BmpCase{"depth_before_compression",
                with(bmp(4, 4),
                     [](Bytes& b) {
                         // Again two faults at once: status 7 rather than 8 shows that the depth
                         // is checked before the compression.
                         put16(b, 28, 4);
                         put32(b, 30, 2);
                     }),
                7, "ERROR: This program supports only 8bit color.\n", std::nullopt},
        BmpCase{"rle8", with(bmp(4, 4), [](Bytes& b) { put32(b, 30, 1); }), 8,
                "ERROR: This program supports only none-compress type.\n", std::nullopt},
        BmpCase{"bitfields", with(bmp(4, 4), [](Bytes& b) { put32(b, 30, 3); }), 8,
                "ERROR: This program supports only none-compress type.\n", std::nullopt},

        // Data that ends early.
        BmpCase{"no_palette", cut(bmp(1, 1), 54), 10, "ERROR: Could not read pallete data.\n", std::nullopt},
        BmpCase{"palette_short_by_one", cut(bmp(1, 1), 1077), 10, "ERROR: Could not read pallete data.\n",
                std::nullopt},
        BmpCase{"no_pixels", cut(bmp(5, 3), 1078), 11, kGraphic, std::nullopt},
        BmpCase{"pixels_short_by_one", cut(bmp(5, 3), 1078 + 23), 11, kGraphic, std::nullopt}),
    [](const ::testing::TestParamInfo<BmpCase>& test) { return std::string(test.param.name); });

class Zekbmp : public TempDir {};

// The image-size field is a byte count the file itself may state wrongly; the
// rows written must still come from inside the pixel buffer. Run under a
// sanitizer or valgrind, a read past it shows here.
TEST_F(Zekbmp, EverySizeFieldBelowTheRowsStaysInsideTheBuffer)
{
    // These widths need 3, 1, 3 and 0 padding bytes per row, so both padded and unpadded rows are
    // covered.
    for (int w : {1, 3, 5, 8}) {
        for (int h : {1, 2, 3}) {
            const int stride = strideOf(w);
            // The least field value that holds the rows, leaving out the last row's padding: 5 x 3
            // gives 2 * 8 + 5 = 21.
            const uint32_t need = uint32_t((h - 1) * stride + w);
            // The bound is inclusive on purpose: smaller values make zekbmp take the padded area
            // instead, while need itself is the first value large enough to be used as it stands.
            for (uint32_t field = 0; field <= need; ++field) {
                // One test runs many combinations and stops at the first failed assertion, so the
                // trace is what names the size and field involved.
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " field " + std::to_string(field));
                // Only the field changes. The file still carries its full padded pixel data, so
                // each conversion has to succeed.
                writeFile(path("in.bmp"), with(bmp(w, h), [=](Bytes& b) { put32(b, 34, field); }));
                Result r = run(zekbmp, {"zekbmp", path("in.bmp"), path("out.chr")});
                // Checked before the file is read, because out.chr from the previous round is
                // still there and could match after a failed run: the expected bytes depend on the
                // size, not on the field.
                ASSERT_EQ(r.status, 0) << r.err;
                // A missing file reads as nullopt, which compares unequal to the expected bytes,
                // so it fails here without a separate check.
                ASSERT_EQ(readFile(path("out.chr")), chr(w, h));
            }
        }
    }
}

}  // namespace
