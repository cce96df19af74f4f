// SPDX-License-Identifier: Zlib
// Reading and writing Standard MIDI Files: what a file holds, every way a file
// can be wrong (with the byte it is wrong at), and the writer read back.
#include "smf.h"
#include "smf_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace smfbytes;
using zek::midi::Song;

Song readOk(const std::string& bytes)
{
    Song song;
    zek::midi::ReadError e;
    EXPECT_TRUE(zek::midi::read(bytes, song, e)) << "byte " << e.offset << ": " << e.what;
    return song;
}

struct N {
    uint64_t start, end;
    int track, channel, key, velocity;
};

std::vector<N> notes(const Song& s)
{
    std::vector<N> out;
    for (const auto& n : s.notes) out.push_back({n.start, n.end, n.track, n.channel, n.key, n.velocity});
    return out;
}

bool operator==(const N& a, const N& b)
{
    return a.start == b.start && a.end == b.end && a.track == b.track && a.channel == b.channel && a.key == b.key &&
           a.velocity == b.velocity;
}

std::ostream& operator<<(std::ostream& o, const N& n)
{
    return o << "{" << n.start << "-" << n.end << " t" << n.track << " c" << n.channel << " k" << n.key << " v"
             << n.velocity << "}";
}

TEST(SmfRead, RunningStatusNoteOnZeroAndFirstInFirstOut)
{
    // Running status carries a note-on through its velocity-0 note-off and the
    // next note; two notes of one key overlap and end in the order they began,
    // whichever event (0x80 or 0x90 at 0) ends them.
    const std::string events = on(0, 0, 60, 90) + delta(96) + raw({60, 0}) + delta(0) + raw({62, 80}) +
                               on(48, 0, 62, 70) + off(48, 0, 62) + delta(48) + raw({0x90, 62, 0});
    const Song s = readOk(header(0, 1, 96) + track(events));
    EXPECT_EQ(notes(s), (std::vector<N>{{0, 96, 0, 0, 60, 90}, {96, 192, 0, 0, 62, 80}, {144, 240, 0, 0, 62, 70}}));
}

TEST(SmfRead, TracksChannelsTemposAndMetersAnywhere)
{
    // Tempo and time signature in the second track, a tempo change later in
    // the first; programs, controllers, pitch bends, sysex, text and an unknown
    // chunk between the tracks are read past.
    const std::string t0 = name("Lead") + program(0, 2, 33) + delta(0) + raw({0xB2, 7, 100}) + delta(0) +
                           raw({0xB2, 64, 127}) + on(0, 2, 48) + delta(0) + raw({0xE2, 0, 0x50}) + delta(0) +
                           raw({0xF0, 3, 1, 2, 0xF7}) + off(192, 2, 48) + tempo(0, 400000);
    const std::string t1 = meter(0, 3, 2) + tempo(0, 500000) + delta(0) + raw({0xFF, 0x01, 2, 'h', 'i'}) + delta(0) +
                           raw({0xFF, 0x59, 2, 0xFD, 0}) + on(96, 9, 36, 127) + off(10, 9, 36);
    const Song s = readOk(header(1, 2, 96) + track(t0) + "XYZW" + be(3, 4) + "abc" + track(t1));
    EXPECT_EQ(s.format, 1);
    EXPECT_EQ(s.ppq, 96u);
    EXPECT_EQ(notes(s), (std::vector<N>{{0, 192, 0, 2, 48, 100}, {96, 106, 1, 9, 36, 127}}));
    ASSERT_EQ(s.names.size(), 2u);
    EXPECT_EQ(s.names[0], "Lead");
    ASSERT_EQ(s.tempos.size(), 2u);
    EXPECT_EQ(s.tempos[0].tick, 0u);
    EXPECT_EQ(s.tempos[0].usPerQuarter, 500000u);
    EXPECT_EQ(s.tempos[1].tick, 192u);
    ASSERT_EQ(s.meters.size(), 1u);
    EXPECT_EQ(s.meters[0].beats, 3);
    EXPECT_EQ(s.meters[0].unitLog2, 2);
    ASSERT_EQ(s.programs.size(), 1u);
    EXPECT_EQ(s.programs[0].program, 33);
    EXPECT_EQ(s.keySignature, -3);
    EXPECT_TRUE(s.keyGiven);
    EXPECT_FALSE(s.keyMinor);
    EXPECT_EQ(s.bends, 1u);
    EXPECT_EQ(s.pedals, 1u);
}

TEST(SmfRead, OddButReadable)
{
    // A note that never ends stops with its track; a note-off with no note is
    // nothing; bytes after the end-of-track event are left; a track without
    // one ends with its chunk; SMPTE time counts ticks a second.
    Song s = readOk(header(0, 1, 96) +
                    track(off(0, 0, 50) + on(0, 0, 60) + delta(300) + raw({0xFF, 0x2F, 0}) + "junk", false));
    EXPECT_EQ(notes(s), (std::vector<N>{{0, 300, 0, 0, 60, 100}}));
    EXPECT_EQ(s.unended, 1u);
    s = readOk(header(0, 1, 96) + track(on(0, 0, 60) + off(20, 0, 60), false));
    EXPECT_EQ(notes(s), (std::vector<N>{{0, 20, 0, 0, 60, 100}}));
    s = readOk(header(0, 1, 0xE728) + track(on(0, 0, 60) + off(20, 0, 60)));  // -25 frames, 40 ticks
    EXPECT_TRUE(s.smpte);
    EXPECT_EQ(s.ppq, 1000u);
}

struct Bad {
    const char* what;
    std::string bytes;
    size_t offset;
    const char* says;
};

TEST(SmfRead, EveryFaultNamesItsByte)
{
    const std::string ok = track(on(0, 0, 60) + off(10, 0, 60));
    std::string programs = program(0, 0, 1);  // 10,001 program changes, the rest in running status
    for (int i = 0; i < 10000; ++i) programs += delta(0) + raw({1});
    std::string late;  // a note past quarter note 40000
    for (int i = 0; i < 41; ++i) late += tempo(96000, 500000).substr(0, 3) + raw({0xFF, 0x01, 0});
    const std::vector<Bad> bad = {
        {"not a MIDI file", "RIFF....WAVE", 0, "expected 'MThd'"},
        {"empty", "", 0, "expected 'MThd'"},
        {"short header", "MThd" + be(6, 4) + be(0, 2), 10, "expected 6 header bytes"},
        {"header length", "MThd" + be(4, 4) + be(0, 2) + be(1, 2) + "abcd", 4, "header length of 6 or more"},
        {"format 2", header(2, 1, 96) + ok, 8, "format 0 or 1, found 2"},
        {"no tracks", header(1, 0, 96), 10, "1 to 256 tracks"},
        {"too many tracks", header(1, 257, 96), 10, "1 to 256 tracks"},
        {"division 0", header(0, 1, 0) + ok, 12, "ticks a quarter note"},
        {"SMPTE 23 frames", header(0, 1, 0xE928) + ok, 12, "SMPTE time"},
        {"a track missing", header(1, 2, 96) + ok, 14 + ok.size(), "expected track 2 of 2"},
        {"track longer than the file", header(0, 1, 96) + "MTrk" + be(0x7fffffff, 4) + "abc", 18,
         "track 1 says 2147483647 bytes"},
        {"event cut short", header(0, 1, 96) + track(delta(0) + raw({0x90, 60}), false), 25,
         "expected a second data byte"},
        {"delta of five bytes", header(0, 1, 96) + track(raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})), 22,
         "delta time of at most four bytes"},
        {"data with no status", header(0, 1, 96) + track(raw({0, 60, 100})), 23, "no running status"},
        {"data byte too high", header(0, 1, 96) + track(raw({0, 0x90, 60, 0x80})), 25,
         "data byte (below 0x80), found 0x80"},
        {"system common", header(0, 1, 96) + track(raw({0, 0xF2, 1, 2})), 23, "found 0xF2"},
        {"meta past the track", header(0, 1, 96) + track(raw({0, 0xFF, 0x01, 20, 'a'}), false), 26,
         "20 bytes of meta event 0x01"},
        {"sysex past the track", header(0, 1, 96) + track(raw({0, 0xF0, 9, 1}), false), 25, "9 sysex bytes"},
        {"tempo of 0", header(0, 1, 96) + track(tempo(0, 0)), 23, "tempo of three bytes"},
        {"a note after quarter note 40000", header(0, 1, 96) + track(late + on(0, 0, 60)), 22 + late.size() + 1,
         "end by quarter note 40000, found a note"},
        {"10,001 program changes", header(0, 1, 96) + track(programs), 22 + 3 + 2 * 9999 + 1,
         "at most 10000 program changes"},
        {"larger than 4 MiB", header(0, 1, 96) + std::string(size_t(4) << 20, 'x'), size_t(4) << 20, "within 4 MiB"},
    };
    for (const Bad& b : bad) {
        Song s;
        zek::midi::ReadError e;
        EXPECT_FALSE(zek::midi::read(b.bytes, s, e)) << b.what;
        EXPECT_EQ(e.offset, b.offset) << b.what << ": " << e.what;
        EXPECT_NE(e.what.find(b.says), std::string::npos) << b.what << ": " << e.what;
    }
}

TEST(SmfRead, NoteLimit)
{
    std::string events;
    for (size_t i = 0; i <= zek::midi::kMaxNotes; ++i) events += on(0, 0, 60) + off(1, 0, 60);
    Song s;
    zek::midi::ReadError e;
    EXPECT_FALSE(zek::midi::read(header(0, 1, 96) + track(events), s, e));
    EXPECT_EQ(e.offset, 22 + 8 * zek::midi::kMaxNotes + 1);
    EXPECT_NE(e.what.find("at most 100000 notes"), std::string::npos) << e.what;
}

TEST(SmfWrite, ReadsBackAsWritten)
{
    Song s;
    s.ppq = 10000;
    s.names = {"tempo", "A", "B"};
    s.tempos = {{0, 500000, 0}, {1920, 428571, 0}};
    s.meters = {{0, 3, 2, 0}};
    s.programs = {{0, 1, 0, 80}, {960, 1, 0, 79}, {0, 2, 1, 81}};
    // The same key again where the first ends, a note of no length, and a
    // delta longer than four bytes hold.
    s.notes = {{0, 480, 1, 0, 60, 100, 0},
               {0, 300000000, 2, 1, 40, 127, 0},
               {480, 960, 1, 0, 60, 90, 0},
               {960, 960, 1, 0, 62, 1, 0},
               {300000000, 300000480, 2, 1, 41, 64, 0}};  // in the reader's order: by start, then track
    const std::string bytes = zek::midi::write(s);
    const Song r = readOk(bytes);
    EXPECT_EQ(r.format, 1);
    EXPECT_EQ(r.ppq, 10000u);
    EXPECT_EQ(r.names, s.names);
    EXPECT_EQ(notes(r), notes(s));
    ASSERT_EQ(r.tempos.size(), 2u);
    EXPECT_EQ(r.tempos[1].tick, 1920u);
    EXPECT_EQ(r.tempos[1].usPerQuarter, 428571u);
    ASSERT_EQ(r.programs.size(), 3u);
    EXPECT_EQ(r.programs[1].tick, 960u);
    EXPECT_EQ(r.programs[1].program, 79);
    ASSERT_EQ(r.meters.size(), 1u);
    EXPECT_EQ(r.meters[0].beats, 3);
}

}  // namespace
