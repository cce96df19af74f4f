// SPDX-License-Identifier: Zlib
// Sound-effect slots: gates, hook call order, mixing and saturation.
#include "engine_test.h"

#include <cstring>
#include <memory>

using zekhost::calls;
using zekhost::callsFor;
using zekhost::flag;
using zekhost::mute;
using zekhost::pos;

namespace {

void play(int slot, std::vector<uint8_t>& dat, uint16_t f, uint32_t p = 0)
{
    _eff[slot].dat = dat.data();
    _eff[slot].size = static_cast<uint32_t>(dat.size());
    _eff[slot].flag = f;
    _eff[slot].pos = p;
}

}  // namespace

TEST_F(Engine, AllZeroGlobalsRenderSilenceAndRewindEverySlotInOrder)
{
    auto out = render(64);
    EXPECT_EQ(out, std::vector<int16_t>(64, 0));
    ASSERT_EQ(calls.size(), 257u);
    EXPECT_EQ(calls[0], mute(0));
    for (int i = 0; i < ZEK_SLOTS; ++i) EXPECT_EQ(calls[size_t(1 + i)], pos(i, 0)) << i;
    EXPECT_EQ(_psg.stopped, 1);
}

TEST_F(Engine, PauseAndMuteGiveSilenceAndTouchNothing)
{
    static const int16_t wave[] = {1, 1000};
    std::vector<uint8_t> dat = le({500, 500, 500, 500});
    _NOTE score[] = {keyon(0, 0, 0), rest(100), ev(NOTE_VOL, 0, 9), rest(0)};

    for (int gate = 0; gate < 2; ++gate) {
        SCOPED_TRACE(gate == 0 ? "paused" : "muted");
        zekhost::reset();
        TONE1[0] = const_cast<int16_t*>(wave);
        play(3, dat, 1, 2);
        play(4, dat, 2, 2);
        _psg.notes = score;
        _psg.play = 1;
        _psg.mvol = 1;
        _psg.ch[0].vol = 1;
        _psg.ch[0].cur = 7;
        if (gate == 0) {
            _pause = 1;
            zekhost::muted = 1;  // must not even be asked
        } else {
            zekhost::muted = 5;
        }
        _PSG before;
        std::memcpy(&before, &_psg, sizeof before);

        EXPECT_EQ(render(8), std::vector<int16_t>(8, 0));
        if (gate == 0)
            EXPECT_TRUE(calls.empty());
        else
            EXPECT_EQ(calls, std::vector<zekhost::Call>{mute(5)});
        EXPECT_EQ(_eff[3].pos, 2u);
        EXPECT_EQ(_eff[3].flag, 1u);
        EXPECT_EQ(_eff[4].pos, 2u);
        EXPECT_EQ(_eff[4].flag, 2u);
        EXPECT_EQ(std::memcmp(&before, &_psg, sizeof before), 0);
    }
}

TEST_F(Engine, EffectStartedAndEndedInOneCall)
{
    // 50 samples left in a buffer of 2048: mixed into the first 50 only.
    std::vector<int16_t> s(50);
    for (size_t i = 0; i < 50; ++i) s[i] = static_cast<int16_t>(int(i) * 7 - 100);
    std::vector<uint8_t> dat = le(s);
    play(9, dat, 2, 40);

    auto out = render(2048);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 50), s);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 50, out.end()), std::vector<int16_t>(1998, 0));
    EXPECT_EQ(callsFor(9), (std::vector<zekhost::Call>{pos(9, 0), flag(9, 1), pos(9, 100), flag(9, 0)}));

    // Idle from now on: rewound every call, nothing mixed.
    calls.clear();
    EXPECT_EQ(render(4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(callsFor(9), std::vector<zekhost::Call>{pos(9, 0)});
}

TEST_F(Engine, EffectPlaysAcrossBuffersAndEndsInTheCallThatReachesItsSize)
{
    std::vector<int16_t> s(12);
    for (size_t i = 0; i < 12; ++i) s[i] = static_cast<int16_t>(1000 + i);
    std::vector<uint8_t> dat = le(s);
    play(0, dat, 2);

    EXPECT_EQ(render(4), std::vector<int16_t>(s.begin(), s.begin() + 4));
    EXPECT_EQ(callsFor(0), (std::vector<zekhost::Call>{pos(0, 0), flag(0, 1), pos(0, 8)}));
    calls.clear();
    EXPECT_EQ(render(4), std::vector<int16_t>(s.begin() + 4, s.begin() + 8));
    EXPECT_EQ(callsFor(0), std::vector<zekhost::Call>{pos(0, 16)});
    calls.clear();
    // The remaining bytes equal the buffer: it ends now, not one call later.
    EXPECT_EQ(render(4), std::vector<int16_t>(s.begin() + 8, s.end()));
    EXPECT_EQ(callsFor(0), (std::vector<zekhost::Call>{pos(0, 24), flag(0, 0)}));
}

TEST_F(Engine, StartRequestRestartsAPlayingSlotAndFlagOnePlaysFromPos)
{
    std::vector<uint8_t> dat = le({1, 2, 3, 4, 5, 6});
    play(0, dat, 7, 8);  // restart request in the middle of the data
    play(1, dat, 1, 8);  // set playing by the host: goes on from pos
    auto out = render(2);
    EXPECT_EQ(out, (std::vector<int16_t>{1 + 5, 2 + 6}));
    EXPECT_EQ(callsFor(0), (std::vector<zekhost::Call>{pos(0, 0), flag(0, 1), pos(0, 4)}));
    EXPECT_EQ(callsFor(1), (std::vector<zekhost::Call>{pos(1, 12), flag(1, 0)}));
}

TEST_F(Engine, SaturationAfterEveryAdditionInSlotOrder)
{
    std::vector<uint8_t> a = le({30000, -30000, 100});
    std::vector<uint8_t> b = le({30000, -30000, 200});
    std::vector<uint8_t> c = le({-20000, 20000, -32768});
    play(0, a, 1);
    play(1, b, 1);
    play(200, c, 1);
    // 30000 + 30000 clips to 32767 before slot 200 adds -20000.
    EXPECT_EQ(render(3), (std::vector<int16_t>{12767, -12768, -32468}));
}

// A host may take an effect's data back as soon as it hears that the effect
// ended (zek::host tells the game so at once): every sample of it must be
// mixed by then, also while the slots before it wait to be mixed together.
TEST_F(Engine, AnEffectIsMixedBeforeTheHostHearsThatItEnded)
{
    std::vector<std::vector<uint8_t>> dat;
    for (int i = 0; i < 12; ++i) dat.push_back(le(std::vector<int16_t>(i == 5 ? 20 : 64, static_cast<int16_t>(i + 1))));
    for (size_t i = 0; i < dat.size(); ++i) play(static_cast<int>(i), dat[i], 1);
    zekhost::afterFlag = [](_EFF* e, uint16_t f) {
        if (f == 0) std::memset(e->dat, 0x7f, e->size);
    };
    const auto out = render(32);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 20), std::vector<int16_t>(20, 78));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 20, out.end()), std::vector<int16_t>(12, 78 - 6));
}

// A host that starts another effect when one ends: a later slot, near it or
// far from it, idle when the call began, is taken up in the same call, as
// the slots are visited in order.
TEST_F(Engine, AStartThatAHookPostsForALaterSlotIsTakenUpAtOnce)
{
    std::vector<uint8_t> shortOne = le({100, 100}), longOne = le(std::vector<int16_t>(16, 7));
    play(2, shortOne, 1);
    for (int i : {5, 20}) {
        _eff[i].dat = longOne.data();
        _eff[i].size = static_cast<uint32_t>(longOne.size());
    }
    zekhost::afterFlag = [](_EFF* e, uint16_t f) {
        if (f == 0 && e == &_eff[2]) _eff[5].flag = _eff[20].flag = 2;
    };
    const auto out = render(8);
    EXPECT_EQ(out, (std::vector<int16_t>{114, 114, 14, 14, 14, 14, 14, 14}));
    for (int i : {5, 20}) EXPECT_EQ(callsFor(i), (std::vector<zekhost::Call>{pos(i, 0), flag(i, 1), pos(i, 16)})) << i;
}

TEST_F(Engine, ZeroSizeBufferStillTakesStartsAndEndsSlots)
{
    std::vector<uint8_t> dat = le({1, 2});
    play(0, dat, 2, 2);
    play(1, dat, 1, 4);  // at its end
    play(2, dat, 1, 0);
    std::vector<uint8_t> empty = {};
    play(3, empty, 2);  // start request with size 0
    uint8_t guard = 0x5A;
    zekbuf(&guard, 0);
    EXPECT_EQ(guard, 0x5A);
    EXPECT_EQ(callsFor(0), (std::vector<zekhost::Call>{pos(0, 0), flag(0, 1), pos(0, 0)}));
    EXPECT_EQ(callsFor(1), (std::vector<zekhost::Call>{pos(1, 4), flag(1, 0)}));
    EXPECT_EQ(callsFor(2), std::vector<zekhost::Call>{pos(2, 0)});
    EXPECT_EQ(callsFor(3), (std::vector<zekhost::Call>{pos(3, 0), flag(3, 1), pos(3, 0), flag(3, 0)}));
    zekbuf(nullptr, 0);  // an empty buffer without storage is fine too
}

// Byte counts and positions the host should not give: whole samples only,
// nothing read or written outside buf and dat, and the slot ends cleanly.
TEST_F(Engine, OddCountsMixWholeSamplesOnly)
{
    struct Case {
        const char* what;
        size_t bufBytes;
        uint32_t slotSize;
        uint32_t pos;
        std::vector<uint8_t> expectOut;
        std::vector<zekhost::Call> expectCalls;
    };
    // Data bytes 10 20 30 40 50 60 (70 80): samples 0x140A, 0x2832, 0x3C1E (from pos 1).
    const std::vector<Case> cases = {
        {"odd buffer", 5, 6, 0, {10, 20, 30, 40, 0}, {pos(0, 5)}},
        {"odd slot size", 8, 5, 0, {10, 20, 30, 40, 0, 0, 0, 0}, {pos(0, 5), flag(0, 0)}},
        {"odd pos", 8, 6, 1, {20, 30, 40, 50, 0, 0, 0, 0}, {pos(0, 6), flag(0, 0)}},
        {"odd size and pos", 8, 6, 3, {40, 50, 0, 0, 0, 0, 0, 0}, {pos(0, 6), flag(0, 0)}},
        {"one byte left", 8, 6, 5, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 6), flag(0, 0)}},
        {"pos above size", 8, 6, 9, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 9), flag(0, 0)}},
        // Positions at or past the last whole sample read nothing and end the slot.
        {"pos one past size", 8, 8, 9, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 9), flag(0, 0)}},
        {"pos two past size", 8, 8, 10, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 10), flag(0, 0)}},
        {"pos near the top", 8, 8, 0xFFFFFFFEu, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 0xFFFFFFFEu), flag(0, 0)}},
        {"pos at the top", 8, 8, 0xFFFFFFFFu, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 0xFFFFFFFFu), flag(0, 0)}},
        {"last byte of an odd size", 8, 7, 6, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 7), flag(0, 0)}},
        {"a single byte", 8, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 1), flag(0, 0)}},
        {"no bytes, pos past them", 8, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {pos(0, 1), flag(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zekhost::reset();
        // Exactly slotSize bytes of data, so a read past it is a heap overflow.
        std::vector<uint8_t> all = {10, 20, 30, 40, 50, 60, 70, 80};
        std::vector<uint8_t> dat(all.begin(), all.begin() + c.slotSize);
        play(0, dat, 1, c.pos);
        std::vector<uint8_t> buf(c.bufBytes, 0xEE);
        zekbuf(buf.data(), buf.size());
        EXPECT_EQ(buf, c.expectOut);
        EXPECT_EQ(callsFor(0), c.expectCalls);
    }
}

// A started slot of an odd size leaves half a sample at the end: it is never read.
TEST_F(Engine, OddSlotSizeMixesWholeSamplesOnly)
{
    std::unique_ptr<uint8_t[]> dat(new uint8_t[7]);
    std::memset(dat.get(), 0x01, 7);
    _eff[0] = _EFF{7, 2, 0, dat.get()};
    std::vector<uint8_t> buf(16, 0xA5);
    zekbuf(buf.data(), buf.size());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 6), std::vector<uint8_t>(6, 0x01));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 6, buf.end()), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(_eff[0].flag, 0);
}

TEST_F(Engine, PlayingSlotWithoutDataEndsWithoutMixing)
{
    for (uint16_t f : {uint16_t(1), uint16_t(2)}) {
        zekhost::reset();
        _eff[5].size = 100;
        _eff[5].pos = 10;
        _eff[5].flag = f;
        EXPECT_EQ(render(4), std::vector<int16_t>(4, 0));
        if (f == 1)
            EXPECT_EQ(callsFor(5), (std::vector<zekhost::Call>{pos(5, 10), flag(5, 0)}));
        else
            EXPECT_EQ(callsFor(5), (std::vector<zekhost::Call>{pos(5, 0), flag(5, 1), pos(5, 0), flag(5, 0)}));
    }
}

TEST_F(Engine, DataAtAnOddAddress)
{
    std::vector<uint8_t> store(1 + 6);
    std::vector<uint8_t> s = le({-2, 300, -32768});
    std::memcpy(store.data() + 1, s.data(), s.size());
    _eff[0].dat = store.data() + 1;
    _eff[0].size = 6;
    _eff[0].flag = 1;
    EXPECT_EQ(render(4), (std::vector<int16_t>{-2, 300, -32768, 0}));
}
