// SPDX-License-Identifier: Zlib
// The NEON kernels (arm64, and 32-bit ARM built with NEON). Interface and
// contracts: kernels.h, which includes this file; nothing else does.
#ifndef ZEK_KERNELS_NEON_H
#define ZEK_KERNELS_NEON_H

#include <arm_neon.h>

namespace {
namespace neon {

// memset is as good as own stores here.
using plain::clear;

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
#pragma GCC unroll 8
    for (size_t j = 0; j < K; ++j) s[j] = reinterpret_cast<const int16_t*>(src[j]);
    auto* d = reinterpret_cast<int16_t*>(dst);
    for (int16_t* const stop = d + bytes / 2; d != stop; d += 16) {
        int16x8x2_t o = vld2q_s16(d);
#pragma GCC unroll 8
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

template <size_t K> inline void mixBlockOf(uint8_t* dst, const uint8_t* const* src, size_t n)
{
    const size_t rounds = 2 * (n & ~size_t{15});
    mixRounds<K>(dst, src, rounds);
    if (n & 8) {
        int16x8_t a = ld(dst + rounds);
#pragma GCC unroll 8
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

// floor(a / 100) = 2 a x 21474837 >> 32 for 0 <= a < 2^22.
inline int32x4_t div100u(int32x4_t a) { return vqdmulhq_s32(a, vdupq_n_s32(21474837)); }

// Truncating toward zero, for |y| < 2^22.
inline int32x4_t div100(int32x4_t y)
{
    const int32x4_t sign = vshrq_n_s32(y, 31);
    return vsubq_s32(veorq_s32(div100u(vabsq_s32(y)), sign), sign);
}

struct Gains {
    int16x4_t q0, q1, r0, r1;  // samples 0-3 and 4-7
};

inline Gains uniform(int32_t q, int32_t r)
{
    const int16x4_t qv = vdup_n_s16(static_cast<int16_t>(q));
    const int16x4_t rv = vdup_n_s16(static_cast<int16_t>(r));
    return Gains{qv, qv, rv, rv};
}

// From the levels of samples 0-3 and 4-7.
inline Gains perSample(int32x4_t pw0, int32x4_t pw1, int32_t base)
{
    const int32x4_t g0 = vmulq_n_s32(pw0, base);
    const int32x4_t g1 = vmulq_n_s32(pw1, base);
    const int32x4_t q0 = div100u(g0);
    const int32x4_t q1 = div100u(g1);
    return Gains{vmovn_s32(q0), vmovn_s32(q1), vmovn_s32(vmlsq_n_s32(g0, q0, 100)),
                 vmovn_s32(vmlsq_n_s32(g1, q1, 100))};
}

inline Gains perSample(const int32_t* pw, int32_t base) { return perSample(vld1q_s32(pw), vld1q_s32(pw + 4), base); }

inline Gains oneStep(uint32_t percent, uint32_t first, bool attack, int32_t base)
{
    static const int32_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32x4_t lim = vdupq_n_s32(static_cast<int32_t>(first) - 1);
    const int32x4_t p = vdupq_n_s32(static_cast<int32_t>(percent));
    // Less all ones (plus one) in the lanes from `first` on.
    int32x4_t pw0 = vsubq_s32(p, vreinterpretq_s32_u32(vcgtq_s32(vld1q_s32(kLanes), lim)));
    int32x4_t pw1 = vsubq_s32(p, vreinterpretq_s32_u32(vcgtq_s32(vld1q_s32(kLanes + 4), lim)));
    if (!attack) {
        pw0 = vsubq_s32(vdupq_n_s32(100), pw0);
        pw1 = vsubq_s32(vdupq_n_s32(100), pw1);
    }
    return perSample(pw0, pw1, base);
}

// For base below 32768, q is too, so every term, and the buffer sample plus
// the contribution, fits 32 bits: widening multiply-adds and a saturating
// narrow give the clamped sum exactly. r x s is below 2^22 in magnitude,
// where the division by 100 is a multiply. vuzp takes the even entries.
template <bool Frac> inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    const int16x8_t s = vuzpq_s16(ld(src), ld(src + 16)).val[0];
    const int16x8_t o = ld(out);
    int32x4_t lo = vmlal_s16(vmovl_s16(vget_low_s16(o)), vget_low_s16(s), g.q0);
    int32x4_t hi = vmlal_s16(vmovl_s16(vget_high_s16(o)), vget_high_s16(s), g.q1);
    if (Frac) {
        lo = vaddq_s32(lo, div100(vmull_s16(vget_low_s16(s), g.r0)));
        hi = vaddq_s32(hi, div100(vmull_s16(vget_high_s16(s), g.r1)));
    }
    st(out, vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}

}  // namespace neon
}  // namespace

#endif  // ZEK_KERNELS_NEON_H
