// SPDX-License-Identifier: Zlib
// MIDI to MML, judged by what the score plays: every text is compiled by the
// score compiler, and its notes must sound at the samples where the MIDI file
// puts them, on the grid, with their keys, volumes and tone sets.
#include "heard.h"
#include "midi.h"
#include "midi_plan.h"
#include "smf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using zek::midi::Song;

struct Converted {
    zek::midi::Conversion c;
    std::vector<heard::Note> notes;
    std::string warnings;
};

// Takes the song the whole way: written as MIDI bytes, converted to MML, compiled, and read back
// as the notes heard. A failed conversion is reported but does not stop the test; notes then stays
// empty.
Converted convert(const Song& song, zek::midi::Options o = {})
{
    Converted r;
    r.c = zek::midi::convert(zek::midi::write(song), o);
    EXPECT_TRUE(r.c.ok) << r.c.error.what;
    // Joined with line ends, so a test can look for a phrase without knowing which warning holds
    // it.
    for (const std::string& w : r.c.warnings) r.warnings += w + "\n";
    if (r.c.ok) r.notes = heard::notes(heard::compiled(r.c.text));
    return r;
}

// Times are ticks at the song's ppq. Track and channel count from 0 here but from 1 in the
// messages and in --map: track 1 is reported as "track 2", channel 9 as "channel 10".
zek::midi::Note note(uint64_t start, uint64_t end, int key, int track = 1, int channel = 0, int velocity = 100)
{
    return {start, end, uint16_t(track), uint8_t(channel), uint8_t(key), uint8_t(velocity), 0};
}

// Microseconds a quarter note, 60000000 / bpm rounded to the nearest; both parts are doubled so
// that the half can be added in integers. For 90 that is 120000090 / 180 = 666667, where plain
// division would give 666666.
uint32_t us(int bpm) { return uint32_t((120000000 + bpm) / (2 * bpm)); }

struct GridCase {
    const char* what;
    uint32_t ppq;
    int grid;
    std::vector<std::pair<uint64_t, int>> tempos;  // tick, quarter notes a minute
    // The lower number of a meter is a power of two: {0, 3, 2, 0} is three four and {360, 6, 3, 0}
    // six eight, from tick 360 on.
    std::vector<zek::midi::Meter> meters;
    std::vector<zek::midi::Note> notes;  // one voice
};

TEST(MidiToMml, NotesSoundWhereTheFilePutsThemOnTheGrid)
{
    const std::vector<GridCase> cases = {
        {"sixteenths played loosely, a staccato note, a note over the bar line",
         480,
         16,
         {{0, 120}},
         {},
         {note(0, 230, 60), note(245, 470, 62), note(475, 600, 64), note(720, 830, 65), note(960, 1930, 67),
          note(2880, 4800, 72), note(4810, 4920, 71)}},
        {"triplets on a grid of a whole / 12",
         96,
         12,
         {{0, 100}},
         {},
         {note(0, 32, 60), note(32, 64, 64), note(64, 96, 67), note(96, 160, 72), note(160, 224, 67),
          note(224, 288, 64), note(288, 300, 60)}},
        {"tempo changes at a bar line and in the middle of a bar",
         96,
         16,
         {{0, 120}, {384, 150}, {576, 90}, {960, 137}},
         {},
         {note(0, 96, 48), note(96, 384, 55), note(384, 576, 60), note(576, 600, 62), note(624, 960, 64),
          note(960, 1000, 65)}},
        {"three four, then six eight",
         120,
         16,
         {{0, 96}},
         {{0, 3, 2, 0}, {360, 6, 3, 0}},
         {note(0, 120, 57), note(120, 360, 59), note(360, 420, 60), note(420, 540, 62), note(540, 720, 64),
          note(720, 1080, 65)}},
        {"sixty-fourth notes and gates on a grid of 64",
         384,
         64,
         {{0, 160}},
         {},
         {note(0, 42, 69), note(48, 90, 71), note(96, 180, 72), note(192, 336, 74), note(384, 396, 76),
          note(768, 1100, 77)}},
    };
    for (const GridCase& c : cases) {
        Song s;
        s.ppq = c.ppq;
        s.names = {"", "voice"};
        for (const auto& [tick, bpm] : c.tempos) s.tempos.push_back({tick, us(bpm), 0});
        s.meters = c.meters;
        s.notes = c.notes;
        zek::midi::Options o;
        o.grid = c.grid;
        const Converted r = convert(s, o);

        // Nearest grid step, halves going up, with c.grid steps to a whole note of 4 * ppq ticks.
        // Tick 245 at 480 ppq on a grid of 16 gives (7840 + 1920) / 3840, which is step 2.
        auto step = [&](uint64_t tick) { return int64_t((2 * tick * uint64_t(c.grid) + 4 * c.ppq) / (8 * c.ppq)); };
        std::vector<heard::Tempo> tempos;
        // Tempo changes are rounded to the grid like the notes, as sampleAt counts in steps.
        for (const auto& [tick, bpm] : c.tempos) tempos.push_back({step(tick), bpm});
        std::vector<heard::Note> want;
        for (const auto& n : c.notes) {
            // A note whose ends round to the same step still lasts one step. In the triplet case
            // ticks 288 and 300 both fall on step 9, so the note is expected from 9 to 10.
            const int64_t on = step(n.start), off = std::max(step(n.end), on + 1);
            // One voice lands on channel 0, and without a program change it has tone set 1. Score
            // keys count from C1, MIDI key 24, so MIDI 60 is key 36.
            want.push_back({heard::sampleAt(on, c.grid, tempos), heard::sampleAt(off, c.grid, tempos), 0, n.key - 24, 1,
                            zek::midi::volumeOf(n.velocity)});
        }
        EXPECT_EQ(r.notes, want) << c.what << "\n" << r.c.text;
        // Other warnings may appear, but with a single voice no note may be lost.
        EXPECT_EQ(r.warnings.find("dropped"), std::string::npos) << c.what << "\n" << r.warnings;
    }
}

TEST(MidiToMml, TheGridIsChosenFromTheFile)
{
    struct Case {
        const char* what;
        uint32_t ppq;
        std::vector<zek::midi::Note> notes;
        int grid;  // 0: chosen
        int want;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"triplet eighths and quarters",
         96,
         {note(0, 32, 60), note(32, 64, 64), note(64, 96, 67), note(96, 192, 72)},
         0,
         12,
         "(the coarsest of 4, 8, 12, 16, 24, 32, 48, 64, 96, 192 that every time falls on)"},
        {"sixteenths played loosely",
         480,
         {note(0, 110, 60), note(115, 230, 62), note(245, 350, 64), note(355, 470, 65)},
         0,
         16,
         "(the coarsest of 4, 8, 12, 16, 24, 32, 48, 64 that every note begins within a whole note / 128 of)"},
        {"a 96th", 96, {note(0, 4, 60), note(4, 96, 62)}, 0, 96, "every time falls on"},
        {"--grid", 96, {note(0, 32, 60), note(32, 64, 64)}, 24, 24, "grid: a whole note / 24 (--grid)"},
    };
    for (const Case& c : cases) {
        Song s;
        s.ppq = c.ppq;
        s.notes = c.notes;
        zek::midi::Options o;
        o.grid = c.grid;
        const Converted r = convert(s, o);
        EXPECT_EQ(r.c.grid, c.want) << c.what;
        EXPECT_NE(r.c.text.find(c.why), std::string::npos) << c.what << "\n" << r.c.text;
        EXPECT_EQ(r.notes.size(), c.notes.size()) << c.what;
    }
}

TEST(MidiToMml, ANoteOverATempoChangeIsStruckAgainThere)
{
    Song s;
    s.ppq = 96;
    s.tempos = {{0, us(120), 0}, {192, us(140), 0}};
    s.notes = {note(96, 384, 60)};
    const Converted r = convert(s);
    const std::vector<heard::Tempo> tempos = {{0, 120}, {8, 140}};
    const int key = 60 - 24, v = zek::midi::volumeOf(100);
    // Struck again at once, the first ends 1/100 s early (220 samples), so that both are heard.
    EXPECT_EQ(r.notes, (std::vector<heard::Note>{
                           {heard::sampleAt(4, 16, tempos), heard::sampleAt(8, 16, tempos) - 220, 0, key, 1, v},
                           {heard::sampleAt(8, 16, tempos), heard::sampleAt(16, 16, tempos), 0, key, 1, v}}));
    EXPECT_NE(
        r.warnings.find("1 note sounds on across a tempo change or a change of time signature, the first at bar 1 "
                        "beat 3"),
        std::string::npos)
        << r.warnings;
}

TEST(MidiToMml, TheMainTempoStaysExactThroughARitardandoTooIntricateToKeep)
{
    // Eight bars at 109, then a ritardando to 60, a tempo each quarter note:
    // the score's exact timing cannot hold so many tempos, so the briefest move
    // to nearby ones it can, and the song's own tempo, 109, stays as it is.
    Song s;
    s.ppq = 96;
    s.tempos.push_back({0, us(109), 0});
    for (uint64_t k = 0; k < 32; ++k) s.notes.push_back(note(96 * k, 96 * k + 96, 60 + int(k % 12)));
    for (int k = 1; k <= 48; ++k) {
        const uint64_t at = 96 * uint64_t(31 + k);
        s.tempos.push_back({at, us(109 - k), 0});
        s.notes.push_back(note(at, at + 96, 60 + k % 12));
    }
    const Converted r = convert(s);  // compiles, or the helper fails
    EXPECT_EQ(r.notes.size(), 80u);
    EXPECT_NE(r.warnings.find("the tempos change among too many values for the score's exact timing: "),
              std::string::npos)
        << r.warnings;
    EXPECT_NE(r.warnings.find("moved to the nearest made of 2, 3, 5 and 7, the briefest first: t"), std::string::npos)
        << r.warnings;
    EXPECT_EQ(r.warnings.find("t109 as"), std::string::npos) << r.warnings;
    EXPECT_NE(r.c.text.find(" t109\n"), std::string::npos) << r.c.text;
    // 32 quarter notes at 109 exactly: the ninth bar starts at 32 * 60 / 109 s.
    EXPECT_EQ(r.notes[32].on, heard::sampleAt(128, 16, {{0, 109}}));
}

TEST(MidiToMml, AnOpeningTempoTheScoreCannotHoldIsNamed)
{
    Song s;
    s.ppq = 96;
    s.tempos = {{0, 60000000 * 2 / 219, 0}};  // 109.5
    s.notes = {note(0, 96, 60)};
    const Converted r = convert(s);
    EXPECT_NE(r.warnings.find("the opening tempo, 109.5 quarter notes a minute, is written as t110, the nearest the "
                              "score holds"),
              std::string::npos)
        << r.warnings;
}

// A band: a melody, a piano's five-note chords, a walking bass; seven notes
// at once for six tracks. The bass and the melody keep every note, and each its
// letter; an inner chord tone of the piano is dropped.
Song band()
{
    Song s;
    s.ppq = 96;
    s.names = {"", "Melody", "Piano", "Bass"};
    for (uint64_t bar = 0; bar < 2; ++bar) {
        const uint64_t at = 384 * bar;
        for (int k : {76, 72, 67, 64, 60}) s.notes.push_back(note(at, at + 384, k, 2, 1, 80));
        for (uint64_t q = 0; q < 4; ++q) {
            s.notes.push_back(note(at + 96 * q, at + 96 * q + 96, 79 + int(q), 1, 0, 100));
            s.notes.push_back(note(at + 96 * q, at + 96 * q + 96, 36 + 2 * int(q), 3, 2, 100));
        }
    }
    std::stable_sort(s.notes.begin(), s.notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return s;
}

TEST(MidiToMml, TheBassAndTheMelodyKeepTheirNotesAnInnerChordToneGoes)
{
    const Converted r = convert(band());
    EXPECT_NE(r.warnings.find("bar 1 beat 1: E4 of track 3 \"Piano\" dropped: no track is free (six notes sound)"),
              std::string::npos)
        << r.warnings;
    EXPECT_EQ(r.c.dropped, 2u);
    EXPECT_EQ(r.c.warnings.back(), "2 notes dropped in all, in bars 1-2: no track was free for them");
    std::vector<int> melody, bass;  // keys on A and on C
    for (const auto& n : r.notes) {
        if (n.channel == 0) melody.push_back(n.key + 24);
        if (n.channel == 2) bass.push_back(n.key + 24);
    }
    EXPECT_EQ(melody, (std::vector<int>{79, 80, 81, 82, 79, 80, 81, 82}));
    EXPECT_EQ(bass, (std::vector<int>{36, 38, 40, 42, 36, 38, 40, 42}));
    EXPECT_EQ(r.notes.size(), 8u + 8u + 8u);
}

TEST(MidiToMml, AMappedPartOwnsItsLetters)
{
    // The bass mapped to D and the piano to B and C: the piano's chord spreads
    // over B, C and the letters the map leaves free (E, F), never onto D, and
    // its fifth note finds no track.
    zek::midi::Options o;
    std::string why;
    ASSERT_TRUE(zek::midi::parseMap("A=2,B=3,C=3,D=4", o.map, why)) << why;
    Converted r = convert(band(), o);
    std::vector<int> onD;
    for (const auto& n : r.notes)
        if (n.channel == 3) onD.push_back(n.key + 24);
    EXPECT_EQ(onD, (std::vector<int>{36, 38, 40, 42, 36, 38, 40, 42}));
    EXPECT_EQ(r.c.dropped, 2u) << r.warnings;
    EXPECT_NE(r.warnings.find("bar 2 beat 1: E4 of track 3 \"Piano\" dropped"), std::string::npos) << r.warnings;

    // The piano and the melody merged on A, the bass on B to F: what A cannot
    // hold is dropped, told as such; the bass loses nothing.
    ASSERT_TRUE(zek::midi::parseMap("A=2+3,B=4,C=4,D=4,E=4,F=4", o.map, why)) << why;
    r = convert(band(), o);
    EXPECT_EQ(r.c.dropped, 10u);
    EXPECT_NE(r.warnings.find("of track 2 \"Melody\" + track 3 \"Piano\" dropped: no track is free (its letters "
                              "sound)"),
              std::string::npos)
        << r.warnings;
    EXPECT_NE(r.warnings.find("5 more notes dropped not listed, 10 in all, in bars 1-2 (--verbose lists every one)"),
              std::string::npos)
        << r.warnings;
    size_t bass = 0;
    for (const auto& n : r.notes) bass += n.key + 24 < 48;
    EXPECT_EQ(bass, 8u);
    o.verbose = true;
    r = convert(band(), o);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), '\n'), 11) << r.warnings;
}

TEST(MidiToMml, DrumsLeftOutOrShortHitsOnATrackOfTheirOwn)
{
    Song s;
    s.ppq = 96;
    s.notes = {note(0, 96, 60),
               note(0, 10, 36, 2, 9, 127),
               note(0, 10, 42, 2, 9, 60),
               note(48, 58, 42, 2, 9, 60),
               note(96, 106, 38, 2, 9, 100),
               note(144, 154, 45, 2, 9, 100)};
    Converted r = convert(s);
    EXPECT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.warnings.find("5 notes on channel 10 (drums) left out"), std::string::npos) << r.warnings;

    zek::midi::Options o;
    o.drums = true;
    r = convert(s, o);
    // Kick over the hi-hat on one step, then hi-hat, snare, tom: #drum letters
    // on the noise set (@4, which no note plays), the kick and the tom on the triangle.
    std::vector<std::pair<int, int>> hits;  // key, tone set
    for (const auto& n : r.notes)
        if (n.channel == 1) hits.push_back({n.key, n.tone});
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{12, 2}, {84, 4}, {60, 4}, {38, 2}}));
    EXPECT_NE(r.c.text.find("\n#tones square triangle saw noise\n#drum k @2 o2 c16 P700 v16 "), std::string::npos)
        << r.c.text;
    EXPECT_NE(r.c.text.find("\nB k h s m4 r4. |"), std::string::npos) << r.c.text;
    EXPECT_NE(r.warnings.find("1 drum hit on the step of a stronger one left out"), std::string::npos) << r.warnings;

    // With @1, @3 and @4 all playing notes, no tone set is free for the noise:
    // the hits are short notes with a pitch-down, as the demo's kick is made.
    s.programs = {{0, 1, 0, 0}};
    s.notes.push_back(note(0, 96, 64, 3, 1));
    s.notes.push_back(note(0, 96, 67, 4, 2));
    s.programs.push_back({0, 3, 1, 48});
    s.programs.push_back({0, 4, 2, 88});
    std::stable_sort(s.notes.begin(), s.notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    r = convert(s, o);
    hits.clear();
    for (const auto& n : r.notes)
        if (n.channel == 3) hits.push_back({n.key, n.tone});
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{31, 2}, {72, 2}, {48, 2}, {45 - 12, 2}})) << r.c.text;
    EXPECT_NE(r.c.text.find("D @2 v10 E0,136 P711 q2"), std::string::npos) << r.c.text;
}

TEST(MidiToMml, MapChoosesTheLetters)
{
    Song s;
    s.ppq = 96;
    s.names = {"", "one", "two", "three"};
    s.notes = {note(0, 96, 60, 1, 0), note(0, 96, 64, 2, 1), note(0, 96, 67, 3, 2)};
    zek::midi::Options o;
    std::string why;
    ASSERT_TRUE(zek::midi::parseMap("C=3,A=c3", o.map, why)) << why;
    const Converted r = convert(s, o);
    std::vector<std::pair<int, int>> got;  // channel, key
    for (const auto& n : r.notes) got.push_back({n.channel, n.key});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 43}, {2, 40}}));
    EXPECT_NE(r.warnings.find("track 2 \"one\": 1 note left out (not in --map)"), std::string::npos) << r.warnings;

    const std::vector<std::pair<const char*, const char*>> bad = {
        {"A=1,A=2", "A is mapped twice"},  {"A=1+x", "not a number"}, {"G=1", "not LETTER=SOURCE"},
        {"A=c17", "channels are 1 to 16"}, {"A=x", "not a number"},   {"A=", "not LETTER=SOURCE"},
        {"A=t0", "tracks count from 1"}};
    for (const auto& [text, says] : bad) {
        EXPECT_FALSE(zek::midi::parseMap(text, o.map, why)) << text;
        EXPECT_NE(why.find(says), std::string::npos) << text << ": " << why;
    }
}

TEST(MidiToMml, KeysVolumesAndToneSets)
{
    Song s;
    s.ppq = 96;
    // Below C1 and above C8 by octaves; a bass program, then a change to strings.
    s.programs = {{0, 1, 0, 33}, {192, 1, 0, 48}};
    // The third note starts at tick 192, together with the program change, and must already have
    // the new tone set.
    s.notes = {note(0, 96, 12, 1, 0, 127), note(96, 192, 120, 1, 0, 1), note(192, 288, 69, 1, 0, 64)};
    const Converted r = convert(s);
    ASSERT_EQ(r.notes.size(), 3u);
    // MIDI 12 lies an octave below C1 and is raised to key 0; MIDI 120 would be key 96 and is
    // lowered to 84, the top key.
    EXPECT_EQ(r.notes[0].key, 0);
    EXPECT_EQ(r.notes[1].key, 84);
    EXPECT_EQ(r.notes[2].key, 45);
    EXPECT_EQ(r.notes[0].volume, 16);
    EXPECT_EQ(r.notes[1].volume, 1);
    // Volume does not follow velocity in a straight line: about half the velocity gives 4 of 16,
    // not 8.
    EXPECT_EQ(r.notes[2].volume, 4);
    EXPECT_EQ(r.notes[0].tone, 2);
    EXPECT_EQ(r.notes[2].tone, 3);
    EXPECT_NE(r.warnings.find("track 2: 2 notes outside C1 to C8 (keys 0 to 84) moved by octaves into it (C0 to C9)"),
              std::string::npos)
        << r.warnings;
    // Each of the 16 volumes must survive the way to a velocity and back. The reverse cannot hold,
    // since many velocities share one volume.
    for (int v = 1; v <= 16; ++v) EXPECT_EQ(zek::midi::volumeOf(zek::midi::velocityOf(v)), v) << v;
    for (int tone = 1; tone <= 4; ++tone) EXPECT_EQ(zek::midi::toneOf(zek::midi::programOf(tone)), tone);
}

TEST(MidiToMml, TextForPeople)
{
    // Two bars played twice, then a run across octaves with its last note held
    // into the next bar; a staccato bass; flats from the key signature.
    Song s;
    s.ppq = 8;  // a tick a 32nd
    s.keySignature = -1;
    s.names = {"", "Lead", "Bass"};
    const int phrase[8] = {60, 62, 64, 65, 67, 69, 67, 65};
    for (uint64_t pass = 0; pass < 2; ++pass) {
        for (uint64_t i = 0; i < 8; ++i) s.notes.push_back(note(64 * pass + 4 * i, 64 * pass + 4 * i + 4, phrase[i]));
        s.notes.push_back(note(64 * pass + 32, 64 * pass + 48, 64));
        s.notes.push_back(note(64 * pass + 48, 64 * pass + 64, 62));
    }
    const int run[6] = {71, 72, 74, 71, 70, 72};
    for (uint64_t i = 0; i < 6; ++i) s.notes.push_back(note(128 + 4 * i, 132 + 4 * i, run[i]));
    s.notes.push_back(note(152, 176, 84));
    for (uint64_t i = 0; i < 10; ++i) s.notes.push_back(note(8 * i, 8 * i + 3, 36, 2));
    std::sort(s.notes.begin(), s.notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    zek::midi::Options o;
    o.grid = 32;
    const Converted r = convert(s, o);
    EXPECT_NE(r.c.text.find("\n#meter 4/4\n\nAB t120\n"), std::string::npos) << r.c.text;
    const std::string body = r.c.text.substr(r.c.text.find("\nAB t120"));
    EXPECT_EQ(body, "\nAB t120\n"
                    "\n; ---- A: track 2 \"Lead\"\n"
                    "A @1 v10 q8 l8 o4\n"
                    "A [c d e f g a g f |  ; bar 1\n"
                    "A e2 d2 |]2\n"
                    "A b >c d <b b- >c >c4^2  ; bar 5\n"
                    "A r2 |\n"
                    "\n; ---- B: track 3 \"Bass\"\n"
                    "B @1 v10 q3 l4 o2\n"
                    "B [c c c c |]2  ; bar 1\n"
                    "B c c r2 |  ; bar 3\n")
        << r.c.text;
}

TEST(MidiToMml, Limits)
{
    Song s;
    s.ppq = 96;
    s.meters = {{0, 1, 2, 0}};  // a quarter note a bar
    // With a quarter note a bar this note lies in bar 25001, past the limit, although the song
    // holds a single note.
    s.notes = {note(96 * 25000, 96 * 25001, 60)};
    // Calls the converter directly, as the helper above expects every conversion to succeed.
    const zek::midi::Conversion c = zek::midi::convert(zek::midi::write(s), {});
    EXPECT_FALSE(c.ok);
    // SIZE_MAX stands in for a byte offset here: the fault is the length of the music, not one
    // place in the file.
    EXPECT_EQ(c.error.offset, SIZE_MAX);
    EXPECT_EQ(c.error.what, "expected at most 20000 bars of music, found more");
}

// Messages name MIDI notes as MIDI programs do, from the language's table of key names.
TEST(MidiToMml, NoteNames)
{
    const std::pair<int, const char*> cases[] = {{0, "C-1"}, {13, "C#0"}, {61, "C#4"},
                                                 {69, "A4"}, {70, "A#4"}, {127, "G9"}};
    for (const auto& [key, name] : cases) EXPECT_EQ(zek::midi::plan::noteName(key), name) << key;
}

}  // namespace
