// SPDX-License-Identifier: Zlib
// Differential test: the engine against the literal reference renderer, on
// many random host states and scores (seeded, so every failure reproduces),
// in one buffer size and in many, with the host changing things between
// calls. Buffers, hook call sequences and the final state must be identical.
#include "recording_host.h"
#include "ref.h"
#include "workloads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using zekref::RefState;

namespace {

// Memory whose last byte lies right before an inaccessible page: a read or a
// write one byte past it faults, even a write that puts back what was there.
class PageEnd {
public:
    explicit PageEnd(size_t n)
    {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        span_ = (n + page - 1) / page * page + page;
        void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<uint8_t*>(m);
        if (mprotect(base_ + span_ - page, page, PROT_NONE) != 0) throw std::bad_alloc();
        data_ = base_ + span_ - page - n;
    }
    ~PageEnd() { munmap(base_, span_); }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t span_;
};

// A buffer at a chosen misalignment, with guard bytes around it that must
// survive the call, prefilled with junk that the call must clear.
struct Guarded {
    std::vector<uint8_t> mem;
    size_t off;
    Guarded(size_t size, size_t misalign) : mem(size + 96, 0xA5), off(32 + misalign) {}
    uint8_t* data() { return mem.data() + off; }
    bool guardsIntact(size_t size) const
    {
        for (size_t i = 0; i < mem.size(); ++i)
            if ((i < off || i >= off + size) && mem[i] != 0xA5) return false;
        return true;
    }
};

// Renders one buffer through both and reports the first difference. With
// atPageEnd the engine's buffer ends where memory ends.
::testing::AssertionResult renderBoth(RefState& st, size_t size, size_t misalign, bool atPageEnd = false)
{
    zekref::loadGlobals(st);
    Guarded eng(size, misalign), ref(size, misalign);
    PageEnd edge(size);
    uint8_t* out = eng.data();
    if (atPageEnd) {
        out = edge.data();
        std::memset(out, 0xA5, size);
    }
    const std::string diff = zekref::compareRender(st, out, ref.data(), size);
    if (!eng.guardsIntact(atPageEnd ? 0 : size)) return ::testing::AssertionFailure() << "engine wrote outside buf";
    if (!diff.empty()) return ::testing::AssertionFailure() << diff;
    return ::testing::AssertionSuccess();
}

// ---- random host states -----------------------------------------------------

struct Rng {
    uint64_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint32_t any32() { return next() ^ (next() << 16); }
};

// Memory the random states point into; blocks never move once made.
struct Pool {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> waves;
    std::vector<std::unique_ptr<std::vector<_NOTE>>> scores;
    std::vector<std::unique_ptr<PageEnd>> ends;

    // n bytes that end where memory ends.
    uint8_t* atPageEnd(size_t n)
    {
        ends.push_back(std::make_unique<PageEnd>(n));
        return ends.back()->data();
    }
};

int16_t* makeWave(Pool& pool, Rng& r)
{
    int32_t len;
    const uint32_t pick = r.below(100);
    if (pick < 5)
        len = -static_cast<int32_t>(r.below(3)) - (r.chance(50) ? 0 : 32767);  // 0 or below
    else if (pick < 15)
        len = 1 + static_cast<int32_t>(r.below(3));
    else if (pick < 17)
        len = 1000 + static_cast<int32_t>(r.below(31768));
    else
        len = 1 + static_cast<int32_t>(r.below(400));
    // Entries as little-endian bytes, now and then at an odd address, now
    // and then right before the end of memory.
    const size_t entries = static_cast<size_t>(len > 0 ? len : 0) + 1;
    const size_t odd = r.chance(10) ? 1 : 0;
    uint8_t* w;
    if (r.chance(25)) {
        w = pool.atPageEnd(2 * entries);
    } else {
        pool.waves.push_back(std::make_unique<std::vector<uint8_t>>(2 * entries + 1));
        w = pool.waves.back()->data() + odd;
    }
    const uint32_t amp = r.chance(30) ? 65536 : r.chance(50) ? 64 : 4096;
    for (size_t i = 0; i < entries; ++i) {
        const int32_t v =
            i == 0 ? (len < -32768 ? -32768 : len) : static_cast<int32_t>(r.below(amp)) - static_cast<int32_t>(amp / 2);
        w[2 * i] = static_cast<uint8_t>(v);
        w[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    }
    return reinterpret_cast<int16_t*>(w);
}

void makeTables(RefState& st, Pool& pool, Rng& r)
{
    std::vector<int16_t*> some;
    const uint32_t n = 3 + r.below(30);
    for (uint32_t i = 0; i < n; ++i) some.push_back(makeWave(pool, r));
    const uint32_t nulls = r.below(40);
    for (auto& set : st.tone)
        for (auto& e : set) e = r.below(100) < nulls ? nullptr : some[r.below(n)];
}

uint32_t smallOrHuge(Rng& r, uint32_t small)
{
    const uint32_t pick = r.below(100);
    if (pick < 15) return 0;
    if (pick < 35) return r.below(small < 150 ? small : 150) + 1;
    if (pick < 85) return r.below(small) + 1;
    if (pick < 92) return r.any32();
    return 0xFFFFFFFFu - r.below(3);
}

// A step counter: usually below its period, sometimes anywhere, sometimes
// about to wrap.
uint32_t counter(Rng& r, uint32_t period)
{
    const uint32_t pick = r.below(100);
    if (pick < 70) return r.below(period);
    if (pick < 85) return r.any32();
    return 0xFFFFFFFFu - r.below(2);
}

void randomSlot(Pool& pool, Rng& r, _EFF& e)
{
    const uint32_t pick = r.below(100);
    e.flag = pick < 40 ? 0 : pick < 70 ? 1 : pick < 90 ? 2 : static_cast<uint16_t>(r.any32());
    if (r.chance(5)) {
        e.dat = nullptr;
        e.size = r.below(5000);
        e.pos = r.below(6000);
        return;
    }
    const uint32_t len = r.chance(10) ? r.below(8) : r.below(r.chance(20) ? 40000 : 6000);
    e.size = len;        // often odd
    if (r.chance(25)) {  // the data ends where memory ends
        e.dat = pool.atPageEnd(len);
        for (uint32_t i = 0; i < len; ++i) e.dat[i] = static_cast<uint8_t>(r.next());
        e.pos = r.chance(60) ? 0 : r.below(len + 1);
        return;
    }
    auto block = std::make_unique<std::vector<uint8_t>>(len + 16);
    for (auto& b : *block) b = static_cast<uint8_t>(r.next());
    const uint32_t off = r.below(16);
    e.dat = block->data() + off;
    const uint32_t pp = r.below(100);
    e.pos = pp < 60 ? 0 : pp < 90 ? r.below(len + 1) : len + 1 + r.below(100);
    pool.data.push_back(std::move(block));
}

void randomChannel(Pool& pool, Rng& r, RefState& st, _PSGCH& c)
{
    const uint32_t pick = r.below(100);
    if (pick < 20)
        c.tone = nullptr;
    else if (pick < 30)
        c.tone = makeWave(pool, r);
    else
        c.tone = st.tone[r.below(4)][r.below(ZEK_KEYS)];
    c.vol = static_cast<uint8_t>(r.next());
    c.key = static_cast<uint8_t>(r.next());
    c.keyOn = r.chance(50) ? 0 : r.chance(80) ? 1 : static_cast<uint8_t>(r.next());
    c.cur = r.chance(70) ? r.below(1000) : r.any32();
    c.env1 = smallOrHuge(r, 3000);
    c.env2 = smallOrHuge(r, 3000);
    c.count = r.chance(50) ? r.below(3000) : r.chance(50) ? c.env1 - r.below(3) : r.any32();
    c.toneT = static_cast<uint8_t>(r.chance(80) ? r.below(4) : r.next());
    c.toneK = static_cast<uint8_t>(r.next());
    c.pdown = r.chance(50) ? 0 : smallOrHuge(r, 200);
    c.pcnt = counter(r, 200);
}

// A score that keeps every step inside its records: its last event is an end
// mark, a jump or an undefined event, and jumps land inside it.
_NOTE* randomScore(Pool& pool, Rng& r, uint32_t& length)
{
    auto s = std::make_unique<std::vector<_NOTE>>();
    const uint32_t len = 1 + r.below(r.chance(20) ? 400 : 60);
    const uint32_t channelsOut = r.below(4);  // percent of channel events naming channel 6..255
    for (uint32_t i = 0; i + 1 < len; ++i) {
        _NOTE n{};
        const uint32_t pick = r.below(100);
        n.type = pick < 10   ? NOTE_ENV1
                 : pick < 20 ? NOTE_ENV2
                 : pick < 30 ? NOTE_VOL
                 : pick < 35 ? NOTE_MVOL
                 : pick < 50 ? NOTE_KEYON
                 : pick < 58 ? NOTE_KEYOFF
                 : pick < 80 ? NOTE_WAIT
                 : pick < 88 ? NOTE_PDOWN
                 : pick < 91 ? NOTE_JUMP
                 : pick < 99 ? NOTE_NOP
                             : static_cast<uint8_t>(r.chance(50) ? 0 : 11 + r.below(245));
        n.op1 = static_cast<uint8_t>(r.below(100) < channelsOut ? ZEK_CHANNELS + r.below(256 - ZEK_CHANNELS)
                                                                : r.below(ZEK_CHANNELS));
        n.op2 = static_cast<uint8_t>(r.chance(70) ? r.below(4) : r.next());
        n.op3 = static_cast<uint8_t>(r.next());
        switch (n.type) {
        case NOTE_ENV1:
        case NOTE_ENV2: n.val = smallOrHuge(r, 2000); break;
        case NOTE_PDOWN: n.val = r.chance(40) ? 0 : smallOrHuge(r, 100); break;
        case NOTE_MVOL: n.val = r.chance(60) ? r.below(400) : r.any32(); break;
        case NOTE_WAIT: n.val = r.chance(3) ? 0 : r.chance(90) ? 1 + r.below(700) : r.any32(); break;
        case NOTE_JUMP: n.val = static_cast<uint32_t>(static_cast<int32_t>(r.below(len)) - 1); break;
        default: n.val = r.any32(); break;
        }
        s->push_back(n);
    }
    _NOTE last{};
    const uint32_t pick = r.below(3);
    if (pick == 0)
        last = {NOTE_WAIT, 0, 0, 0, 0};
    else if (pick == 1)
        last = {NOTE_JUMP, 0, 0, 0, static_cast<uint32_t>(static_cast<int32_t>(r.below(len)) - 1)};
    else
        last = {static_cast<uint8_t>(r.chance(50) ? 0 : 11 + r.below(245)), 0, 0, 0, 0};
    s->push_back(last);
    length = len;
    pool.scores.push_back(std::move(s));
    return pool.scores.back()->data();
}

void randomPlayer(RefState& st, Pool& pool, Rng& r)
{
    _PSG& p = st.psg;
    uint32_t len = 0;
    p.notes = r.chance(8) ? nullptr : randomScore(pool, r, len);
    p.nidx = static_cast<int32_t>(r.below(len == 0 ? 1 : len));
    p.play = r.chance(10) ? 0 : static_cast<uint8_t>(r.chance(80) ? 1 : r.next());
    p.mask = static_cast<uint8_t>(r.next());
    const uint32_t mv = r.below(100);
    p.mvol = mv < 10   ? 0
             : mv < 20 ? 1
             : mv < 80 ? static_cast<uint16_t>(r.below(400))
                       : static_cast<uint16_t>(r.next());
    p.waitTime = r.chance(30) ? 0 : r.chance(50) ? 1 + r.below(5) : smallOrHuge(r, 3000);
    for (auto& w : p.wav) w = static_cast<int16_t>(r.next());
    p.stopped = static_cast<int32_t>(r.below(3));
    p.fade = r.chance(50) ? 0 : smallOrHuge(r, 60);
    p.fcnt = counter(r, 60);
    for (auto& c : p.ch) randomChannel(pool, r, st, c);
}

void randomWorld(RefState& st, Pool& pool, Rng& r)
{
    st.pause = 0;
    st.mute = 0;
    makeTables(st, pool, r);
    for (auto& e : st.eff) e = _EFF{};
    const uint32_t busy = r.below(100);  // percent of slots that get a random state
    for (auto& e : st.eff)
        if (r.below(100) < busy) randomSlot(pool, r, e);
    randomPlayer(st, pool, r);
}

// What a host does between two buffers: start, stop and replace effects,
// pause, mute, restart or retune the score.
void hostChanges(RefState& st, Pool& pool, Rng& r)
{
    if (r.chance(40)) {
        const uint32_t n = 1 + r.below(20);
        for (uint32_t i = 0; i < n; ++i) {
            _EFF& e = st.eff[r.below(ZEK_SLOTS)];
            const uint32_t pick = r.below(4);
            if (pick == 0)
                e.flag = static_cast<uint16_t>(2 + r.below(65534));
            else if (pick == 1)
                e.flag = 0;
            else
                randomSlot(pool, r, e);
        }
    }
    if (r.chance(5)) st.pause = static_cast<uint8_t>(st.pause ? 0 : 1 + r.below(255));
    if (r.chance(5)) st.mute = st.mute ? 0 : static_cast<int>(r.any32() | 1);
    if (r.chance(5)) st.psg.play = static_cast<uint8_t>(!st.psg.play);
    if (r.chance(5)) st.psg.mvol = static_cast<uint16_t>(r.below(300));
    if (r.chance(5)) st.psg.waitTime = 0;
    if (r.chance(4)) st.psg.fade = r.chance(50) ? 0 : r.below(80);
    if (r.chance(4)) randomChannel(pool, r, st, st.psg.ch[r.below(ZEK_CHANNELS)]);
    if (r.chance(3)) randomPlayer(st, pool, r);
    if (r.chance(2)) makeTables(st, pool, r);
}

size_t randomSize(Rng& r)
{
    static const size_t kSizes[] = {0, 1, 2, 3, 17, 512, 4096};
    return r.chance(60) ? kSizes[r.below(7)] : r.below(5000);
}

// ---- the tests --------------------------------------------------------------

void runSeeds(uint64_t first, int seeds, int calls, bool oneSize)
{
    for (int k = 0; k < seeds; ++k) {
        const uint64_t seed = first + static_cast<uint64_t>(k);
        Rng r{seed * 0x9E3779B97F4A7C15ull + 1};
        Pool pool;
        auto st = std::make_unique<RefState>();
        randomWorld(*st, pool, r);
        const size_t fixed = randomSize(r);
        for (int call = 0; call < calls; ++call) {
            const size_t size = oneSize ? fixed : randomSize(r);
            const size_t misalign = r.chance(70) ? 0 : r.below(16);
            const auto res = renderBoth(*st, size, misalign, r.chance(30));
            ASSERT_TRUE(res) << "seed " << seed << ", call " << call << ", size " << size << ", misalignment "
                             << misalign;
            if (r.chance(50)) hostChanges(*st, pool, r);
        }
    }
}

TEST(Differential, RandomStatesOneBufferSize) { runSeeds(1, 400, 16, true); }

TEST(Differential, RandomStatesManyBufferSizes) { runSeeds(100000, 400, 16, false); }

// Long scores with channels held for thousands of samples: the stretches an
// optimised tone stage renders in one go.
TEST(Differential, LongScoresWithoutEffects)
{
    for (uint64_t seed = 500; seed < 540; ++seed) {
        Rng r{seed * 0x9E3779B97F4A7C15ull + 7};
        Pool pool;
        auto st = std::make_unique<RefState>();
        randomWorld(*st, pool, r);
        for (auto& e : st->eff) e = _EFF{};
        st->psg.play = 1;
        if (st->psg.notes == nullptr) {
            uint32_t len;
            st->psg.notes = randomScore(pool, r, len);
            st->psg.nidx = 0;
        }
        for (int call = 0; call < 30; ++call) {
            const size_t size = r.chance(50) ? 4096 : r.below(9000);
            ASSERT_TRUE(renderBoth(*st, size, 0, r.chance(50))) << "seed " << seed << ", call " << call;
        }
    }
}

// Attacks and releases of the lengths where the tone stage changes its
// way: around 100 and 800 samples (levels that move more than once a sample,
// or once in a group of eight), around 32768 (levels moved on in 16-bit
// lanes, or runs at one level), and long ones whose level steps every few
// hundred or thousand samples; rendered through many of those steps, with
// gains whose contributions fit 16 bits and gains whose do not.
TEST(Differential, EnvelopesOfEveryLength)
{
    const uint32_t lengths[] = {8, 99, 100, 101, 799, 800, 801, 4000, 32767, 32768, 40000, 250000};
    uint64_t seed = 900;
    for (uint32_t length : lengths) {
        for (int loud = 0; loud < 2; ++loud) {
            Rng r{++seed};
            Pool pool;
            auto st = std::make_unique<RefState>();
            makeTables(*st, pool, r);
            auto score = std::make_unique<std::vector<_NOTE>>();
            score->push_back({NOTE_WAIT, 0, 0, 0, 0x7FFFFFFF});
            score->push_back({NOTE_WAIT, 0, 0, 0, 0});
            st->psg.notes = score->data();
            pool.scores.push_back(std::move(score));
            st->psg.play = 1;
            st->psg.mvol = static_cast<uint16_t>(loud ? 300 : 8);
            for (int c = 0; c < 6; ++c) {
                _PSGCH& ch = st->psg.ch[c];
                ch.tone = makeWave(pool, r);
                ch.vol = static_cast<uint8_t>(loud ? 200 : 3 + r.below(20));
                ch.keyOn = c % 2 == 0;
                ch.env1 = length;
                ch.env2 = length;
                ch.count = c < 2 ? 0 : r.below(length);
                ch.cur = r.below(1000);
                ch.pdown = c == 5 ? 1000 : 0;
            }
            for (int call = 0; call < 24; ++call)
                ASSERT_TRUE(renderBoth(*st, 4096, 0, call % 3 == 0)) << "length " << length << ", call " << call;
        }
    }
}

// The sequencer's bound: 65536 events are applied in one step, the 65537th
// parks the score on itself.
TEST(Differential, EventBound)
{
    for (uint32_t nops : {65535u, 65536u, 65537u}) {
        Pool pool;
        auto st = std::make_unique<RefState>();
        Rng r{nops};
        makeTables(*st, pool, r);
        auto s = std::make_unique<std::vector<_NOTE>>(nops, _NOTE{NOTE_NOP, 0, 0, 0, 0});
        s->push_back({NOTE_WAIT, 0, 0, 0, 9});
        s->push_back({NOTE_JUMP, 0, 0, 0, 0xFFFFFFFFu});
        st->psg.notes = s->data();
        st->psg.play = 1;
        st->psg.mvol = 3;
        pool.scores.push_back(std::move(s));
        for (int call = 0; call < 3; ++call) ASSERT_TRUE(renderBoth(*st, 64, 0)) << nops << " nops";
    }
}

// The benchmark workloads, over many buffers of both benchmark sizes.
TEST(Differential, Workloads)
{
    for (auto kind : zekwork::kAll) {
        for (size_t size : {size_t{4096}, size_t{512}}) {
            zekwork::Memory mem;
            auto st = std::make_unique<RefState>();
            int16_t** tables[4] = {st->tone[0], st->tone[1], st->tone[2], st->tone[3]};
            zekwork::setup(kind, mem, st->eff, st->psg, tables);
            st->pause = 0;
            st->mute = 0;
            const int calls = size == 4096 ? 60 : 200;
            for (int call = 0; call < calls; ++call) {
                ASSERT_TRUE(renderBoth(*st, size, 0)) << zekwork::name(kind) << ", call " << call;
                zekwork::between(mem, st->eff);
            }
        }
    }
}

}  // namespace
