// SPDX-License-Identifier: Zlib
// The engine's kernels, compiled here with the engine's own flags: which set
// the target builds, and that it computes the bits of the plain twin at the
// extremes of every operand, which random host states seldom reach.
#include "kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Mostly the edges of the range, else anything in it.
int32_t edgy(std::mt19937& r, int32_t lo, int32_t hi)
{
    const int32_t edges[] = {lo, lo + 1, -1, 0, 1, hi - 1, hi};
    const uint32_t pick = uint32_t(r() % 12);
    const int32_t v = pick < 7 ? edges[pick] : lo + static_cast<int32_t>(r() % (uint32_t(hi - lo) + 1));
    return v < lo ? lo : v > hi ? hi : v;
}

void put(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
}

TEST(Kernels, EveryArmAndX86BuildsItsVectorSet)
{
    std::printf("engine kernels: %s\n", ZEK_KERNELS);
#if defined(ZEK_PLAIN)
    EXPECT_STREQ(ZEK_KERNELS, "plain");
#elif defined(__arm__) || defined(__aarch64__)
    EXPECT_STREQ(ZEK_KERNELS, "neon");
#elif defined(__x86_64__)
    EXPECT_STREQ(ZEK_KERNELS, "sse2");
#endif
}

// Every length up to a few vectors, at every alignment of the buffer.
TEST(Kernels, MixSaturatesLikeThePlainLoop)
{
    std::mt19937 r{12345};
    for (size_t n = 0; n <= 72; ++n) {
        for (size_t dOff = 0; dOff < 16; ++dOff) {
            const size_t sOff = (dOff * 7 + n) % 16;
            std::vector<uint8_t> dst(2 * n + 32), src(2 * n + 32);
            for (size_t i = 0; i < n; ++i) {
                put(&dst[dOff + 2 * i], edgy(r, -32768, 32767));
                put(&src[sOff + 2 * i], edgy(r, -32768, 32767));
            }
            std::vector<uint8_t> want = dst;
            plain::mix(want.data() + dOff, src.data() + sOff, n);
            kern::mix(dst.data() + dOff, src.data() + sOff, n);
            ASSERT_EQ(dst, want) << n << " samples, dst + " << dOff << ", src + " << sOff;
        }
    }
}

// Adds one group of eight to a copy of out with both sets' gains.
template <bool Frac, class Gains>
::testing::AssertionResult sameGroup(const uint8_t* src, const uint8_t* out, const plain::Gains& pg, const Gains& g)
{
    uint8_t want[16], got[16];
    std::copy(out, out + 16, want);
    std::copy(out, out + 16, got);
    plain::tone8<Frac>(want, src, pg);
    kern::tone8<Frac>(got, src, g);
    for (int j = 0; j < 8; ++j)
        if (load16(got + 2 * j) != load16(want + 2 * j))
            return ::testing::AssertionFailure()
                   << "sample " << j << ": " << load16(got + 2 * j) << ", plain " << load16(want + 2 * j);
    return ::testing::AssertionSuccess();
}

// A group of eight under each way of building its gains, with the gain
// factors, levels, waveform entries and buffer samples at their extremes;
// both at odd addresses.
TEST(Kernels, ToneGroupsAddWhatThePlainGroupsAdd)
{
    std::mt19937 r{777};
    uint8_t src[33], out[17];
    for (int round = 0; round < 20000; ++round) {
        const int32_t base = edgy(r, 0, 32767);
        for (int j = 0; j < 16; ++j) put(src + 1 + 2 * j, edgy(r, -32768, 32767));
        for (int j = 0; j < 8; ++j) put(out + 1 + 2 * j, edgy(r, -32768, 32767));
        int32_t pw[8];
        for (int32_t& p : pw) p = edgy(r, 0, 100);
        const auto percent = static_cast<uint32_t>(edgy(r, 0, 99));
        const uint32_t first = 1 + r() % 8;
        const bool attack = r() & 1;
        const int32_t q = base * pw[0] / 100, rem = base * pw[0] % 100;
        const uint8_t* s = src + 1;
        const uint8_t* o = out + 1;

        ASSERT_TRUE(sameGroup<true>(s, o, plain::uniform(q, rem), kern::uniform(q, rem))) << "uniform, base " << base;
        ASSERT_TRUE(sameGroup<false>(s, o, plain::uniform(q, 0), kern::uniform(q, 0))) << "whole, base " << base;
        ASSERT_TRUE(sameGroup<true>(s, o, plain::perSample(pw, base), kern::perSample(pw, base)))
            << "per sample, base " << base;
        ASSERT_TRUE(sameGroup<true>(s, o, plain::oneStep(percent, first, attack, base),
                                    kern::oneStep(percent, first, attack, base)))
            << "one step, base " << base << ", percent " << percent << ", first " << first;
    }
}

}  // namespace
