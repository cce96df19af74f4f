// SPDX-License-Identifier: Zlib
// The SSE2 kernels (x86-64, and 32-bit x86 where SSE2 is on). Interface and
// contracts: kernels.h, which includes this file; nothing else does.
#ifndef ZEK_KERNELS_SSE2_H
#define ZEK_KERNELS_SSE2_H

#include <emmintrin.h>

namespace {
namespace sse2 {

// Own stores rather than memset: the C library picks "rep stosb" for buffers
// of this size, whose cost grows with every byte.
inline void clear(uint8_t* buf, size_t size)
{
    const __m128i z = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 16), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 32), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 48), z);
    }
    for (; i + 16 <= size; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), z);
    for (; i < size; ++i) buf[i] = 0;
}

// The buffer's samples stay in registers, sixteen at a time, while the K
// sources are added to them in order; paddsw is exactly "add, then clamp".
template <size_t K> inline void mixBlockOf(uint8_t* dst, const uint8_t* const* src, size_t n)
{
    const uint8_t* s[K];
#pragma GCC unroll 16
    for (size_t j = 0; j < K; ++j) s[j] = src[j];
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const size_t rounds = 2 * (n & ~size_t{15});
    for (size_t i = 0; i != rounds; i += 32) {
        __m128i a = load(dst + i);
        __m128i b = load(dst + i + 16);
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) {
            a = _mm_adds_epi16(a, load(s[j] + i));
            b = _mm_adds_epi16(b, load(s[j] + i + 16));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    }
    if (n & 8) {
        __m128i a = load(dst + rounds);
#pragma GCC unroll 16
        for (size_t j = 0; j < K; ++j) a = _mm_adds_epi16(a, load(s[j] + rounds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + rounds), a);
    }
    plain::mixBlockTail(dst, src, K, n & ~size_t{7}, n);
}

inline void mixBlock(uint8_t* dst, const uint8_t* const* src, size_t k, size_t n)
{
    forBlockOf(k, [&](auto block) { mixBlockOf<block>(dst, src, n); });
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline int32_t copyPeak(int16_t* dst, const uint8_t* src, size_t n)
{
    __m128i hi = _mm_setzero_si128();
    __m128i lo = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i s = load(src + 2 * i);
        const __m128i t = load(src + 2 * i + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), t);
        hi = _mm_max_epi16(hi, _mm_max_epi16(s, t));
        lo = _mm_min_epi16(lo, _mm_min_epi16(s, t));
    }
    if (i + 8 <= n) {
        const __m128i s = load(src + 2 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
        hi = _mm_max_epi16(hi, s);
        lo = _mm_min_epi16(lo, s);
        i += 8;
    }
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 8));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 8));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 4));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 4));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 2));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 2));
    const int32_t h = static_cast<int16_t>(_mm_cvtsi128_si32(hi));
    const int32_t l = static_cast<int16_t>(_mm_cvtsi128_si32(lo));
    const int32_t peak = h > -l ? h : -l;
    const int32_t rest = plain::copyPeak(dst + i, src + 2 * i, n - i);
    return peak > rest ? peak : rest;
}

// floor(a / 100) = a x ceil(2^32 / 100) >> 32 for 0 <= a < 2^22.
inline __m128i div100u(__m128i a)
{
    const __m128i m = _mm_set1_epi32(42949673);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), _mm_set_epi32(-1, 0, -1, 0));
    return _mm_or_si128(even, odd);
}

// GCC turns a product of 16-bit lanes by the constant 100 into five shifts
// and adds; an opaque 100 keeps it one pmullw.
inline __m128i hundred()
{
    __m128i h = _mm_set1_epi16(100);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(h));
#endif
    return h;
}

// floor(a / 100) = a x 41944 >> 22 for 16-bit lanes 0 <= a <= 32768.
inline __m128i over100(__m128i a) { return _mm_srli_epi16(_mm_mulhi_epu16(a, _mm_set1_epi16(-23592)), 6); }

// r s / 100 truncated, in 16-bit lanes, for 0 <= r <= 100: with
// |s| = 100 a + b, r |s| / 100 = r a + r b / 100, where r a <= 99 x 327 and
// r b <= 99 x 99.
inline __m128i fraction(__m128i s, __m128i r)
{
    const __m128i sign = _mm_srai_epi16(s, 15);
    const __m128i mag = _mm_sub_epi16(_mm_xor_si128(s, sign), sign);  // -32768 gives 32768, unsigned
    const __m128i a = over100(mag);
    const __m128i b = _mm_sub_epi16(mag, _mm_mullo_epi16(a, hundred()));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(r, a), over100(_mm_mullo_epi16(r, b)));
    return _mm_sub_epi16(_mm_xor_si128(t, sign), sign);
}

// q and r of eight samples, in 16-bit lanes.
struct Gains {
    __m128i q, r;
};

inline Gains uniform(int32_t q, int32_t r)
{
    return Gains{_mm_set1_epi16(static_cast<int16_t>(q)), _mm_set1_epi16(static_cast<int16_t>(r))};
}

inline Gains perSample(const int32_t* pw, int32_t base)
{
    const __m128i b = _mm_set1_epi32(base);
    const __m128i hundred = _mm_set1_epi32(100);
    const __m128i g0 = _mm_madd_epi16(load(reinterpret_cast<const uint8_t*>(pw)), b);
    const __m128i g1 = _mm_madd_epi16(load(reinterpret_cast<const uint8_t*>(pw + 4)), b);
    const __m128i q0 = div100u(g0);
    const __m128i q1 = div100u(g1);
    return Gains{_mm_packs_epi32(q0, q1), _mm_packs_epi32(_mm_sub_epi32(g0, _mm_madd_epi16(q0, hundred)),
                                                          _mm_sub_epi32(g1, _mm_madd_epi16(q1, hundred)))};
}

inline Gains firstLanes(const Gains& g, size_t n)
{
    const __m128i keep =
        _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<int16_t>(n)));
    return Gains{_mm_and_si128(g.q, keep), _mm_and_si128(g.r, keep)};
}

struct Ramp {
    __m128i level, rem, length, carry, jump, one, base, b, c;  // b, c: base / 100 and base % 100
};

inline Ramp ramp(const Ramp8& s)
{
    return Ramp{load(reinterpret_cast<const uint8_t*>(s.level)),
                load(reinterpret_cast<const uint8_t*>(s.rem)),
                _mm_set1_epi16(static_cast<int16_t>(s.length)),
                _mm_set1_epi16(static_cast<int16_t>(s.carry)),
                _mm_set1_epi16(s.jump),
                _mm_set1_epi16(s.one),
                _mm_set1_epi16(s.base),
                _mm_set1_epi16(static_cast<int16_t>(s.base / 100)),
                _mm_set1_epi16(static_cast<int16_t>(s.base % 100))};
}

// With base = 100 b + c, base x level = 100 (b level + d) + c level % 100,
// where d = c level / 100 and c level <= 9900: 16-bit lanes all through.
inline Gains gains(const Ramp& m)
{
    const __m128i t = _mm_mullo_epi16(m.level, m.c);
    const __m128i d = over100(t);
    return Gains{_mm_add_epi16(_mm_mullo_epi16(m.level, m.b), d), _mm_sub_epi16(t, _mm_mullo_epi16(d, hundred()))};
}

// rem >= length, unsigned, where length - rem saturates to 0.
inline void step(Ramp& m)
{
    m.rem = _mm_add_epi16(m.rem, m.carry);
    const __m128i carried = _mm_cmpeq_epi16(_mm_subs_epu16(m.length, m.rem), _mm_setzero_si128());
    m.rem = _mm_sub_epi16(m.rem, _mm_and_si128(carried, m.length));
    m.level = _mm_add_epi16(_mm_add_epi16(m.level, m.jump), _mm_and_si128(carried, m.one));
}

inline void store(const Ramp& m, Ramp8& s)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.level), m.level);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.rem), m.rem);
}

// The even entries of 16: madd against (1, 0) pairs, and a pack.
inline __m128i evens(const uint8_t* src)
{
    const __m128i one = _mm_set1_epi32(1);
    return _mm_packs_epi32(_mm_madd_epi16(load(src), one), _mm_madd_epi16(load(src + 16), one));
}

// base x s fits 16 bits; times a level over 100, that is the contribution.
inline void rampTone8(uint8_t* out, const uint8_t* src, const Ramp& m)
{
    const __m128i c = fraction(_mm_mullo_epi16(evens(src), m.base), m.level);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(load(out), c));
}

// madd of the 16 entries against (q, 0) pairs gives q s of the even ones in
// 32 bits; against (1, 0) pairs, the even entries themselves. Narrow: every
// term and the contribution fit 16 bits, and paddsw is exactly "add, then
// clamp". Else, for base below 32768, q is too, so every term, and the buffer
// sample plus the contribution, fits 32 bits: 32-bit adds and a saturating
// pack give the clamped sum exactly.
template <bool Frac, bool Narrow> inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    const __m128i x0 = load(src);
    const __m128i x1 = load(src + 16);
    const __m128i z = _mm_setzero_si128();
    const __m128i o = load(out);
    if (Narrow && Frac) {
        const __m128i one = _mm_set1_epi32(1);
        const __m128i s = _mm_packs_epi32(_mm_madd_epi16(x0, one), _mm_madd_epi16(x1, one));
        const __m128i c = _mm_add_epi16(_mm_mullo_epi16(s, g.q), fraction(s, g.r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(o, c));
        return;
    }
    __m128i v0 = _mm_madd_epi16(x0, _mm_unpacklo_epi16(g.q, z));
    __m128i v1 = _mm_madd_epi16(x1, _mm_unpackhi_epi16(g.q, z));
    if (Narrow) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(o, _mm_packs_epi32(v0, v1)));
        return;
    }
    if (Frac) {
        const __m128i one = _mm_set1_epi32(1);
        const __m128i f = fraction(_mm_packs_epi32(_mm_madd_epi16(x0, one), _mm_madd_epi16(x1, one)), g.r);
        v0 = _mm_add_epi32(v0, _mm_srai_epi32(_mm_unpacklo_epi16(f, f), 16));
        v1 = _mm_add_epi32(v1, _mm_srai_epi32(_mm_unpackhi_epi16(f, f), 16));
    }
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(o, o), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(o, o), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_add_epi32(lo, v0), _mm_add_epi32(hi, v1)));
}

}  // namespace sse2
}  // namespace

#endif  // ZEK_KERNELS_SSE2_H
