// SPDX-License-Identifier: Zlib
// The same bytes everywhere: every preset and a table of recipes that use
// every part of the synthesis, rendered and compared with the lengths and
// checksums they had on x86-64. The arm and arm64 stages run this test under
// qemu, so a recipe that sounds different on another machine fails there.
// The synthesis with 32-bit and with 64-bit inner loops must agree too.
#include "sfx_plan.h"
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
    // The 64-bit FNV offset basis, which is also what an empty sound returns. The multiplications
    // wrap modulo 2^64, as unsigned arithmetic does, so the result does not depend on the
    // compiler.
    uint64_t h = 0xcbf29ce484222325u;
    for (int16_t v : s) {
        for (int shift : {0, 8}) {
            // The bytes are taken by shifting, low one first, so the host's byte order has no say.
            // The cast to uint16_t comes before the shift so that a negative sample is not
            // sign-extended: -2 is 0xfffe and feeds 0xfe, then 0xff.
            h ^= (uint16_t(v) >> shift) & 0xff;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

// One row of the table. The length is kept beside the checksum so that a failure tells a sound of
// another duration from one whose samples changed.
struct Golden {
    const char* what;  // a preset and seed ("coin 3"), or a recipe
    uint32_t samples;
    uint64_t checksum;
};

// Turns a row's name into a recipe, as a preset first and as recipe text otherwise. "coin 3"
// matches both fields of the scan; "frequency = 880" stops at the '=', which is no number, and
// goes to the parser. A text that does not parse fails the calling test, which still goes on with
// the next row.
ZekSfxRecipe recipeOf(const std::string& what)
{
    ZekSfxRecipe r;
    // The 15 in the scan's format leaves room for the terminating zero; change both together.
    char name[16];
    unsigned seed;
    if (std::sscanf(what.c_str(), "%15s %u", name, &seed) == 2 && zek_sfx_preset(name, seed, &r)) return r;
    ZekSfxError e;
    EXPECT_EQ(zek_sfx_parse(what.data(), what.size(), &r, &e, 1), 0) << what << ": " << e.message;
    return r;
}

// Lengths follow from the times at 22050 samples a second: a sustain of 400 ms is 8820 samples and
// the default decay of 150 ms is 3308, together 12128. After a deliberate change of the sound,
// take the rows that the test below prints when it fails.
const Golden kGolden[] = {
    {"frequency = 880", 5513, 0x041daf88b0f44e7eu},
    {"wave = triangle\nfrequency = 330\nslide = 24 st/s\nslide_accel = -30 st/s2\nsustain = 400 ms", 12128,
     0xdfd9366ee5ec8476u},
    {"wave = saw\nfrequency = 1200\nvibrato_depth = 2\nvibrato_rate = 9\narpeggio = -5\narpeggio_time = 120 "
     "ms\nsustain = 300 ms",
     9923, 0xa4ef09ce75d71a57u},
    {"wave = sine\nfrequency = 10.5\nattack = 300 ms\ndecay = 1 s\nvolume = -60", 30870, 0x40c610846aeef996u},
    {"wave = noise\nfrequency = 11025\nseed = 123456789\nrepeat = 40 ms\nslide = -200 st/s", 5513, 0x16df24033d32978cu},
    {"wave = square\nduty = 5\nduty_sweep = 300 %/s\nrepeat = 70 ms\nsustain = 500 ms", 14333, 0xe5808ded485334b6u},
    {"wave = saw\nfrequency = 80\nlowpass = 400\nlowpass_sweep = 3 oct/s\nresonance = 100\nsustain = 1 s", 25358,
     0xe62f1808be85b136u},
    {"wave = noise\nfrequency = 3000\nhighpass = 2000\nhighpass_sweep = -4 oct/s\nphaser_offset = 20 ms\nphaser_sweep "
     "= -30 ms/s\npunch = 80",
     5513, 0x8a9dcae1850b3509u},
    {"wave = square\nfrequency = 11025\nslide = 1000 st/s\nsustain = 200 ms\nvolume = 0", 7718, 0xf97bcc14f4286995u},
    {"wave = triangle\nfrequency = 5000\nslide = -1000 st/s\nslide_accel = 10000 st/s2\nmin_frequency = 20\nsustain = "
     "3 s",
     69458, 0x74e4820b200d181cu},
    {"wave = sine\nlowpass = 10000\nhighpass = 1\nresonance = 50\nphaser_offset = 45 ms\nphaser_sweep = 100 ms/s", 5513,
     0x3a3512c0955a8eaeu},
    {"wave = noise\nfrequency = 50\nattack = 10 s\nsustain = 10 s\ndecay = 10 s\nlowpass = 200\nlowpass_sweep = -0.5 "
     "oct/s",
     661500, 0x3b491279cbc16112u},
    {"wave = square\nfrequency = 200\nduty = 99\nlowpass = 1500\nresonance = 80\nhighpass = 150\nphaser_offset = 2 "
     "ms\nrepeat = 1 ms",
     5513, 0xe6055ade6821d49bu},
    {"attack = 0\nsustain = 0\ndecay = 0.5 ms", 11, 0xf84841652498787du},
    {"wave = saw\nfrequency = 100\nslide = -200 st/s\nsustain = 500 ms", 14333, 0xee3ed9209fad7725u},
    {"loop = on\nwave = saw\nfrequency = 110\nlowpass = 800\nresonance = 60\nphaser_offset = 4 ms\nattack = 0\ndecay = "
     "0",
     2205, 0x6553f4aa67c17d03u},
    {"wave = square\nduty = 20\nfrequency = 3000\nslide = -2500 st/s\npunch = 200\nsustain_level = 30\nsustain = 300 "
     "ms",
     9923, 0x0e7d3ff82827a3ecu},
    {"wave = noise\nfrequency = 700\nlowpass = 500\nsustain = 20 ms\ndecay = 80 ms\nvolume = -18\nvolume_of = rms",
     2205, 0x7701e66ba15fc1e9u},
    {"wave = triangle\nfrequency = 900\nslide_hz = -2500 Hz/s\nslide_hz_accel = 3000 Hz/s2\nsustain = 600 ms", 16538,
     0x0f550f9c6ebf9828u},
    {"coin 0", 8600, 0x91e56ab5f4d3495cu},
    {"coin 1", 6527, 0x0d183dcde3e9e38eu},
    {"coin 2", 9173, 0xf376a25819369c97u},
    {"coin 3", 6549, 0x98f493277f8b602fu},
    {"laser 0", 5641, 0xf93f17d75dbb1927u},
    {"laser 1", 3020, 0x23be9bbf212913f1u},
    {"laser 2", 5513, 0x29c1ddebc89e8501u},
    {"laser 3", 8158, 0xda9223295cc8e054u},
    {"explosion 0", 13341, 0x49e79b3dd7a59bf2u},
    {"explosion 1", 13164, 0x860a777166cfb9a9u},
    {"explosion 2", 21300, 0xfe56316c430b8761u},
    {"explosion 3", 16538, 0x0f2e4c30b565ebcdu},
    {"powerup 0", 12922, 0x0cada8d47a6826abu},
    {"powerup 1", 8224, 0xeaa55f51d2f7a347u},
    {"powerup 2", 12635, 0x6f0eaeff40aac967u},
    {"powerup 3", 10253, 0xd792c5669f349561u},
    {"hurt 0", 5997, 0x2c239593e69977a1u},
    {"hurt 1", 3308, 0x2d34d385672ec7dcu},
    {"hurt 2", 6130, 0xbeb4eabcb6d0043au},
    {"hurt 3", 5976, 0x855e954693e36dd1u},
    {"jump 0", 5182, 0x612371aaf63799ceu},
    {"jump 1", 3704, 0x715c02673fc0313du},
    {"jump 2", 4234, 0x60b72c7ab64b6c4au},
    {"jump 3", 5843, 0x64a469cc2aba3a71u},
    {"blip 0", 1565, 0x542e4a794355a4ccu},
    {"blip 1", 1874, 0x6f71de7605fdd729u},
    {"blip 2", 2029, 0x15f1f9b1df1bf841u},
    {"blip 3", 2514, 0x09b0c45e0a1e68c8u},
    {"random 0", 27540, 0x0fd6f9e045925a59u},
    {"random 1", 7056, 0xadc6a07e3a56e4bdu},
    {"random 2", 24475, 0xe6ef155944e99ce1u},
    {"random 3", 25777, 0xba3298f9efcd2d5fu},
};

// Renders with the inner loops' integer type chosen by the caller, past the public zek_sfx_render.
// Both buffers are sized by zek_sfx_length, and the sound then takes the length that the renderer
// returns.
template <typename Wide> std::vector<int16_t> renderWith(const ZekSfxRecipe& r)
{
    std::vector<int16_t> out(zek_sfx_length(&r));
    std::vector<int32_t> work(out.size());
    out.resize(zek::sfx::renderAs<Wide>(r, out.data(), work.data()));
    return out;
}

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
        // The longest line is 31 characters: ten digits, ", 0x", sixteen hex digits and the "u".
        std::snprintf(line, sizeof line, "%u, 0x%016" PRIx64 "u", unsigned(out.size()), sum);
        std::string what = g.what;
        // Writes a line break as a backslash and an n, so that a printed row is a valid C++
        // literal. The replacement holds no line break, so the search ends.
        for (size_t at; (at = what.find('\n')) != std::string::npos;) what.replace(at, 1, "\\n");
        table += "    {\"" + what + "\", " + line + "},\n";
        // EXPECT rather than ASSERT, so that the loop reaches the last row and the printed table
        // is complete.
        EXPECT_EQ(out.size(), g.samples) << g.what;
        EXPECT_EQ(sum, g.checksum) << g.what;
    }
    if (HasFailure()) std::printf("The table as this machine renders it:\n%s", table.c_str());
}

TEST(Golden, ThirtyTwoAndSixtyFourBitLoopsAgree)
{
    for (const Golden& g : kGolden) {
        const ZekSfxRecipe r = recipeOf(g.what);
        // Compares lengths and samples at once. A failure names the recipe instead of printing two
        // long vectors.
        EXPECT_TRUE(renderWith<int32_t>(r) == renderWith<int64_t>(r)) << g.what;
    }
}

}  // namespace
