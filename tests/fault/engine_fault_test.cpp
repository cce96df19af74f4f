// SPDX-License-Identifier: Zlib
// Host states outside the engine's promises that it must still survive
// without touching memory it was not given. Every block here is exactly as
// large as the host claims, so the sanitized build turns any stray access
// into a failure.
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct EngineFault : ::testing::Test {
    void SetUp() override { zekhost::reset(); }
    void TearDown() override { zekhost::reset(); }
};

std::vector<uint8_t> render(size_t bytes)
{
    std::vector<uint8_t> buf(bytes, 0xA5);
    zekbuf(buf.data(), buf.size());
    return buf;
}

// A playing slot whose position lies at or past its last whole sample.
TEST_F(EngineFault, PositionsAtOrPastTheEndReadNothingAndEndTheSlot)
{
    struct Case {
        uint32_t size, pos;
    };
    for (Case c :
         {Case{8, 9}, Case{8, 10}, Case{8, 0xFFFFFFFEu}, Case{8, 0xFFFFFFFFu}, Case{7, 6}, Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " pos " << c.pos);
        zekhost::reset();
        std::unique_ptr<uint8_t[]> dat(new uint8_t[c.size ? c.size : 1]);
        std::memset(dat.get(), 0x40, c.size);
        _eff[3] = _EFF{c.size, 1, c.pos, dat.get()};
        const std::vector<uint8_t> buf = render(64);
        EXPECT_EQ(buf, std::vector<uint8_t>(64, 0));
        EXPECT_EQ(_eff[3].flag, 0);
    }
}

// An odd slot size leaves half a sample at the end: it is never read.
TEST_F(EngineFault, OddSlotSizeMixesWholeSamplesOnly)
{
    std::unique_ptr<uint8_t[]> dat(new uint8_t[7]);
    std::memset(dat.get(), 0x01, 7);
    _eff[0] = _EFF{7, 2, 0, dat.get()};
    const std::vector<uint8_t> buf = render(16);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 6), std::vector<uint8_t>(6, 0x01));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 6, buf.end()), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(_eff[0].flag, 0);
}

// Channel events for channels 6 to 255 touch none of the six channels and
// nothing beyond them.
TEST_F(EngineFault, ChannelEventsBeyondTheSixChannelsChangeNothing)
{
    for (uint8_t type : {NOTE_ENV1, NOTE_ENV2, NOTE_VOL, NOTE_KEYON, NOTE_KEYOFF, NOTE_PDOWN}) {
        for (uint8_t channel : {uint8_t(6), uint8_t(7), uint8_t(128), uint8_t(255)}) {
            SCOPED_TRACE(::testing::Message() << "type " << int(type) << " channel " << int(channel));
            zekhost::reset();
            _NOTE score[] = {{type, channel, 0, 0, 0x12345678u}, {NOTE_WAIT, 0, 0, 0, 4}, {NOTE_WAIT, 0, 0, 0, 0}};
            _psg.notes = score;
            _psg.play = 1;
            _psg.mvol = 1;
            _PSGCH before[6];
            std::memcpy(before, _psg.ch, sizeof before);
            render(32);
            EXPECT_EQ(std::memcmp(before, _psg.ch, sizeof before), 0);
        }
    }
}

// A waveform whose length entry is 0 or negative holds that entry alone.
TEST_F(EngineFault, NonPositiveWaveformLengthsReadNothingAndSoundNothing)
{
    for (int16_t length : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        SCOPED_TRACE(length);
        zekhost::reset();
        std::unique_ptr<int16_t[]> wave(new int16_t[1]{length});
        _NOTE score[] = {{NOTE_WAIT, 0, 0, 0, 1000}, {NOTE_WAIT, 0, 0, 0, 0}};
        _psg.notes = score;
        _psg.play = 1;
        _psg.mvol = 65535;
        for (_PSGCH& ch : _psg.ch) {
            ch.tone = wave.get();
            ch.vol = 255;
            ch.keyOn = 1;
            ch.cur = 7;
        }
        EXPECT_EQ(render(64), std::vector<uint8_t>(64, 0));
    }
}

}  // namespace
