// SPDX-License-Identifier: Zlib
// The same bytes everywhere: every preset and a table of recipes that use
// every part of the synthesis, rendered and compared with the lengths and
// checksums they had on x86-64. The arm and arm64 stages run this test under
// qemu, so a recipe that sounds different on another machine fails there.
// The synthesis with 32-bit and with 64-bit inner loops must agree too.
#include "plan.h"
#include "sfx_test.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// FNV-1a over the samples as little-endian bytes.
uint64_t checksum(const std::vector<int16_t>& s)
{
    // A recipe without samples would return this start value unchanged.
    uint64_t h = 0xcbf29ce484222325u;
    for (int16_t v : s) {
        // Low byte first by shifting, not by reading memory, so the sum does not depend on the
        // byte order of the machine. The sample -2 is 0xfffe and feeds 0xfe, then 0xff.
        for (int shift : {0, 8}) {
            h ^= (uint16_t(v) >> shift) & 0xff;
            // The product wraps modulo 2^64, which unsigned arithmetic guarantees and the hash
            // relies on.
            h *= 0x100000001b3u;
        }
    }
    return h;
}

// One row of the table. The length stands beside the checksum so that an effect that became longer
// or shorter shows as that, and not just as another sum.
struct Golden {
    const char* what;  // a preset and seed ("coin 3"), or a recipe
    uint32_t samples;
    uint64_t checksum;
};

// Turns the text of a row into a recipe: first as a preset with its seed, then as recipe text. A
// text that is neither fails the test but still returns, since the fatal assertions of GoogleTest
// need a function that returns void.
ZekSfxRecipe recipeOf(const std::string& what)
{
    ZekSfxRecipe r;
    char name[16];
    unsigned seed;
    // Only a word followed directly by a number scans as 2: "coin 3" does, while "frequency = 880"
    // stops at the '=' with 1 and goes to the parser. The width 15 leaves room for the terminator
    // in name.
    if (std::sscanf(what.c_str(), "%15s %u", name, &seed) == 2 && zek_sfx_preset(name, seed, &r)) return r;
    ZekSfxError e;
    // The message is streamed only when the expectation fails, so e is not read after a parse
    // without errors.
    EXPECT_EQ(zek_sfx_parse(what.data(), what.size(), &r, &e, 1), 0) << what << ": " << e.message;
    return r;
}

// Lengths are in samples, 22050 to the second: a decay of 0.5 ms alone is 11.025 samples and gives
// 11. Rows have the form that the first test prints, so a printed row can replace one here.
const Golden kGolden[] = {
    {"frequency = 880", 5513, 0x71ed9b300feedddeu},
    {"wave = triangle\nfrequency = 330\nslide = 24 st/s\nslide_accel = -30 st/s2\nsustain = 400 ms", 12128,
     0xf7b0961e6f5c3ef7u},
    {"wave = saw\nfrequency = 1200\nvibrato_depth = 2\nvibrato_rate = 9\narpeggio = -5\narpeggio_time = 120 "
     "ms\nsustain = 300 ms",
     9923, 0x2e18cf5559100205u},
    {"wave = sine\nfrequency = 10.5\nattack = 300 ms\ndecay = 1 s\nvolume = -60", 30870, 0x40c610846aeef996u},
    {"wave = noise\nfrequency = 11025\nseed = 123456789\nrepeat = 40 ms\nslide = -200 st/s", 5513, 0x16df24033d32978cu},
    {"wave = square\nduty = 5\nduty_sweep = 300 %/s\nrepeat = 70 ms\nsustain = 500 ms", 14333, 0x094fa7f5e1f85c37u},
    {"wave = saw\nfrequency = 80\nlowpass = 400\nlowpass_sweep = 3 oct/s\nresonance = 100\nsustain = 1 s", 25358,
     0x3684b4a397093f5au},
    {"wave = noise\nfrequency = 3000\nhighpass = 2000\nhighpass_sweep = -4 oct/s\nphaser_offset = 20 ms\nphaser_sweep "
     "= -30 ms/s\npunch = 80",
     5513, 0x8a9dcae1850b3509u},
    {"wave = square\nfrequency = 11025\nslide = 1000 st/s\nsustain = 200 ms\nvolume = 0", 7718, 0x4e57566f44a51e45u},
    {"wave = triangle\nfrequency = 5000\nslide = -1000 st/s\nslide_accel = 10000 st/s2\nmin_frequency = 20\nsustain = "
     "3 s",
     69458, 0x7eecf7e3b699905du},
    {"wave = sine\nlowpass = 10000\nhighpass = 1\nresonance = 50\nphaser_offset = 45 ms\nphaser_sweep = 100 ms/s", 5513,
     0x3a3512c0955a8eaeu},
    {"wave = noise\nfrequency = 50\nattack = 10 s\nsustain = 10 s\ndecay = 10 s\nlowpass = 200\nlowpass_sweep = -0.5 "
     "oct/s",
     661500, 0x3b491279cbc16112u},
    {"wave = square\nfrequency = 200\nduty = 99\nlowpass = 1500\nresonance = 80\nhighpass = 150\nphaser_offset = 2 "
     "ms\nrepeat = 1 ms",
     5513, 0x7dd79813ad89104cu},
    {"attack = 0\nsustain = 0\ndecay = 0.5 ms", 11, 0xf84841652498787du},
    {"wave = saw\nfrequency = 100\nslide = -200 st/s\nsustain = 500 ms", 14333, 0xebcab7b3cdefd882u},
    {"coin 0", 8600, 0xa8249dc24ec5ceffu},
    {"coin 1", 6527, 0xd1a73a9b12b89b16u},
    {"coin 2", 9173, 0x14d016b8cc222cebu},
    {"coin 3", 6549, 0x98f493277f8b602fu},
    {"laser 0", 5641, 0xf93f17d75dbb1927u},
    {"laser 1", 3020, 0xd1d66c8b0192e75cu},
    {"laser 2", 5513, 0xecbc2a50452cfc72u},
    {"laser 3", 8158, 0x1331fe78a671c88fu},
    {"explosion 0", 13341, 0x49e79b3dd7a59bf2u},
    {"explosion 1", 13164, 0x860a777166cfb9a9u},
    {"explosion 2", 21300, 0xfe56316c430b8761u},
    {"explosion 3", 16538, 0x0f2e4c30b565ebcdu},
    {"powerup 0", 12922, 0xdc3b2107825cb021u},
    {"powerup 1", 8224, 0x7bf09cd80fde43afu},
    {"powerup 2", 12635, 0x70691b373033ad92u},
    {"powerup 3", 10253, 0xaada07dce33840e3u},
    {"hurt 0", 5997, 0xda35288f773976eeu},
    {"hurt 1", 3308, 0x551bd25affd00082u},
    {"hurt 2", 6130, 0x52ee6b5ad82eea8eu},
    {"hurt 3", 5976, 0x350d8a7da1ee7a05u},
    {"jump 0", 5182, 0x203076377bf7808fu},
    {"jump 1", 3704, 0xe7ef09a36b4a7d4au},
    {"jump 2", 4234, 0xfdee99510a19a633u},
    {"jump 3", 5843, 0x4dd3ee11ead35728u},
    {"blip 0", 1565, 0xbf463f3150d5cc4fu},
    {"blip 1", 1874, 0x6f71de7605fdd729u},
    {"blip 2", 2029, 0x170739991c09d085u},
    {"blip 3", 2514, 0x87e4662c0bcce161u},
    {"random 0", 27540, 0x8afb868e33388d48u},
    {"random 1", 7056, 0xadc6a07e3a56e4bdu},
    {"random 2", 24475, 0x5debeb75775135f2u},
    {"random 3", 25777, 0x92b2859813a56108u},
};

// Calls the renderer below the public function, with Wide as the integer type of its inner loops.
// Both buffers get the length the recipe can reach at most; the result is then cut to the count
// that was really rendered.
template <typename Wide> std::vector<int16_t> renderWith(const ZekSfxRecipe& r)
{
    std::vector<int16_t> out(zek_sfx_length(&r));
    std::vector<int32_t> work(out.size());
    out.resize(zek::sfx::renderAs<Wide>(r, out.data(), work.data()));
    return out;
}

// The expectations do not stop the loop, so one run reports each row that differs and still builds
// the whole table.
TEST(Golden, SamplesAreTheSameOnEveryMachine)
{
    std::string table;
    for (const Golden& g : kGolden) {
        const ZekSfxRecipe r = recipeOf(g.what);
        std::vector<int16_t> out(zek_sfx_length(&r));
        std::vector<int32_t> work(out.size());
        out.resize(zek_sfx_render(&r, out.data(), work.data()));
        const uint64_t sum = checksum(out);
        char line[64];
        // PRIx64 because the printf length of uint64_t differs between platforms. The longest
        // line, 10 digits and the sum, takes 31 characters and fits.
        std::snprintf(line, sizeof line, "%u, 0x%016" PRIx64 "u", unsigned(out.size()), sum);
        std::string what = g.what;
        // Puts a backslash and an n for each line break, as the source spells it. Searching from
        // the start again ends, because the replacement holds no line break.
        for (size_t at; (at = what.find('\n')) != std::string::npos;) what.replace(at, 1, "\\n");
        table += "    {\"" + what + "\", " + line + "},\n";
        EXPECT_EQ(out.size(), g.samples) << g.what;
        EXPECT_EQ(sum, g.checksum) << g.what;
    }
    if (HasFailure()) std::printf("The table as this machine renders it:\n%s", table.c_str());
}

TEST(Golden, ThirtyTwoAndSixtyFourBitLoopsAgree)
{
    for (const Golden& g : kGolden) {
        const ZekSfxRecipe r = recipeOf(g.what);
        // Compared as a plain truth value, so a failure names the recipe instead of printing two
        // vectors of samples. The stored checksums play no part here.
        EXPECT_TRUE(renderWith<int32_t>(r) == renderWith<int64_t>(r)) << g.what;
    }
}

}  // namespace
