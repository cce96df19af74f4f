// SPDX-License-Identifier: Zlib
// The engine's kernels: the loops that touch every sample of a buffer, one set
// per architecture behind one interface. zek.cpp includes this header and
// calls the set that the target builds through the namespace alias kern (the
// engine's kernels test includes it too, to hold that set against the plain
// one).
//
// Every set implements, with these exact results:
//
//   clear(buf, size)         size bytes of buf set to zero (buf may be null
//                            when size is 0)
//   mixBlock(dst, src, k, n) n samples of each of src[0..k-1] added into dst,
//                            1 <= k <= kMixBlock: every sample gets the k
//                            additions in that order, each sum clamped to
//                            -32768..32767 at once; all at any address
//   Gains                    the gains of eight output samples, each split as
//                            gain = 100 q + r with 0 <= q < 32768, 0 <= r < 100
//   uniform(q, r)            the same q and r for all eight
//   perSample(pw, base)      gain = base x pw[j] for sample j, where pw holds
//                            eight levels 0..100 and 0 <= base < 32768
//   firstLanes(g, n)         g with q and r 0 from sample n on (n < 8)
//   Ramp, ramp(start)        an attack or release over eight samples (Ramp8,
//                            below) in the set's own registers
//   gains(ramp)              perSample of the ramp's levels and base
//   step(ramp)               Ramp8::step: the next eight samples
//   store(ramp, start)       the ramp back in a Ramp8
//   rampTone8(out, src, ramp) tone8<true, true>(out, src, gains(ramp)), for
//                            entries with base x |s| below 32768
//   copyPeak(dst, src, n)    n samples of src copied to dst; returns the
//                            largest magnitude among them (0 for none)
//   tone8<Frac, Narrow>(out, src, g)
//                            for j = 0..7: out[j] += q s + r s / 100 (the
//                            division truncating), clamped, where s is entry
//                            2j of the 16 entries at src (the walk through a
//                            waveform moves two entries a sample); Frac false
//                            promises every r is 0, Narrow true that every
//                            q |s| + r |s| / 100 is below 32768. out and src
//                            at any address.
//
// With q s and r s of one sign, q s + r s / 100 is gain x s / 100 truncated:
// tone8 adds exactly the literal contribution vol x mvol x s x pw / 100.
//
// plain:: (kernels_plain.h) is portable C++ and says what every kernel
// computes; x86/kernels_sse2.h and arm/kernels_neon.h compute the same bits
// with SSE2 and NEON and lean on the plain loops for the few samples around
// their vector loops. Which set is built is decided by the compiler's own
// macros alone (__SSE2__, __ARM_NEON), so any compiler that defines them,
// emscripten's SSE2 emulation included, gets the vector set; ZEK_PLAIN builds
// the plain set everywhere.
#ifndef ZEK_KERNELS_H
#define ZEK_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "samples are little-endian; this engine loads them in host order"
#endif

namespace {

// Buffers, effect data and waveforms may sit at any address, so samples go
// through memcpy, which compiles to a plain load or store.
inline int32_t load16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void store16(uint8_t* p, int64_t v)
{
    const auto s = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    std::memcpy(p, &s, 2);
}

// An attack or release over eight samples, lane by lane. Sample j's level is
// 100 x count / length, or 100 less that in a release, where count is its
// place in the envelope (from 1); 100 x count is carried as the level and
// the remainder, so that eight samples on are additions and one carry.
struct Ramp8 {
    int16_t level[8];  // of samples 0..7, 0..100 within the envelope
    uint16_t rem[8];   // 100 x count of each, modulo length
    uint16_t length;   // of the attack or release, 8..32767
    uint16_t carry;    // 800 % length
    int16_t jump;      // 800 / length, negated in a release: a level's move over eight samples, carries aside
    int16_t one;       // a carry's move: 1, or -1 in a release
    int16_t base;      // the gain factor: vol x mvol, below 32768

    void step()
    {
        for (int j = 0; j < 8; ++j) {
            const int32_t r = rem[j] + carry;  // below 2 x 32767
            const bool carried = r >= length;
            rem[j] = static_cast<uint16_t>(carried ? r - length : r);
            level[j] = static_cast<int16_t>(level[j] + jump + (carried ? one : 0));
        }
    }
};

// The most sources one mixBlock takes: their pointers and the buffer's fit
// the registers of every target; arm64 has registers for twice as many and
// x86-64 for half as many more, and every source more in a pass is one load
// and store of the buffer less.
#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(ZEK_PLAIN)
constexpr size_t kMixBlock = 16;
#elif defined(__x86_64__) && defined(__SSE2__) && !defined(ZEK_PLAIN)
constexpr size_t kMixBlock = 12;  // as many as x86-64's registers hold without spilling
#else
constexpr size_t kMixBlock = 8;
#endif

// f(std::integral_constant<size_t, k>()) for 8 <= K <= k <= kMixBlock.
template <size_t K, class F> inline void forBlockFrom(size_t k, F f)
{
    if constexpr (K == kMixBlock)
        f(std::integral_constant<size_t, K>());
    else if (k == K)
        f(std::integral_constant<size_t, K>());
    else
        forBlockFrom<K + 1>(k, f);
}

// f(std::integral_constant<size_t, k>()) for 1 <= k <= kMixBlock: picks the
// copy of a loop that is unrolled for k sources.
template <class F> inline void forBlockOf(size_t k, F f)
{
    switch (k) {
    case 1: f(std::integral_constant<size_t, 1>()); break;
    case 2: f(std::integral_constant<size_t, 2>()); break;
    case 3: f(std::integral_constant<size_t, 3>()); break;
    case 4: f(std::integral_constant<size_t, 4>()); break;
    case 5: f(std::integral_constant<size_t, 5>()); break;
    case 6: f(std::integral_constant<size_t, 6>()); break;
    case 7: f(std::integral_constant<size_t, 7>()); break;
    default: forBlockFrom<8>(k, f); break;
    }
}

}  // namespace

#include "kernels_plain.h"

#if !defined(ZEK_PLAIN) && defined(__SSE2__)
#include "x86/kernels_sse2.h"
namespace kern = sse2;
#define ZEK_KERNELS "sse2"
#elif !defined(ZEK_PLAIN) && defined(__ARM_NEON)
#include "arm/kernels_neon.h"
namespace kern = neon;
#define ZEK_KERNELS "neon"
#else
// Every Android ABI has SSE2 or NEON; a build without either has lost its flags.
#if defined(__ANDROID__) && !defined(ZEK_PLAIN)
#error "no SSE2 or NEON on an Android target: enable them, or define ZEK_PLAIN"
#endif
namespace kern = plain;
#define ZEK_KERNELS "plain"
#endif

#endif  // ZEK_KERNELS_H
