// SPDX-License-Identifier: Zlib
// The plain kernels: portable C++, and the definition of what the SSE2 and
// NEON kernels compute. Interface and contracts: kernels.h, which includes
// this file; nothing else does.
#ifndef ZEK_KERNELS_PLAIN_H
#define ZEK_KERNELS_PLAIN_H

namespace {
namespace plain {

inline void clear(uint8_t* buf, size_t size)
{
    // An empty buffer may come as a null pointer, which memset must not see.
    if (size != 0) std::memset(buf, 0, size);
}

// One source: the loop that mixBlock runs for each.
inline void mix(uint8_t* dst, const uint8_t* src, size_t n)
{
    for (size_t i = 0; i < n; ++i) store16(dst + 2 * i, int64_t{load16(dst + 2 * i)} + load16(src + 2 * i));
}

inline void mixBlock(uint8_t* dst, const uint8_t* const* src, size_t k, size_t n)
{
    for (size_t j = 0; j < k; ++j) mix(dst, src[j], n);
}

// The samples from i on, one at a time with all k sources: what the vector
// sets leave past their last whole vector.
inline void mixBlockTail(uint8_t* dst, const uint8_t* const* src, size_t k, size_t i, size_t n)
{
    for (; i < n; ++i) {
        int32_t v = load16(dst + 2 * i);
        for (size_t j = 0; j < k; ++j) {
            v += load16(src[j] + 2 * i);
            v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        }
        store16(dst + 2 * i, v);
    }
}

inline int32_t copyPeak(int16_t* dst, const uint8_t* src, size_t n)
{
    int32_t peak = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t s = load16(src + 2 * i);
        dst[i] = static_cast<int16_t>(s);
        if (s > peak) peak = s;
        if (-s > peak) peak = -s;
    }
    return peak;
}

struct Gains {
    int32_t q[8];  // gain / 100 of each sample
    int32_t r[8];  // gain % 100
};

inline Gains uniform(int32_t q, int32_t r)
{
    Gains g;
    for (int j = 0; j < 8; ++j) {
        g.q[j] = q;
        g.r[j] = r;
    }
    return g;
}

inline Gains perSample(const int32_t* pw, int32_t base)
{
    Gains g;
    for (int j = 0; j < 8; ++j) {
        const int32_t gain = base * pw[j];
        g.q[j] = gain / 100;
        g.r[j] = gain % 100;
    }
    return g;
}

inline Gains firstLanes(Gains g, size_t n)
{
    for (size_t j = n; j < 8; ++j) g.q[j] = g.r[j] = 0;
    return g;
}

using Ramp = Ramp8;

inline Ramp ramp(const Ramp8& start) { return start; }

inline Gains gains(const Ramp& m)
{
    int32_t pw[8];
    for (int j = 0; j < 8; ++j) pw[j] = m.level[j];
    return perSample(pw, m.base);
}

inline void step(Ramp& m) { m.step(); }

inline void store(const Ramp& m, Ramp8& start) { start = m; }

// Every term fits 32 bits: |q s| < 2^30, |r s / 100| < 2^15.
template <bool Frac, bool Narrow> inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    int32_t sum[8];
    for (int j = 0; j < 8; ++j) {
        const int32_t s = load16(src + 4 * j);
        sum[j] = load16(out + 2 * j) + g.q[j] * s + (Frac ? g.r[j] * s / 100 : 0);
    }
    for (int j = 0; j < 8; ++j) store16(out + 2 * j, sum[j]);
}

inline void rampTone8(uint8_t* out, const uint8_t* src, const Ramp& m) { tone8<true, true>(out, src, gains(m)); }

}  // namespace plain
}  // namespace

#endif  // ZEK_KERNELS_PLAIN_H
