// SPDX-License-Identifier: Zlib
// MML to MIDI and back: a score written as a MIDI file (perform, fromScore),
// read back by zekmidi and compiled again plays the same notes at the same
// samples, with the same keys, tone sets and volumes, on the same channels. A
// score that loops is compared over its first pass, which is what the MIDI
// file holds.
#include "from_score.h"
#include "heard.h"
#include "midi.h"
#include "perform.h"
#include "smf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Song {
    const char* what;
    std::string text;
    int grid;            // the coarsest grid its times all fall on, which zekmidi chooses
    bool clips = false;  // its voices together pass full scale: back with the fixed curve (--headroom off)
    std::vector<std::string> says = {};  // what the text that comes back holds
    bool drums = false;                  // zekmidi --drums
};

std::string demo()
{
    std::ifstream f(ZEK_MIDI_DEMO);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string all(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

zek::midi::Written toMidi(const std::string& text, int passes = 1)
{
    const zek::mml::Performance p = zek::mml::perform(text, passes);
    EXPECT_TRUE(p.errors.empty()) << text;
    return zek::midi::fromScore(p, "song.mml");
}

TEST(RoundTrip, SameNotesAtTheSameSamples)
{
    const std::vector<Song> songs = {
        {"the demo", demo(), 64},
        {"tempo changes at a bar line and inside a bar",
         "ABC t140 l8\n"
         "A o5 c d e f g a b >c\n"
         "B o3 c2 g2\n"
         "C o4 e4 g4 e4 g4\n"
         "ABC t90\n"
         "A <b a g f e4 d4\n"
         "B c4. e8 g2\n"
         "C r2 e8 e8 f4\n"
         "ABC t200\n"
         "A c4\n"
         "B d4\n"
         "C f4\n",
         8},
        {"ties, dots and rests over bar lines",
         "AB t132\n"
         "A o4 l8. c d e^16 f2^8 r8 g1^4 r4 a4.. b16 >c2..^8\n"
         "B o2 l4 c^8 r8 c1^2 r2 d8. e16 f2^1\n",
         16},
        {"triplets among sixteenths",
         "AB t100\n"
         "A o4 l12 c e g >c <g e c6 e6 g6 l16 c d e f g8 a8 b4 c3 e3 g3\n"
         "B o3 c4 c12 c12 c12 c8. c16 c2 c24 c24 c24 c24 c24 c24 c4\n",
         48},
        {"six voices: gates, volumes, tone sets",
         "ABCDEF t150 l8\n"
         "A @1 v12 q7 o5 c d e f g a b >c\n"
         "B @2 v1 q3 o3 c c g g a a g4\n"
         "C @3 v16 q1 o4 e e f f g g e4\n"
         "D @4 v7 q5 o4 g g a a b b g4\n"
         "E @2 v9 q8 o2 c4 c4 c4 c4\n"
         "F @3 v3 q6 l16 o6 c d e f g f e d c d e f g f e d\n",
         64, true},
        {"a loop after an intro, the tempo set before it",
         "AB t120 l4\nA o4 c e\nB o2 c2\nAB t150 L\nA g >c <g e\nB c c g g\n", 4},
        {"a jig in 6/8 after a pickup, then a bar of 2/4",
         "#meter 1/8\nAB t120 l8\nA o4 g |\nB r |\n#meter 6/8\nA >c <b >c d c <b | a4. g4. |\nB o2 c4. g4. | f2. |\n"
         "#meter 2/4\nA g2 |\nB c2 |\n",
         8,
         false,
         {"\n#meter 1/8\n", "\n#meter 6/8\n", "\n#meter 2/4\n", "A >c <b >c d c <b |"}},
        {"bars of rest written as rests, not as a repeat",
         "AB t120 l4\nA c d e f | g a b >c | r1 | r1 | r1 | c1 |\nB c1 | c1 | c1 | c1 | c1 | c1 |\n",
         4,
         false,
         {"\nA r1 |\nA r1 |\nA r1 |  ; bar 5\n", "\nB [c |]6  ; bar 1\n"}},
        {"keys both ways, chromatic notes spelled by them; a song pulled down by #volume",
         "#key d\n#volume -6 dB\nA t120 l8 o4 d e f+ g- a b >c+ c | d1 |\n",
         8,
         false,
         {"\n#key d\n", "A d e f+ f+ a b >c+ c |"}},
        {"a minor key with flats",
         "#key b- minor\nA t120 l4 o4 b- >c+ d- e- |\n",
         4,
         false,
         {"\n#key b-m\n", "A b- >d- d- e- |"}},
        {"a figure that comes back, from the same octave or another",
         "A t120 l8 o4 c d e f g a g f | c1 | c d e f g a g f | >c1 | <c d e f g a g f | c2 ^2 |\n"
         "A c d e f g a g f | <b1 | >c d e f g a g f | c1 |\n",
         8,
         false,
         {"\n#macro a1 c d e f g a g f\n",
          "\nA $a1 |  ; bar 1\nA c1 |\nA $a1 |\nA >c1 |\nA <$a1 |  ; bar 5\nA c1 |\nA $a1 |\nA <b1 |\nA >$a1 |"}},
        {"a repeated body that climbs an octave names its first, and moves back nowhere",
         "A t120 l4 o4 c d e >c | <c d e >c | <g1 | o3 c c c c | c c c c | o4 c1 |\n",
         4,
         false,
         {"\nA [o4 c d e >c |]2  ; bar 1\nA <g1 |  ; bar 3\nA [o3 c c c c |]2  ; bar 4\nA >c1 |  ; bar 6\n"}},
        {"drum letters, the kit's own sounds",
         "#tones square triangle saw noise\n#drum k @2 o2 c16 P700 v9\n#drum s @4 o6 c8 E0,60 v7\n"
         "#drum h @4 o8 c32 v3\nAB t120\nA o4 l4 c e g e |\nB l8 k h s h k k s h |\n",
         8,
         false,
         {"\nB k h s h k k s h |"},
         true},
    };
    for (const Song& s : songs) {
        const zek::midi::Written w = toMidi(s.text);
        for (const std::string& line : w.warnings)  // all but what the demo's sound design needs
            EXPECT_TRUE(line.find("(M)") != line.npos || line.find("(E)") != line.npos || line.find("(P)") != line.npos)
                << s.what << ": " << line;
        zek::midi::Options o;  // the grid chosen
        if (s.clips) o.headroom = -1;
        o.drums = s.drums;
        const zek::midi::Conversion back = zek::midi::convert(w.bytes, o);
        ASSERT_TRUE(back.ok) << s.what << ": " << back.error.what;
        EXPECT_EQ(back.dropped, 0u) << s.what;
        EXPECT_EQ(back.grid, s.grid) << s.what;
        const std::vector<heard::Note> want = heard::notes(heard::compiled(s.text));
        const std::vector<heard::Note> got = heard::notes(heard::compiled(back.text));
        EXPECT_EQ(got, want) << s.what << "\n" << back.text;
        EXPECT_EQ(back.text.find(" ^"), std::string::npos) << s.what << ": a line begins with a tie\n" << back.text;
        for (const std::string& line : s.says)
            EXPECT_NE(back.text.find(line), std::string::npos) << s.what << "\n" << back.text;
    }
}

TEST(ToMidi, TicksProgramsVelocitiesAndLoops)
{
    // A quarter, a dotted eighth, a triplet eighth: 96 ticks a quarter hold them all.
    zek::midi::Written w = toMidi("A t150 @2 v8 q4 c4 d8. e12 @3 v16 f4");
    EXPECT_EQ(w.ppq, 96u);
    zek::midi::Song s;
    zek::midi::ReadError e;
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    EXPECT_EQ(s.names, (std::vector<std::string>{"song.mml", "A"}));
    ASSERT_EQ(s.tempos.size(), 1u);
    EXPECT_EQ(s.tempos[0].usPerQuarter, 400000u);
    ASSERT_EQ(s.notes.size(), 4u);
    const uint64_t starts[4] = {0, 96, 96 + 72, 96 + 72 + 32};
    const uint64_t lengths[4] = {48, 36, 16, 48};  // gate 4/8
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.notes[i].start, starts[i]) << i;
        EXPECT_EQ(s.notes[i].end - s.notes[i].start, lengths[i]) << i;
        EXPECT_EQ(s.notes[i].channel, 0);
        EXPECT_EQ(s.notes[i].track, 1);
    }
    EXPECT_EQ(s.notes[0].key, 36 + 24);
    EXPECT_EQ(zek::midi::volumeOf(s.notes[0].velocity), 8);
    EXPECT_EQ(s.notes[3].velocity, 127);
    ASSERT_EQ(s.programs.size(), 2u);
    EXPECT_EQ(zek::midi::toneOf(s.programs[0].program), 2);
    EXPECT_EQ(s.programs[1].tick, starts[3]);
    EXPECT_EQ(zek::midi::toneOf(s.programs[1].program), 3);
    EXPECT_TRUE(w.warnings.empty());

    // Programs by the tone set a table holds; the key signature as #key
    // states it (F sharp minor: three sharps, minor); C major given is written too.
    w = toMidi("#tones saw pulse25 metal triangle\n#key f+m\nA @1 c @2 c @3 c @4 c\n");
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    std::vector<int> programs;
    for (const auto& pc : s.programs) programs.push_back(pc.program);
    EXPECT_EQ(programs, (std::vector<int>{50, 80, 118, 33}));
    EXPECT_EQ(all(w.warnings), "2 notes on pulse12, pulse25, noise or metal (#tones), which no General MIDI program "
                               "names: the pulses written as Lead 1 (square), the noises as Synth Drum\n");
    EXPECT_TRUE(s.keyGiven && s.keyMinor);
    EXPECT_EQ(s.keySignature, 3);
    ASSERT_TRUE(zek::midi::read(toMidi("#key c\nA c\n").bytes, s, e)) << e.what;
    EXPECT_TRUE(s.keyGiven && !s.keyMinor && s.keySignature == 0);
    ASSERT_TRUE(zek::midi::read(toMidi("A c\n").bytes, s, e)) << e.what;
    EXPECT_FALSE(s.keyGiven);

    // Drum letters on channel 10 at their General MIDI keys, no program change there.
    w = toMidi("#drum k @2 o2 c P700\n#drum s @4 o6 c\n#drum h @4 o8 c\nA c8 k8 s8 h8 u8\n#drum u @1 c\n");
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    std::vector<std::pair<int, int>> keys;  // channel, key
    for (const auto& n : s.notes) keys.push_back({n.channel, n.key});
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 60}, {9, 36}, {9, 38}, {9, 42}, {9, 56}}));
    for (const auto& pc : s.programs) EXPECT_NE(pc.channel, 9);

    // An envelope as controller 11 at its steps: the velocity of the loudest
    // step, each step a share of it, 127 again where it ends; the release
    // after the key-off is warned of.
    w = toMidi("#env swell 50 50 75 100 / 50\nA t120 v8 %swell c2 r2 c4\n");
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0].velocity, zek::midi::velocityOf(8));
    std::vector<int> expression;
    for (const auto& c : s.controls) expression.push_back(c.value);
    // 50 %, 75 %, 100 % while held, the release's 50 % from the gate; the
    // second note starts at 50 % as the first ended.
    EXPECT_EQ(expression, (std::vector<int>{64, 95, 127, 64, 95, 127, 64})) << all(w.warnings);
    ASSERT_EQ(s.controls.size(), 7u);
    EXPECT_LT(s.controls[3].tick, s.notes[0].end);
    EXPECT_GT(s.controls[4].tick, s.notes[1].start);
    for (const std::string& line : w.warnings) EXPECT_EQ(line.find("(E)"), std::string::npos) << line;

    // Every #meter as a time signature, at its tick, the loop's in each pass.
    w = toMidi("#meter 1/4\nA c4\n#meter 6/8\nA c4. c4. L\n#meter 5/12\nA c4 c6 |\n#meter 2/4\nA c2\n", 2);
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    std::vector<std::tuple<uint64_t, int, int>> meters;
    for (const auto& m : s.meters) meters.push_back({m.tick, m.beats, 1 << m.unitLog2});
    EXPECT_EQ(meters, (std::vector<std::tuple<uint64_t, int, int>>{{0, 1, 4}, {96, 6, 8}, {544, 2, 4}, {896, 2, 4}}));
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_EQ(w.warnings[0], "2 #meter lines (the first 5/12) left out: a MIDI time signature counts in halves, "
                             "quarters, eighths...");

    // A loop played three times: the body again at every loop length, each
    // pass starting at the tempo of L.
    w = toMidi("A t100 c4 L d4 t200 e4", 3);
    ASSERT_TRUE(zek::midi::read(w.bytes, s, e)) << e.what;
    std::vector<uint64_t> on;
    for (const auto& n : s.notes) on.push_back(n.start);
    EXPECT_EQ(on, (std::vector<uint64_t>{0, 96, 192, 288, 384, 480, 576}));
    std::vector<std::pair<uint64_t, uint32_t>> tempos;
    for (const auto& t : s.tempos) tempos.push_back({t.tick, t.usPerQuarter});
    EXPECT_EQ(tempos, (std::vector<std::pair<uint64_t, uint32_t>>{
                          {0, 600000}, {192, 300000}, {288, 600000}, {384, 300000}, {480, 600000}, {576, 300000}}));
}

TEST(ToMidi, WhatAFileCannotHold)
{
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"A M20 c", "the master volume (M) left out"},
        {"A E10,20 c", "attacks and releases (E) left out"},
        {"A P100 c", "pitch-downs (P) left out"},
        {"A v0 c v8 d", "1 silent note (v0) left out"},
        {"A v40 c", "1 note louder than v16 written at velocity 127"},
        {"A t120 c4\nB r4 t90 c4 c4", "track B keeps tempos of its own"},  // once A is done
        {"A l5 c c c c c l7 c c c c c c c l11 c c c c c c c c c c c l13 c c c c c c c c c c c c c",
         "times fall between ticks at 24576 a quarter note: rounded to the nearest"},
    };
    for (const Case& c : cases) {
        const zek::midi::Written w = toMidi(c.text);
        std::string all;
        for (const std::string& line : w.warnings) all += line + "\n";
        EXPECT_NE(all.find(c.says), std::string::npos) << c.text << "\n" << all;
    }
    // Fifths and sevenths land at a resolution of their own.
    EXPECT_EQ(toMidi("A l5 c c c c c l7 c c c c c c c").ppq, 96u * 35);
}

}  // namespace
