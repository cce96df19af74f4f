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

// Every size up to a few of the widest stores, at every alignment: zeros
// exactly there.
TEST(Kernels, ClearZeroesExactlyTheBuffer)
{
    for (size_t size = 0; size <= 200; ++size) {
        for (size_t off = 0; off < 16; ++off) {
            std::vector<uint8_t> mem(size + 32, 0xA5);
            kern::clear(mem.data() + off, size);
            for (size_t i = 0; i < mem.size(); ++i)
                ASSERT_EQ(mem[i], i >= off && i < off + size ? 0 : 0xA5) << size << " bytes at " << off;
        }
    }
}

// k sources at once, each clamped addition in source order: loud sources, so
// that the running sum clips and comes back (where adding in another order
// would differ); every block size, lengths up to a few vectors, every
// alignment of the buffer, sources at even and odd addresses.
TEST(Kernels, MixBlockAddsItsSourcesInOrder)
{
    std::mt19937 r{2024};
    for (size_t k = 1; k <= kMixBlock; ++k) {
        for (size_t n = 0; n <= 72; ++n) {
            for (size_t dOff = 0; dOff < 16; ++dOff) {
                std::vector<uint8_t> dst(2 * n + 16);
                std::vector<std::vector<uint8_t>> srcs(k, std::vector<uint8_t>(2 * n + 16));
                const uint8_t* src[kMixBlock];
                for (size_t i = 0; i < n; ++i) put(&dst[dOff + 2 * i], edgy(r, -32768, 32767));
                const bool oddOne = n % 3 == 0;  // else every source shares the buffer's parity
                for (size_t j = 0; j < k; ++j) {
                    const size_t sOff = (oddOne && j == k - 1 ? dOff + 1 : dOff + 2 * j) % 16;
                    for (size_t i = 0; i < n; ++i) put(&srcs[j][sOff + 2 * i], edgy(r, -32768, 32767));
                    src[j] = srcs[j].data() + sOff;
                }
                std::vector<uint8_t> want = dst;
                plain::mixBlock(want.data() + dOff, src, k, n);
                kern::mixBlock(dst.data() + dOff, src, k, n);
                ASSERT_EQ(dst, want) << k << " sources, " << n << " samples, dst + " << dOff;
            }
        }
    }
}

// Adds one group of eight to a copy of out with both sets' gains.
template <bool Frac, bool Narrow = false, class Gains>
::testing::AssertionResult sameGroup(const uint8_t* src, const uint8_t* out, const plain::Gains& pg, const Gains& g)
{
    uint8_t want[16], got[16];
    std::copy(out, out + 16, want);
    std::copy(out, out + 16, got);
    plain::tone8<Frac, Narrow>(want, src, pg);
    kern::tone8<Frac, Narrow>(got, src, g);
    for (int j = 0; j < 8; ++j)
        if (load16(got + 2 * j) != load16(want + 2 * j))
            return ::testing::AssertionFailure()
                   << "sample " << j << ": " << load16(got + 2 * j) << ", plain " << load16(want + 2 * j);
    return ::testing::AssertionSuccess();
}

// A group of eight under each way of building its gains, with the gain
// factors, levels, waveform entries and buffer samples at their extremes;
// both at odd addresses. Narrow groups get entries up to the largest that
// keeps base x |s| below 32768, as the engine picks them.
TEST(Kernels, ToneGroupsAddWhatThePlainGroupsAdd)
{
    std::mt19937 r{777};
    uint8_t src[33], out[17];
    for (int round = 0; round < 40000; ++round) {
        const bool narrow = round % 2 == 1;
        const int32_t base = edgy(r, 0, 32767);
        const int32_t peak = narrow ? 32767 / (base > 0 ? base : 1) : 32768;
        for (int j = 0; j < 16; ++j) put(src + 1 + 2 * j, edgy(r, -peak, peak < 32768 ? peak : 32767));
        for (int j = 0; j < 8; ++j) put(out + 1 + 2 * j, edgy(r, -32768, 32767));
        int32_t pw[8];
        for (int32_t& p : pw) p = edgy(r, 0, 100);
        const int32_t q = base * pw[0] / 100, rem = base * pw[0] % 100;
        const uint8_t* s = src + 1;
        const uint8_t* o = out + 1;

        const size_t n = r() % 8;
        ASSERT_TRUE(sameGroup<true>(s, o, plain::firstLanes(plain::perSample(pw, base), n),
                                    kern::firstLanes(kern::perSample(pw, base), n)))
            << "first " << n << " lanes, base " << base;
        if (narrow) {
            ASSERT_TRUE((sameGroup<true, true>(s, o, plain::uniform(q, rem), kern::uniform(q, rem))))
                << "narrow, uniform, base " << base;
            ASSERT_TRUE((sameGroup<false, true>(s, o, plain::uniform(q, 0), kern::uniform(q, 0))))
                << "narrow, whole, base " << base;
            ASSERT_TRUE((sameGroup<true, true>(s, o, plain::perSample(pw, base), kern::perSample(pw, base))))
                << "narrow, per sample, base " << base;
        } else {
            ASSERT_TRUE(sameGroup<true>(s, o, plain::uniform(q, rem), kern::uniform(q, rem)))
                << "uniform, base " << base;
            ASSERT_TRUE(sameGroup<false>(s, o, plain::uniform(q, 0), kern::uniform(q, 0))) << "whole, base " << base;
            ASSERT_TRUE(sameGroup<true>(s, o, plain::perSample(pw, base), kern::perSample(pw, base)))
                << "per sample, base " << base;
        }
    }
}

// The copy of a waveform and its largest magnitude, -32768 among the
// entries or not, every length up to a few vectors, from an odd address.
TEST(Kernels, CopyPeakCopiesAndFindsTheLargestMagnitude)
{
    std::mt19937 r{31};
    for (size_t n = 0; n <= 40; ++n) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint8_t> src(2 * n + 1);
            const int32_t lo = round % 3 == 0 ? -32768 : -edgy(r, 0, 32767);
            for (size_t i = 0; i < n; ++i) put(&src[1 + 2 * i], edgy(r, lo, 32767));
            std::vector<int16_t> want(n + 1, 7), got(n + 1, 7);
            const int32_t peak = plain::copyPeak(want.data(), src.data() + 1, n);
            ASSERT_EQ(kern::copyPeak(got.data(), src.data() + 1, n), peak) << n << " entries";
            ASSERT_EQ(got, want) << n << " entries";
        }
    }
}

// An attack or release moving on lane by lane: its gains on a group and its
// lanes after every step, against the plain ramp, with lengths from 8 to
// 32767, remainders next to a carry, levels 0..100 and the largest bases.
TEST(Kernels, RampsMoveAndWeighLikeThePlainRamp)
{
    std::mt19937 r{99};
    uint8_t src[32], out[16];
    for (int round = 0; round < 4000; ++round) {
        Ramp8 start;
        start.length = static_cast<uint16_t>(edgy(r, 8, 32767));
        const uint16_t length = start.length;
        const int32_t jump = length > 800 ? 0 : 800 / length;
        start.carry = static_cast<uint16_t>(800 - jump * length);
        const bool attack = r() & 1;
        start.jump = static_cast<int16_t>(attack ? jump : -jump);
        start.one = static_cast<int16_t>(attack ? 1 : -1);
        start.base = static_cast<int16_t>(edgy(r, 0, 32767));
        for (int j = 0; j < 8; ++j) {
            start.level[j] = static_cast<int16_t>(edgy(r, 0, 100));
            start.rem[j] = static_cast<uint16_t>(edgy(r, 0, length - 1));
        }
        const int32_t peak = 32767 / (start.base > 0 ? start.base : 1);
        uint8_t narrowSrc[32];
        for (int j = 0; j < 16; ++j) {
            put(src + 2 * j, edgy(r, -32768, 32767));
            put(narrowSrc + 2 * j, edgy(r, -peak, peak));
        }
        for (int j = 0; j < 8; ++j) put(out + 2 * j, edgy(r, -32768, 32767));
        plain::Ramp p = plain::ramp(start);
        kern::Ramp k = kern::ramp(start);
        for (int steps = 0; steps < 3; ++steps) {
            ASSERT_TRUE(sameGroup<true>(src, out, plain::gains(p), kern::gains(k)))
                << "length " << length << ", base " << start.base << ", step " << steps;
            ASSERT_TRUE((sameGroup<true, true>(narrowSrc, out, plain::gains(p), kern::gains(k))))
                << "narrow, length " << length << ", base " << start.base << ", step " << steps;
            uint8_t wantOut[16], gotOut[16];
            std::copy(out, out + 16, wantOut);
            std::copy(out, out + 16, gotOut);
            plain::rampTone8(wantOut, narrowSrc, p);
            kern::rampTone8(gotOut, narrowSrc, k);
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(load16(gotOut + 2 * j), load16(wantOut + 2 * j))
                    << "ramp group, sample " << j << ", base " << start.base << ", level " << p.level[j];
            plain::step(p);
            kern::step(k);
            Ramp8 got = start;
            kern::store(k, got);
            for (int j = 0; j < 8; ++j) {
                ASSERT_EQ(got.level[j], p.level[j]) << "lane " << j << ", length " << length << ", step " << steps;
                ASSERT_EQ(got.rem[j], p.rem[j]) << "lane " << j << ", length " << length << ", step " << steps;
            }
            // The levels stay those of an envelope: back within 0..100.
            for (int j = 0; j < 8; ++j) {
                p.level[j] = static_cast<int16_t>((p.level[j] % 101 + 101) % 101);
                got.level[j] = p.level[j];
            }
            k = kern::ramp(got);
        }
    }
}

}  // namespace
