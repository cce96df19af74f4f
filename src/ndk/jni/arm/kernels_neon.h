// SPDX-License-Identifier: Zlib
// The NEON kernels (arm64, and 32-bit ARM built with NEON). Interface and
// contracts: kernels.h, which includes this file; nothing else does.
#ifndef ZEK_KERNELS_NEON_H
#define ZEK_KERNELS_NEON_H

#include <arm_neon.h>

#include <utility>

namespace {
namespace neon {

#if defined(__aarch64__)
// memset zeroes 64 bytes an instruction here (dc zva), more than own stores.
using plain::clear;
#else
// vst4 stores 64 bytes at once; of zeros, its interleaving changes nothing.
inline void clear(uint8_t* buf, size_t size)
{
    const uint8x16_t z = vdupq_n_u8(0);
    const uint8x16x4_t z4 = {{z, z, z, z}};
    uint8_t* const stop = buf + (size & ~size_t{63});
    for (; buf != stop; buf += 64) vst4q_u8(buf, z4);
    for (size_t i = size & 63; i >= 16; i -= 16, buf += 16) vst1q_u8(buf, z);
    for (size_t i = size & 15; i != 0; --i) *buf++ = 0;
}
#endif

// Byte loads and stores take any alignment.
inline int16x8_t ld(const uint8_t* p) { return vreinterpretq_s16_u8(vld1q_u8(p)); }
inline void st(uint8_t* p, int16x8_t v) { vst1q_u8(p, vreinterpretq_u8_s16(v)); }

// vqadd.s16 is exactly "add, then clamp".
inline void mix(uint8_t* dst, const uint8_t* src, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint8_t* d = dst + 2 * i;
        const uint8_t* s = src + 2 * i;
        const int16x8_t a = vqaddq_s16(ld(d), ld(s));
        const int16x8_t b = vqaddq_s16(ld(d + 16), ld(s + 16));
        st(d, a);
        st(d + 16, b);
    }
    for (; i + 8 <= n; i += 8) st(dst + 2 * i, vqaddq_s16(ld(dst + 2 * i), ld(src + 2 * i)));
    plain::mix(dst + 2 * i, src + 2 * i, n - i);
}

// mixBlock: the buffer's samples stay in registers, sixteen at a time, while
// the K sources are added to them in order. vld2 loads 32 bytes in one
// instruction (on 32-bit ARM moving its pointer on as well), where two vld1
// need a pointer update besides. It puts the even samples in one register and
// the odd ones in the other, for the buffer and the sources alike, and vst2
// puts them back: a lane-by-lane add does not mind. Its 16-bit elements want
// even addresses; at an odd one, the sources go one by one through mix.
template <size_t K> inline void mixRounds(uint8_t* dst, const uint8_t* const* src, size_t bytes)
{
    const int16_t* s[K];
#pragma GCC unroll 16
    for (size_t j = 0; j < K; ++j) s[j] = reinterpret_cast<const int16_t*>(src[j]);
    auto* d = reinterpret_cast<int16_t*>(dst);
    for (int16_t* const stop = d + bytes / 2; d != stop; d += 16) {
        int16x8x2_t o = vld2q_s16(d);
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) {
            const int16x8x2_t x = vld2q_s16(s[j]);
            o.val[0] = vqaddq_s16(o.val[0], x.val[0]);
            o.val[1] = vqaddq_s16(o.val[1], x.val[1]);
            s[j] += 16;
        }
        vst2q_s16(d, o);
    }
}

inline bool evenAddresses(const uint8_t* dst, const uint8_t* const* src, size_t k)
{
    uintptr_t any = reinterpret_cast<uintptr_t>(dst);
    for (size_t j = 0; j < k; ++j) any |= reinterpret_cast<uintptr_t>(src[j]);
    return (any & 1) == 0;
}

#if defined(__aarch64__)
// On arm64 one ld1 fills four registers with 32 samples and moves its pointer
// on (post-increment), and takes any address: per 32 samples of a source,
// that load and four additions.
inline void addQuad(uint8x16x4_t& o, const uint8_t*& s)
{
    const uint8x16x4_t x = vld1q_u8_x4(s);
    s += 64;
    // Each source keeps a pointer of its own that the load moves on, where
    // the compiler would rather add a shared offset to every one.
    __asm__("" : "+r"(s));
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
        o.val[i] = vreinterpretq_u8_s16(vqaddq_s16(vreinterpretq_s16_u8(o.val[i]), vreinterpretq_s16_u8(x.val[i])));
}

// The sources' pointers as separate values (not an array the loop indexes),
// so that they live in registers; returns the bytes done.
template <class... P> inline size_t quadLoop(uint8_t* dst, size_t n, P... s)
{
    uint8_t* d = dst;
    for (uint8_t* const stop = dst + 2 * (n & ~size_t{31}); d != stop; d += 64) {
        uint8x16x4_t o = vld1q_u8_x4(d);
        (addQuad(o, s), ...);
        vst1q_u8_x4(d, o);
    }
    return static_cast<size_t>(d - dst);
}

template <size_t... J>
inline size_t mixQuads(uint8_t* dst, const uint8_t* const* src, size_t n, std::index_sequence<J...>)
{
    return quadLoop(dst, n, src[J]...);
}
#endif

template <size_t K> inline void mixBlockOf(uint8_t* dst, const uint8_t* const* src, size_t n)
{
    const size_t rounds = 2 * (n & ~size_t{15});
#if defined(__aarch64__)
    const size_t quads = mixQuads(dst, src, n, std::make_index_sequence<K>());
    if (quads != rounds) {
        const uint8_t* s[K];
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) s[j] = src[j] + quads;
        mixRounds<K>(dst + quads, s, 32);
    }
#else
    mixRounds<K>(dst, src, rounds);
#endif
    if (n & 8) {
        int16x8_t a = ld(dst + rounds);
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) a = vqaddq_s16(a, ld(src[j] + rounds));
        st(dst + rounds, a);
    }
    plain::mixBlockTail(dst, src, K, n & ~size_t{7}, n);
}

inline void mixBlock(uint8_t* dst, const uint8_t* const* src, size_t k, size_t n)
{
    if (!evenAddresses(dst, src, k)) {
        for (size_t j = 0; j < k; ++j) mix(dst, src[j], n);
        return;
    }
    forBlockOf(k, [&](auto block) { mixBlockOf<block>(dst, src, n); });
}

// The largest magnitude in a vector.
inline int32_t peakOf(int16x8_t hi, int16x8_t lo)
{
#if defined(__aarch64__)
    const int32_t h = vmaxvq_s16(hi);
    const int32_t l = vminvq_s16(lo);
#else
    int16x4_t m = vpmax_s16(vget_low_s16(hi), vget_high_s16(hi));
    m = vpmax_s16(m, m);
    int16x4_t n = vpmin_s16(vget_low_s16(lo), vget_high_s16(lo));
    n = vpmin_s16(n, n);
    const int32_t h = vget_lane_s16(vpmax_s16(m, m), 0);
    const int32_t l = vget_lane_s16(vpmin_s16(n, n), 0);
#endif
    return h > -l ? h : -l;
}

inline int32_t copyPeak(int16_t* dst, const uint8_t* src, size_t n)
{
    int16x8_t hi = vdupq_n_s16(0);
    int16x8_t lo = vdupq_n_s16(0);
    const uint8_t* const stop = src + 2 * (n & ~size_t{7});
    for (; src != stop; src += 16, dst += 8) {
        const int16x8_t s = ld(src);
        vst1q_s16(dst, s);
        hi = vmaxq_s16(hi, s);
        lo = vminq_s16(lo, s);
    }
    const int32_t peak = peakOf(hi, lo);
    const int32_t rest = plain::copyPeak(dst, src, n & 7);
    return peak > rest ? peak : rest;
}

// For |a| < 2^22, 2 a x 21474837 >> 32 is a / 100 truncated where a >= 0,
// and one less than that where a < 0 (21474837 is 2^31 / 100 rounded up):
// adding a's sign bit truncates toward zero.
inline int32x4_t div100u(int32x4_t a) { return vqdmulhq_s32(a, vdupq_n_s32(21474837)); }

inline int32x4_t div100(int32x4_t a)
{
    return vreinterpretq_s32_u32(vsraq_n_u32(vreinterpretq_u32_s32(div100u(a)), vreinterpretq_u32_s32(a), 31));
}

struct Gains {
    int16x8_t q, r;
};

inline Gains uniform(int32_t q, int32_t r)
{
    return Gains{vdupq_n_s16(static_cast<int16_t>(q)), vdupq_n_s16(static_cast<int16_t>(r))};
}

inline Gains perSample(const int32_t* pw, int32_t base)
{
    const int32x4_t g0 = vmulq_n_s32(vld1q_s32(pw), base);
    const int32x4_t g1 = vmulq_n_s32(vld1q_s32(pw + 4), base);
    const int32x4_t q0 = div100u(g0);
    const int32x4_t q1 = div100u(g1);
    return Gains{vcombine_s16(vmovn_s32(q0), vmovn_s32(q1)),
                 vcombine_s16(vmovn_s32(vmlsq_n_s32(g0, q0, 100)), vmovn_s32(vmlsq_n_s32(g1, q1, 100)))};
}

inline Gains firstLanes(const Gains& g, size_t n)
{
    static const int16_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int16x8_t keep = vreinterpretq_s16_u16(vcltq_s16(vld1q_s16(kLanes), vdupq_n_s16(static_cast<int16_t>(n))));
    return Gains{vandq_s16(g.q, keep), vandq_s16(g.r, keep)};
}

struct Ramp {
    int16x8_t level;
    uint16x8_t rem, length, carry;
    int16x8_t jump, one;
    int16_t base, b, c;  // b, c: base / 100 and base % 100
};

inline Ramp ramp(const Ramp8& s)
{
    return Ramp{vld1q_s16(s.level),
                vld1q_u16(s.rem),
                vdupq_n_u16(s.length),
                vdupq_n_u16(s.carry),
                vdupq_n_s16(s.jump),
                vdupq_n_s16(s.one),
                s.base,
                static_cast<int16_t>(s.base / 100),
                static_cast<int16_t>(s.base % 100)};
}

// With base = 100 b + c, base x level = 100 (b level + d) + c level % 100,
// where d = c level / 100 and c level <= 9900: 16-bit lanes all through.
// floor(t / 100) = t x 10486 >> 20 for 0 <= t <= 9900; vqdmulh gives >> 15.
inline Gains gains(const Ramp& m)
{
    const int16x8_t t = vmulq_n_s16(m.level, m.c);
    const int16x8_t d = vshrq_n_s16(vqdmulhq_n_s16(t, 10486), 5);
    return Gains{vmlaq_n_s16(d, m.level, m.b), vmlsq_n_s16(t, d, 100)};
}

// A carried lane's mask is all ones, -1: subtracting mask x one adds one.
inline void step(Ramp& m)
{
    m.rem = vaddq_u16(m.rem, m.carry);
    const uint16x8_t carried = vcgeq_u16(m.rem, m.length);
    m.rem = vsubq_u16(m.rem, vandq_u16(carried, m.length));
    m.level = vmlsq_s16(vaddq_s16(m.level, m.jump), vreinterpretq_s16_u16(carried), m.one);
}

inline void store(const Ramp& m, Ramp8& s)
{
    vst1q_s16(s.level, m.level);
    vst1q_u16(s.rem, m.rem);
}

// base x s fits 16 bits, and times a level 32 bits: the contribution is
// that over 100, which fits 16 bits again.
inline void rampTone8(uint8_t* out, const uint8_t* src, const Ramp& m)
{
    const int16x8_t u = vmulq_n_s16(vuzpq_s16(ld(src), ld(src + 16)).val[0], m.base);
    const int32x4_t lo = div100(vmull_s16(vget_low_s16(u), vget_low_s16(m.level)));
    const int32x4_t hi = div100(vmull_s16(vget_high_s16(u), vget_high_s16(m.level)));
    const int16x8_t c = vuzpq_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi)).val[0];
    st(out, vqaddq_s16(ld(out), c));
}

// vuzp takes the even entries. r x s is below 2^22 in magnitude, where div100
// is exact. Narrow: every term and the contribution fit 16 bits, and vqadd is
// exactly "add, then clamp". Else, for base below 32768, q is below 32768
// too, so every term, and the buffer sample plus the contribution, fits 32
// bits: widening multiply-adds and a saturating narrow give the clamped sum.
template <bool Frac, bool Narrow> inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    const int16x8_t s = vuzpq_s16(ld(src), ld(src + 16)).val[0];
    const int16x8_t o = ld(out);
    int32x4_t fl = vdupq_n_s32(0), fh = vdupq_n_s32(0);
    if (Frac) {
        fl = div100(vmull_s16(vget_low_s16(s), vget_low_s16(g.r)));
        fh = div100(vmull_s16(vget_high_s16(s), vget_high_s16(g.r)));
    }
    if (Narrow) {
        int16x8_t c = vmulq_s16(s, g.q);
        if (Frac) c = vaddq_s16(c, vuzpq_s16(vreinterpretq_s16_s32(fl), vreinterpretq_s16_s32(fh)).val[0]);
        st(out, vqaddq_s16(o, c));
    } else {
        int32x4_t lo = vmlal_s16(vmovl_s16(vget_low_s16(o)), vget_low_s16(s), vget_low_s16(g.q));
        int32x4_t hi = vmlal_s16(vmovl_s16(vget_high_s16(o)), vget_high_s16(s), vget_high_s16(g.q));
        if (Frac) {
            lo = vaddq_s32(lo, fl);
            hi = vaddq_s32(hi, fh);
        }
        st(out, vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
    }
}

}  // namespace neon
}  // namespace

#endif  // ZEK_KERNELS_NEON_H
