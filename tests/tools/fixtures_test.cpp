// SPDX-License-Identifier: Zlib
// Files written by real tools (see fixtures/COMMANDS.txt). The expected
// output is worked out here from the fixture's own bytes.
#include "bmp_layouts.h"
#include "zekbmp.h"
#include "zekwav.h"
#include "zemint.h"

using namespace zektest;

namespace {

const std::string kFixtures = ZEK_TOOLS_FIXTURES;

class RealWav : public TempDir, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealWav, ConvertsByteExactly)
{
    const std::string in = kFixtures + "/" + GetParam();
    auto wav = readFile(in);
    ASSERT_TRUE(wav) << in;
    ASSERT_GT(wav->size(), size_t(ZEK_WAV_HEADER));
    const uint32_t length = le32(wav->data() + 40);
    ASSERT_EQ(wav->size(), ZEK_WAV_HEADER + length) << "the tool wrote more than one data chunk";

    Result r = run(zekwav, {"zekwav", in, path("out.pcm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Header of " + in +
                         ":\n - Format: 1\n - Channel: 1ch\n - Sample: 22050Hz\n"
                         " - Transform: 44100bps\n - Block-size: 2byte\n - Bit-rate: 16bit\n"
                         " - PCM: " +
                         std::to_string(length) + "byte\n");

    Bytes expected = {'E',
                      'F',
                      'F',
                      0,
                      static_cast<unsigned char>(length >> 24),
                      static_cast<unsigned char>(length >> 16),
                      static_cast<unsigned char>(length >> 8),
                      static_cast<unsigned char>(length)};
    expected.insert(expected.end(), wav->begin() + ZEK_WAV_HEADER, wav->end());
    EXPECT_EQ(readFile(path("out.pcm")), expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, RealWav, ::testing::Values("sox-tone.wav", "espeak-zek.wav"), [](const auto& test) {
    std::string n = test.param;
    return n.substr(0, n.find('-'));
});

struct RealBmp {
    const char* file;
    int width, height;
    // The colour (blue, green, red) the tool meant at column x, row y from the top.
    uint32_t (*colour)(int x, int y);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RealBmp& c, std::ostream* os) { *os << c.file; }

uint32_t grey(int level) { return uint32_t(level) * 0x010101u; }

class RealBmpTest : public TempDir, public ::testing::WithParamInterface<RealBmp> {};

TEST_P(RealBmpTest, ConvertsByteExactly)
{
    const RealBmp& c = GetParam();
    const std::string in = kFixtures + "/" + c.file;
    auto bmp = readFile(in);
    ASSERT_TRUE(bmp) << in;

    Result r = run(zekbmp, {"zekbmp", in, path("out.chr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    auto out = readFile(path("out.chr"));
    ASSERT_TRUE(out);
    const int w = c.width, h = c.height;
    ASSERT_EQ(out->size(), size_t(1028 + w * h));

    // The layout rule, from the fixture's bytes: head, the palette behind the
    // info header (its entries, then zeros), rows flipped and stripped of
    // their padding. Every tool here writes headers that agree on where the
    // pixels are.
    const uint32_t used = get32(*bmp, 46);
    const size_t palette = 14 + get32(*bmp, 14), entries = used ? used : 256;
    const size_t pixels = get32(*bmp, 10);
    ASSERT_EQ(pixels, palette + 4 * entries) << "the headers contradict each other";
    EXPECT_TRUE(*out == chrOf(*bmp, w, h, palette, pixels)) << hex(*out);

    // And what the picture shows: every pixel's palette colour is the one the
    // tool was asked to draw there.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t entry = 4 + 4 * size_t((*out)[1028 + size_t(y) * size_t(w) + size_t(x)]);
            const uint32_t bgr =
                uint32_t((*out)[entry]) | uint32_t((*out)[entry + 1]) << 8 | uint32_t((*out)[entry + 2]) << 16;
            EXPECT_EQ(bgr, c.colour(x, y)) << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, RealBmpTest,
    ::testing::Values(RealBmp{"magick-18x15.bmp", 18, 15, [](int x, int y) { return grey((x + 18 * y) % 256); }},
                      RealBmp{"pil-7x5.bmp", 7, 5,
                              [](int x, int y) {
                                  const uint32_t i = uint32_t(37 * x + 11 * y) % 256;
                                  return (255 - i) | ((i * 13) % 256) << 8 | ((i * 7) % 256) << 16;
                              }},
                      // pgmramp -diagonal: (x + y) / (w + h - 2) of the way from black to white.
                      RealBmp{"netpbm-6x4.bmp", 6, 4, [](int x, int y) { return grey((x + y) * 255 / 8); }},
                      // Longer info headers and a short palette.
                      RealBmp{"magick-v5-6x4.bmp", 6, 4,
                              [](int x, int y) { return uint32_t(10 * x * y | 60 * y << 8 | 40 * x << 16); }},
                      RealBmp{"magick-v4-8x5.bmp", 8, 5, [](int x, int y) { return grey(30 * x + 7 * y); }},
                      RealBmp{"pil-6c-7x5.bmp", 7, 5,
                              [](int x, int y) {
                                  const uint32_t rgb[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x5A3C1E};
                                  return rgb[(x + 2 * y) % 6];
                              }}),
    [](const auto& test) {
        std::string n = test.param.file;
        n = n.substr(0, n.find('.'));
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

// ppmtobmp leaves the image-size field at 0; checked here so that a fixture
// regenerated by another version cannot quietly drop that case.
TEST(RealBmpFixture, NetpbmWritesImageSizeZero)
{
    auto bmp = readFile(kFixtures + "/netpbm-6x4.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(le32(bmp->data() + 34), 0u);
}

}  // namespace
