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
#pragma GCC unroll 8
    for (size_t j = 0; j < K; ++j) s[j] = src[j];
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const size_t rounds = 2 * (n & ~size_t{15});
    for (size_t i = 0; i != rounds; i += 32) {
        __m128i a = load(dst + i);
        __m128i b = load(dst + i + 16);
#pragma GCC unroll 8
        for (size_t j = 0; j < K; ++j) {
            a = _mm_adds_epi16(a, load(s[j] + i));
            b = _mm_adds_epi16(b, load(s[j] + i + 16));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    }
    if (n & 8) {
        __m128i a = load(dst + rounds);
#pragma GCC unroll 8
        for (size_t j = 0; j < K; ++j) a = _mm_adds_epi16(a, load(s[j] + rounds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + rounds), a);
    }
    plain::mixBlockTail(dst, src, K, n & ~size_t{7}, n);
}

inline void mixBlock(uint8_t* dst, const uint8_t* const* src, size_t k, size_t n)
{
    forBlockOf(k, [&](auto block) { mixBlockOf<block>(dst, src, n); });
}

// floor(a / 100) = a x ceil(2^32 / 100) >> 32 for 0 <= a < 2^22.
inline __m128i div100u(__m128i a)
{
    const __m128i m = _mm_set1_epi32(42949673);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), _mm_set_epi32(-1, 0, -1, 0));
    return _mm_or_si128(even, odd);
}

// Truncating toward zero, for |y| < 2^22.
inline __m128i div100(__m128i y)
{
    const __m128i sign = _mm_srai_epi32(y, 31);
    const __m128i t = div100u(_mm_sub_epi32(_mm_xor_si128(y, sign), sign));
    return _mm_sub_epi32(_mm_xor_si128(t, sign), sign);
}

// q and r per sample, each in the low half of a 32-bit lane: madd against
// an entry pair (s, next) gives q x s.
struct Gains {
    __m128i q0, q1, r0, r1;  // samples 0-3 and 4-7
};

inline Gains uniform(int32_t q, int32_t r)
{
    return Gains{_mm_set1_epi32(q), _mm_set1_epi32(q), _mm_set1_epi32(r), _mm_set1_epi32(r)};
}

// From the levels of samples 0-3 and 4-7.
inline Gains perSample(const int32_t* pw, int32_t base)
{
    const __m128i b = _mm_set1_epi32(base);
    const __m128i hundred = _mm_set1_epi32(100);
    const __m128i g0 = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pw)), b);
    const __m128i g1 = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pw + 4)), b);
    const __m128i q0 = div100u(g0);
    const __m128i q1 = div100u(g1);
    return Gains{q0, q1, _mm_sub_epi32(g0, _mm_madd_epi16(q0, hundred)),
                 _mm_sub_epi32(g1, _mm_madd_epi16(q1, hundred))};
}

struct Ramp {
    __m128i level, rem, length, carry, jump, one, b, c;  // b, c: base / 100 and base % 100
};

inline Ramp ramp(const Ramp8& s)
{
    return Ramp{_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.level)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.rem)),
                _mm_set1_epi16(static_cast<int16_t>(s.length)),
                _mm_set1_epi16(static_cast<int16_t>(s.carry)),
                _mm_set1_epi16(s.jump),
                _mm_set1_epi16(s.one),
                _mm_set1_epi16(static_cast<int16_t>(s.base / 100)),
                _mm_set1_epi16(static_cast<int16_t>(s.base % 100))};
}

// With base = 100 b + c, base x level = 100 (b level + d) + c level % 100,
// where d = c level / 100 and c level <= 9900: 16-bit lanes all through.
// floor(t / 100) = t x 41944 >> 22 for 0 <= t <= 9900. The lanes' upper
// halves, zero, pair with the odd entries in madd.
inline Gains gains(const Ramp& m)
{
    const __m128i t = _mm_mullo_epi16(m.level, m.c);
    const __m128i d = _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(-23592)), 6);  // 41944
    const __m128i r = _mm_sub_epi16(t, _mm_mullo_epi16(d, _mm_set1_epi16(100)));
    const __m128i q = _mm_add_epi16(_mm_mullo_epi16(m.level, m.b), d);
    const __m128i z = _mm_setzero_si128();
    return Gains{_mm_unpacklo_epi16(q, z), _mm_unpackhi_epi16(q, z), _mm_unpacklo_epi16(r, z),
                 _mm_unpackhi_epi16(r, z)};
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

// For base below 32768, q is too, so every term, and the buffer sample plus
// the contribution, fits 32 bits: madd, 32-bit adds and a saturating pack
// give the clamped sum exactly. r x s is below 2^22 in magnitude, where the
// division by 100 is a multiply. madd of the 16 entries against (q, 0) pairs
// takes the even ones.
template <bool Frac> inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    __m128i v0 = _mm_madd_epi16(x0, g.q0);
    __m128i v1 = _mm_madd_epi16(x1, g.q1);
    if (Frac) {
        v0 = _mm_add_epi32(v0, div100(_mm_madd_epi16(x0, g.r0)));
        v1 = _mm_add_epi32(v1, div100(_mm_madd_epi16(x1, g.r1)));
    }
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(o, o), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(o, o), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_add_epi32(lo, v0), _mm_add_epi32(hi, v1)));
}

}  // namespace sse2
}  // namespace

#endif  // ZEK_KERNELS_SSE2_H
