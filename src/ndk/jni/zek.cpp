// The zek sound engine: one call of zekbuf() fills one audio buffer with the
// playing sound-effect slots and the six tone channels of the score player.
//
// The output equals, clamp by clamp, the plain per-sample algorithm: clear the
// buffer, add slots 0..255 one after the other, then step the six channels
// sample by sample with the score and the master fade. It is computed with
// less work per sample:
//  - an effect is added with 16-bit saturating vector adds (SSE2 on x86-64,
//    NEON on ARM), which are exactly "add, then clamp to -32768..32767"; the
//    plain loops beside them are the portable path (the whole engine builds
//    without vector code when ZEK_PLAIN is defined) and say what the vector
//    code computes;
//  - the tone stage renders a channel in stretches over which nothing but
//    the waveform position moves: no score step, fade step, pitch-down step
//    or change of envelope level falls inside one, so level, gains and phase
//    are worked out once per stretch. Channels are rendered one after the
//    other over a stretch; each output sample still gets its additions in
//    channel order, each clamped at once.
//
// Everything but zekbuf() has internal linkage.
#include "zemint.h"

#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "samples are little-endian; this engine loads them in host order"
#endif

#if !defined(ZEK_PLAIN) && defined(__SSE2__)
#include <emmintrin.h>
#define ZEK_SSE2 1
#elif !defined(ZEK_PLAIN) && defined(__ARM_NEON)
#include <arm_neon.h>
#define ZEK_NEON 1
#endif
#define ZEK_VECTOR (ZEK_SSE2 || ZEK_NEON)

namespace {

constexpr int kChannels = 6;
constexpr int kTableSize = 85;

// A jump cycle without a wait would otherwise never end a step and hang the
// audio thread; a step that would apply one more event than this parks.
constexpr uint32_t kMaxEventsPerStep = 65536;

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

// ---- clearing and effect stage ----------------------------------------------

#if ZEK_SSE2
// Own stores rather than memset: the C library picks "rep stosb" for buffers
// of this size, whose cost grows with every byte.
void clear(uint8_t* buf, size_t size)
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
#else
void clear(uint8_t* buf, size_t size)
{
    // An empty buffer may come as a null pointer, which memset must not see.
    if (size != 0) std::memset(buf, 0, size);
}
#endif

// Adds n samples of src into dst, each sum clamped to -32768..32767.
void mixPlain(uint8_t* dst, const uint8_t* src, size_t n)
{
    for (size_t i = 0; i < n; ++i) store16(dst + 2 * i, int64_t{load16(dst + 2 * i)} + load16(src + 2 * i));
}

#if ZEK_SSE2
// The same with paddsw. The buffer is stepped to 16-byte alignment first
// (when it is 2-byte aligned, as it always is in practice) so that the add
// can read it straight from memory; the effect data may lie anywhere.
void mix(uint8_t* dst, const uint8_t* src, size_t n)
{
    size_t i = 0;
    if ((reinterpret_cast<uintptr_t>(dst) & 1) == 0) {
        i = ((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15) / 2;
        if (i > n) i = n;
        mixPlain(dst, src, i);
        if (i + 32 <= n) {
            auto* d = reinterpret_cast<__m128i*>(dst + 2 * i);
            const auto* s = reinterpret_cast<const __m128i*>(src + 2 * i);
            auto* const stop = d + (n - i) / 32 * 4;
            for (; d != stop; d += 4, s += 4) {
                const __m128i a = _mm_adds_epi16(_mm_load_si128(d), _mm_loadu_si128(s));
                const __m128i b = _mm_adds_epi16(_mm_load_si128(d + 1), _mm_loadu_si128(s + 1));
                const __m128i c = _mm_adds_epi16(_mm_load_si128(d + 2), _mm_loadu_si128(s + 2));
                const __m128i e = _mm_adds_epi16(_mm_load_si128(d + 3), _mm_loadu_si128(s + 3));
                _mm_store_si128(d, a);
                _mm_store_si128(d + 1, b);
                _mm_store_si128(d + 2, c);
                _mm_store_si128(d + 3, e);
            }
            i += (n - i) / 32 * 32;
        }
        for (; i + 8 <= n; i += 8) {
            auto* d = reinterpret_cast<__m128i*>(dst + 2 * i);
            const auto* s = reinterpret_cast<const __m128i*>(src + 2 * i);
            _mm_store_si128(d, _mm_adds_epi16(_mm_load_si128(d), _mm_loadu_si128(s)));
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            auto* d = reinterpret_cast<__m128i*>(dst + 2 * i);
            const auto* s = reinterpret_cast<const __m128i*>(src + 2 * i);
            _mm_storeu_si128(d, _mm_adds_epi16(_mm_loadu_si128(d), _mm_loadu_si128(s)));
        }
    }
    mixPlain(dst + 2 * i, src + 2 * i, n - i);
}
#elif ZEK_NEON
// The same with vqadd.s16; byte loads and stores take any alignment.
inline int16x8_t ld(const uint8_t* p) { return vreinterpretq_s16_u8(vld1q_u8(p)); }
inline void st(uint8_t* p, int16x8_t v) { vst1q_u8(p, vreinterpretq_u8_s16(v)); }

void mix(uint8_t* dst, const uint8_t* src, size_t n)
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
    mixPlain(dst + 2 * i, src + 2 * i, n - i);
}
#else
void mix(uint8_t* dst, const uint8_t* src, size_t n) { mixPlain(dst, src, n); }
#endif

// A slot that is not idle. Every change of its position or state goes
// through the host's hooks, and pos is read back after each one.
void playSlot(_EFF* e, uint16_t flag, uint8_t* buf, size_t size)
{
    if (flag > 1) {
        eff_pos(e, 0);
        eff_flag(e, 1);
    }
    const uint32_t pos = e->pos;
    const uint32_t esize = e->size;
    const uint8_t* dat = e->dat;
    if (dat == nullptr) {
        eff_pos(e, pos);
        eff_flag(e, 0);
        return;
    }
    // A pos beyond size leaves nothing to mix; the slot simply ends. Whole
    // samples only: an odd byte count leaves its last byte alone.
    const uint32_t left = esize > pos ? esize - pos : 0;
    const uint32_t cs = size < left ? static_cast<uint32_t>(size) : left;
    if (cs > 1) mix(buf, dat + pos, cs / 2);  // dat + pos only when it lies within dat
    eff_pos(e, pos + cs);
    if (e->size <= e->pos) eff_flag(e, 0);
}

void effectStage(uint8_t* buf, size_t size)
{
    // Most slots are idle: that path is one test and the hook call.
    for (_EFF* e = _eff; e != _eff + 256; ++e) {
        const uint16_t flag = e->flag;
        if (flag == 0)
            eff_pos(e, 0);
        else
            playSlot(e, flag, buf, size);
    }
}

// ---- score sequencer --------------------------------------------------------

int16_t* const* toneTable(uint8_t t)
{
    switch (t) {
    case 0: return TONE1;
    case 1: return TONE2;
    case 2: return TONE3;
    default: return TONE4;
    }
}

void setNote(uint8_t cn, uint8_t t, uint8_t n)
{
    _psg.ch[cn].tone = toneTable(t)[n % kTableSize];
}

uint32_t nextIndex(int32_t i)
{
    // nidx is signed; stepping past its top must wrap, not overflow.
    return static_cast<uint32_t>(i) + 1u;
}

bool isChannelEvent(uint8_t type)
{
    switch (type) {
    case NOTE_ENV1: case NOTE_ENV2: case NOTE_VOL:
    case NOTE_KEYON: case NOTE_KEYOFF: case NOTE_PDOWN:
        return true;
    default:
        return false;
    }
}

// One score step: applies the events up to the next wait and returns that
// wait, or 0 when the score is parked (end mark, undefined event, a channel
// outside the six, or too many events without a wait).
int32_t getNextNote()
{
    uint32_t applied = 0;
    for (;;) {
        const _NOTE& n = _psg.notes[_psg.nidx];
        const uint8_t type = n.type;
        const uint32_t val = n.val;

        if (type == NOTE_WAIT) {
            if (val == 0) return 0;
            _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
            return static_cast<int32_t>(val);
        }
        if (type == 0 || type > NOTE_NOP) return 0;
        if (isChannelEvent(type) && n.op1 >= kChannels) return 0;
        if (applied == kMaxEventsPerStep) return 0;
        ++applied;

        switch (type) {
        case NOTE_ENV1:
            _psg.ch[n.op1].env1 = val;
            break;
        case NOTE_ENV2:
            _psg.ch[n.op1].env2 = val;
            break;
        case NOTE_VOL:
            _psg.ch[n.op1].vol = static_cast<uint8_t>(val & 0xff);
            break;
        case NOTE_MVOL:
            _psg.mvol = static_cast<uint16_t>(val & 0xffff);
            break;
        case NOTE_KEYON: {
            _PSGCH& ch = _psg.ch[n.op1];
            ch.keyOn = 1;
            ch.count = 0;
            ch.cur = 0;
            ch.toneT = n.op2;
            ch.toneK = n.op3;
            setNote(n.op1, n.op2, n.op3);
            break;
        }
        case NOTE_KEYOFF:
            _psg.ch[n.op1].keyOn = 0;
            _psg.ch[n.op1].count = 0;
            break;
        case NOTE_PDOWN:
            _psg.ch[n.op1].pdown = val;
            _psg.ch[n.op1].pcnt = 0;
            break;
        case NOTE_JUMP:
            _psg.nidx = static_cast<int32_t>(val);
            break;
        default: // NOTE_NOP
            break;
        }
        _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
    }
}

// ---- tone stage -------------------------------------------------------------

constexpr uint64_t kNever = ~uint64_t{0};

inline uint64_t min64(uint64_t a, uint64_t b) { return a < b ? a : b; }

// A counter that is raised once a sample and steps when it exceeds period
// (not 0): after how many samples it steps, counting the stepping one.
uint64_t untilStep(uint32_t count, uint32_t period)
{
    if (period == UINT32_MAX) return kNever;  // nothing exceeds it
    if (count <= period) return uint64_t{period} - count + 1;
    if (count != UINT32_MAX) return 1;
    return uint64_t{period} + 2;  // wraps to 0 first
}

// The walk through a waveform's entries, two a sample.
struct Walk {
    const uint8_t* w;  // entry 0 (the waveform's [1])
    uint32_t len;
    uint32_t idx;      // below len
    uint32_t step;     // 2 modulo len, so one subtraction wraps
};

inline int32_t next(Walk& k)
{
    const int32_t s = load16(k.w + 2 * k.idx);
    k.idx += k.step;
    if (k.idx >= k.len) k.idx -= k.len;
    return s;
}

// The envelope levels of the samples to come. In an attack or release the
// level is 100 x count / env (release: 100 less that), count raised first.
// It is followed by adding 100 to the remainder each sample instead of
// dividing; in a sustain or after a release it is held.
struct Levels {
    uint32_t env;  // of the attack or release; unused when held
    uint32_t d;    // the next sample's 100 x count / env, or the held level
    uint64_t rem;  // and 100 x count - d x env
    bool attack;

    uint32_t pw() const { return attack ? d : 100 - d; }
    void step()
    {
        for (rem += 100; rem >= env; rem -= env) ++d;
    }
    bool holds8() const { return rem + 700 < env; }  // the next 8 share a level
    void step8()                                     // after holds8()
    {
        rem += 800;
        if (rem >= env) {
            rem -= env;
            ++d;
        }
    }
};

Levels moving(bool attack, uint32_t env, uint32_t count)
{
    const uint64_t num = 100 * (uint64_t{count} + 1);
    return Levels{env, static_cast<uint32_t>(num / env), num % env, attack};
}

Levels holding(uint32_t pw) { return Levels{0, pw, 0, true}; }

// Adds n samples of the walk, each vol x mvol x s x pw / 100 (base is
// vol x mvol) truncated and the sum clamped: the literal per-sample
// arithmetic, and the portable path.
template <bool Moving>
void tonePlain(uint8_t* out, Walk& k, size_t n, int64_t base, Levels& lv)
{
    for (size_t i = 0; i < n; ++i) {
        const int64_t gain = base * lv.pw();
        store16(out + 2 * i, load16(out + 2 * i) + gain * next(k) / 100);
        if (Moving) lv.step();
    }
}

#if ZEK_VECTOR
// Short waveforms are copied with 16 entries of their start again behind
// them, so that 16 entries can be loaded from any position without a wrap.
constexpr uint32_t kCopyMax = 256;
struct Scratch {
    const uint8_t* of[kChannels];
    alignas(16) int16_t w[kChannels][kCopyMax + 16];
    void reset()
    {
        for (auto& o : of) o = nullptr;
    }
};

// Eight samples at a time. With gain = vol x mvol x pw = 100 q + r (r below
// 100) and q, r, s of one sign or 0, gain x s / 100 truncated equals
// q x s + r x s / 100 truncated. For vol x mvol below 32768, q is too, so
// every term, and the buffer sample plus the contribution, fits 32 bits: a
// widening multiply, 32-bit adds and a saturating narrow give the clamped
// sum exactly. r x s is below 2^22 in magnitude, where the division by 100
// is a multiply. The walk's stride of two takes the even entries of 16
// loaded from its position.
#if ZEK_SSE2
// floor(a / 100) = a x ceil(2^32 / 100) >> 32 for 0 <= a < 2^22.
inline __m128i div100u(__m128i a)
{
    const __m128i m = _mm_set1_epi32(42949673);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), _mm_set_epi32(-1, 0, -1, 0));
    return _mm_or_si128(even, odd);
}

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

Gains uniform(int32_t q, int32_t r)
{
    return Gains{_mm_set1_epi32(q), _mm_set1_epi32(q), _mm_set1_epi32(r), _mm_set1_epi32(r)};
}

// From the levels of samples 0-3 and 4-7.
Gains perSample(__m128i pw0, __m128i pw1, int32_t base)
{
    const __m128i b = _mm_set1_epi32(base);
    const __m128i hundred = _mm_set1_epi32(100);
    const __m128i g0 = _mm_madd_epi16(pw0, b);
    const __m128i g1 = _mm_madd_epi16(pw1, b);
    const __m128i q0 = div100u(g0);
    const __m128i q1 = div100u(g1);
    return Gains{q0, q1, _mm_sub_epi32(g0, _mm_madd_epi16(q0, hundred)), _mm_sub_epi32(g1, _mm_madd_epi16(q1, hundred))};
}

Gains perSample(const int32_t* pw, int32_t base)
{
    return perSample(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pw)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(pw + 4)), base);
}

// Level d for the first `first` samples, d + 1 for the rest.
Gains acrossOne(uint32_t d, uint32_t first, bool attack, int32_t base)
{
    const __m128i lim = _mm_set1_epi32(static_cast<int32_t>(first) - 1);
    const __m128i dv = _mm_set1_epi32(static_cast<int32_t>(d));
    __m128i pw0 = _mm_sub_epi32(dv, _mm_cmpgt_epi32(_mm_set_epi32(3, 2, 1, 0), lim));
    __m128i pw1 = _mm_sub_epi32(dv, _mm_cmpgt_epi32(_mm_set_epi32(7, 6, 5, 4), lim));
    if (!attack) {
        pw0 = _mm_sub_epi32(_mm_set1_epi32(100), pw0);
        pw1 = _mm_sub_epi32(_mm_set1_epi32(100), pw1);
    }
    return perSample(pw0, pw1, base);
}

template <bool Frac>
inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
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
#else
// floor(a / 100) = 2 a x 21474837 >> 32 for 0 <= a < 2^22.
inline int32x4_t div100u(int32x4_t a) { return vqdmulhq_s32(a, vdupq_n_s32(21474837)); }

inline int32x4_t div100(int32x4_t y)
{
    const int32x4_t sign = vshrq_n_s32(y, 31);
    return vsubq_s32(veorq_s32(div100u(vabsq_s32(y)), sign), sign);
}

struct Gains {
    int16x4_t q0, q1, r0, r1;  // samples 0-3 and 4-7
};

Gains uniform(int32_t q, int32_t r)
{
    const int16x4_t qv = vdup_n_s16(static_cast<int16_t>(q));
    const int16x4_t rv = vdup_n_s16(static_cast<int16_t>(r));
    return Gains{qv, qv, rv, rv};
}

// From the levels of samples 0-3 and 4-7.
Gains perSample(int32x4_t pw0, int32x4_t pw1, int32_t base)
{
    const int32x4_t g0 = vmulq_n_s32(pw0, base);
    const int32x4_t g1 = vmulq_n_s32(pw1, base);
    const int32x4_t q0 = div100u(g0);
    const int32x4_t q1 = div100u(g1);
    return Gains{vmovn_s32(q0), vmovn_s32(q1), vmovn_s32(vmlsq_n_s32(g0, q0, 100)),
                 vmovn_s32(vmlsq_n_s32(g1, q1, 100))};
}

Gains perSample(const int32_t* pw, int32_t base) { return perSample(vld1q_s32(pw), vld1q_s32(pw + 4), base); }

// Level d for the first `first` samples, d + 1 for the rest.
Gains acrossOne(uint32_t d, uint32_t first, bool attack, int32_t base)
{
    static const int32_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32x4_t lim = vdupq_n_s32(static_cast<int32_t>(first) - 1);
    const int32x4_t dv = vdupq_n_s32(static_cast<int32_t>(d));
    int32x4_t pw0 = vsubq_s32(dv, vreinterpretq_s32_u32(vcgtq_s32(vld1q_s32(kLanes), lim)));
    int32x4_t pw1 = vsubq_s32(dv, vreinterpretq_s32_u32(vcgtq_s32(vld1q_s32(kLanes + 4), lim)));
    if (!attack) {
        pw0 = vsubq_s32(vdupq_n_s32(100), pw0);
        pw1 = vsubq_s32(vdupq_n_s32(100), pw1);
    }
    return perSample(pw0, pw1, base);
}

template <bool Frac>
inline void tone8(uint8_t* out, const uint8_t* src, const Gains& g)
{
    const int16x8_t s = vuzpq_s16(ld(src), ld(src + 16)).val[0];  // the even entries
    const int16x8_t o = ld(out);
    int32x4_t lo = vmlal_s16(vmovl_s16(vget_low_s16(o)), vget_low_s16(s), g.q0);
    int32x4_t hi = vmlal_s16(vmovl_s16(vget_high_s16(o)), vget_high_s16(s), g.q1);
    if (Frac) {
        lo = vaddq_s32(lo, div100(vmull_s16(vget_low_s16(s), g.r0)));
        hi = vaddq_s32(hi, div100(vmull_s16(vget_high_s16(s), g.r1)));
    }
    st(out, vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}
#endif

// The levels of the next eight samples (moving), as lanes.
inline void levels8(int32_t* pw, Levels& lv)
{
    // Locals: stores through the byte pointers of the buffer could alias
    // any field, which would keep them in memory.
    uint32_t d = lv.d;
    uint64_t rem = lv.rem;
    const uint32_t env = lv.env;
    if (env >= 100) {  // at most one level up a sample
        for (int j = 0; j < 8; ++j) {
            pw[j] = static_cast<int32_t>(d);
            rem += 100;
            const bool up = rem >= env;
            d += up;
            rem -= up ? env : 0;
        }
    } else {
        for (int j = 0; j < 8; ++j) {
            pw[j] = static_cast<int32_t>(d);
            for (rem += 100; rem >= env; rem -= env) ++d;
        }
    }
    if (!lv.attack)
        for (int j = 0; j < 8; ++j) pw[j] = 100 - pw[j];
    lv.d = d;
    lv.rem = rem;
}

// Adds n samples of the walk, eight at a time: at one level for the whole
// eight where it holds, else with a gain per sample. From is where the 16
// entries of each group are loaded: a copy (any position) or the waveform
// itself (not within 16 of its end).
template <bool Moving, bool Copy>
size_t toneGroups(uint8_t* out, const uint8_t* from, Walk& k, size_t n, int32_t base, Levels& levels)
{
    Levels lv = levels;  // a local, kept out of memory that the buffer's stores might alias
    const uint32_t len = k.len;
    const uint32_t step8 = 16 % len;
    uint32_t idx = k.idx;
    uint32_t heldPw = ~0u;
    bool heldFrac = false;
    Gains held{};
    alignas(16) int32_t pw[8];
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (!Copy && idx + 16 > len) break;
        if (!Moving || lv.holds8()) {
            const uint32_t p = lv.pw();
            if (p != heldPw) {
                heldPw = p;
                const int32_t gain = base * static_cast<int32_t>(p);
                held = uniform(gain / 100, gain % 100);
                heldFrac = gain % 100 != 0;
            }
            if (heldFrac)
                tone8<true>(out + 2 * i, from + 2 * idx, held);
            else if (heldPw != 0)
                tone8<false>(out + 2 * i, from + 2 * idx, held);
            if (Moving) lv.step8();
        } else if (lv.env >= 800) {
            // A slow envelope changes its level once within the eight.
            const auto first = static_cast<uint32_t>((lv.env - lv.rem + 99) / 100);
            tone8<true>(out + 2 * i, from + 2 * idx, acrossOne(lv.d, first, lv.attack, base));
            lv.rem = lv.rem + 800 - lv.env;
            ++lv.d;
        } else {
            levels8(pw, lv);
            tone8<true>(out + 2 * i, from + 2 * idx, perSample(pw, base));
        }
        idx += step8;
        if (idx >= len) idx -= len;
    }
    k.idx = idx;
    levels = lv;
    return i;
}

// Adds n samples of the walk; the last group of fewer than eight is done
// like the others with the gain 0 in the lanes beyond n (adding 0 leaves a
// sample as it is), when 16 bytes of the buffer are there.
template <bool Moving>
void toneRun(uint8_t* out, const uint8_t* end, Walk& k, size_t n, int64_t base, Levels& lv, int c,
             Scratch& sc)
{
    if (base >= 32768 || n < 8) {
        tonePlain<Moving>(out, k, n, base, lv);
        return;
    }
    const auto b = static_cast<int32_t>(base);
    const uint32_t len = k.len;
    const uint8_t* from = k.w;
    size_t i = 0;
    if (len <= kCopyMax) {
        int16_t* w = sc.w[c];
        if (sc.of[c] != k.w) {
            std::memcpy(w, k.w, 2 * size_t{len});
            if (len >= 16)
                std::memcpy(w + len, w, 32);
            else
                for (uint32_t j = len; j < len + 16; ++j) w[j] = w[j - len];
            sc.of[c] = k.w;
        }
        from = reinterpret_cast<const uint8_t*>(w);
        i = toneGroups<Moving, true>(out, from, k, n, b, lv);
    } else {
        // Past the groups that fit before the waveform's end, a few samples
        // one by one carry the walk over the wrap.
        for (;;) {
            i += toneGroups<Moving, false>(out + 2 * i, from, k, n - i, b, lv);
            if (n - i < 8) break;
            const size_t wrap = (len - k.idx + 1) / 2;  // samples until the walk wraps
            const size_t one = wrap < n - i ? wrap : n - i;
            tonePlain<Moving>(out + 2 * i, k, one, base, lv);
            i += one;
        }
    }
    const size_t t = n - i;
    if (t == 0) return;
    if (end - (out + 2 * i) >= 16 && (len <= kCopyMax || k.idx + 16 <= len)) {
        alignas(16) int32_t pw[8] = {};
        for (size_t j = 0; j < t; ++j) {
            pw[j] = static_cast<int32_t>(lv.pw());
            if (Moving) lv.step();
        }
        tone8<true>(out + 2 * i, from + 2 * k.idx, perSample(pw, b));
    } else {
        tonePlain<Moving>(out + 2 * i, k, t, base, lv);
    }
}
#else
struct Scratch {
    void reset() {}
};

template <bool Moving>
void toneRun(uint8_t* out, const uint8_t*, Walk& k, size_t n, int64_t base, Levels& lv, int, Scratch&)
{
    tonePlain<Moving>(out, k, n, base, lv);
}
#endif

// Renders n samples of channel c, a stretch at a time. No score step and no
// fade step falls before the last of the n samples, so the channel's gains
// hold; a stretch ends where its own pitch-down steps or its envelope ends.
void channelSpan(int c, uint8_t* out, uint64_t n, const uint8_t* end, Scratch& sc)
{
    _PSGCH& ch = _psg.ch[c];
    const int64_t base = int64_t{ch.vol} * _psg.mvol;
    while (n > 0) {
        // Skipped like the literal step: a channel without a waveform stays
        // as it is, and only its own pitch-down, which it does not step, could
        // give it another one within n samples.
        const auto* tone = reinterpret_cast<const uint8_t*>(ch.tone);
        if (tone == nullptr) return;
        const int32_t len = load16(tone);
        if (len <= 0) return;

        const uint32_t idx = ch.cur % static_cast<uint32_t>(len);
        const uint64_t toStep = ch.pdown != 0 ? untilStep(ch.pcnt, ch.pdown) : kNever;
        const bool attack = ch.keyOn != 0;
        const uint32_t env = attack ? ch.env1 : ch.env2;
        const bool enveloping = ch.count < env;
        const uint64_t m = min64(n, min64(enveloping ? uint64_t{env} - ch.count : kNever, toStep));
        if (base != 0 && (enveloping || attack)) {
            Walk k{tone + 2, static_cast<uint32_t>(len), idx, 2 % static_cast<uint32_t>(len)};
            Levels lv = enveloping ? moving(attack, env, ch.count) : holding(100);
            if (enveloping)
                toneRun<true>(out, end, k, static_cast<size_t>(m), base, lv, c, sc);
            else
                toneRun<false>(out, end, k, static_cast<size_t>(m), base, lv, c, sc);
        }
        ch.cur = static_cast<uint32_t>((idx + 2 * (m - 1)) % static_cast<uint32_t>(len)) + 2;
        if (enveloping) {
            ch.count += static_cast<uint32_t>(m);
            const auto d = static_cast<int16_t>(100 * uint64_t{ch.count} / env);
            _psg.wav[c] = static_cast<int16_t>(attack ? d : 100 - d);
        } else {
            _psg.wav[c] = attack ? 100 : 0;
        }
        if (m == toStep) {
            ch.pcnt = 0;
            if (ch.toneK != 0) --ch.toneK;
            setNote(static_cast<uint8_t>(c), ch.toneT, ch.toneK);
        } else if (ch.pdown != 0) {
            ch.pcnt += static_cast<uint32_t>(m);
        }
        out += 2 * m;
        n -= m;
    }
}

void toneStage(uint8_t* buf, size_t size)
{
    _PSG& p = _psg;
    if (p.play == 0 || p.notes == nullptr) {
        for (int c = 0; c < kChannels; ++c) p.wav[c] = 0;
        p.stopped = 1;
        return;
    }
    if (p.waitTime == 0) {
        p.waitTime = static_cast<uint32_t>(getNextNote());
        if (p.waitTime == 0) return;
    }
    if (p.mvol == 0) return;

    Scratch sc;
    sc.reset();
    const uint8_t* const end = buf + size;
    uint64_t left = size / 2;
    while (left > 0) {
        // A span ends with the sample after which the score or the fade
        // steps: either changes what the channels play next.
        const uint64_t toFade = p.fade != 0 ? untilStep(p.fcnt, p.fade) : kNever;
        const uint64_t n = min64(left, min64(p.waitTime, toFade));
        for (int c = 0; c < kChannels; ++c) channelSpan(c, buf, n, end, sc);
        buf += 2 * n;
        left -= n;

        // The fade counts all samples but the last now: a score that parks
        // after the last one ends the call before that sample's fade step.
        if (p.fade != 0) p.fcnt += static_cast<uint32_t>(n - 1);
        p.waitTime -= static_cast<uint32_t>(n);
        if (p.waitTime == 0) {
            p.waitTime = static_cast<uint32_t>(getNextNote());
            if (p.waitTime == 0) return;
        }
        if (n == toFade) {
            p.fcnt = 0;
            if (p.mvol != 0) --p.mvol;
        } else if (p.fade != 0) {
            ++p.fcnt;
        }
    }
}

} // namespace

extern "C" void zekbuf(uint8_t* buf, size_t size)
{
    clear(buf, size);
    if (_pause != 0) return;
    if (zem_getmute() != 0) return;
    effectStage(buf, size);
    toneStage(buf, size);
}
