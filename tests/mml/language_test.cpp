// SPDX-License-Identifier: Zlib
// The score language, checked as a listener would: scores are compiled,
// played through the engine, and their pitches, onsets, key-offs and loops are
// measured. Every score compiled here must also pass the engine's safety check.
#include "checks.h"
#include "mml.h"
#include "pitch.h"
#include "render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using zek::mml::compile;
using zek::mml::Score;
using namespace zekscore;

namespace {

TEST(Language, NotesSoundAtTheirPitchInEveryOctaveAndToneSet)
{
    struct Case {
        const char* mml;
        int key;  // 45 is A4, 440 Hz
    };
    const Case cases[] = {
        {"o4 a", 45},     {"@2 o1 c", 0},   {"@3 o8 c", 84},  {"@4 o2 f+", 18}, {"@1 o4 c-", 35},
        {"@2 o6 e#", 65}, {"@3 o3 b-", 34}, {"@4 o5 >c", 60}, {"@1 o3 <g", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(std::string("A t60 l1 ") + c.mml);  // a 4 s note
        const std::vector<int16_t> out = render(s.notes, 4 * ZEK_RATE);
        const double want = 440.0 * std::pow(2.0, (c.key - 45) / 12.0);
        const double cents = 1200.0 * std::log2(zektest::frequency(out, ZEK_RATE / 10, 4 * ZEK_RATE - 100) / want);
        EXPECT_LT(std::fabs(cents), 1.0) << "want " << want << " Hz";
    }
}

TEST(Language, NotesStartAndStopAtTheSampleNearestTheirExactTime)
{
    struct Case {
        const char* mml;
        int tempo;
        std::vector<std::pair<int, int>> notes;  // on and off in 1536ths of a whole note
    };
    const Case cases[] = {
        {"t150 l8 c d e", 150, {{0, 192}, {192, 384}, {384, 576}}},  // 4410 samples an eighth
        {"t137 c4 d8. e16 f12 g12 a12", 137, {{0, 384}, {384, 672}, {672, 768}, {768, 896}, {896, 1024}, {1024, 1152}}},
        {"t133 c4^8^16 r8 d2^2", 133, {{0, 672}, {864, 2400}}},                   // ties
        {"t120 q4 c4 q1 d8 q7 e2.", 120, {{0, 192}, {384, 408}, {576, 1584}}},    // gates
        {"t91 l8. c d l16 e", 91, {{0, 288}, {288, 576}, {576, 672}}},            // dotted default length
        {"t97 l24 c d e r f", 97, {{0, 64}, {64, 128}, {128, 192}, {256, 320}}},  // triplets
        {"t151 c64 d48 e192. r3 f6..", 151, {{0, 24}, {24, 56}, {56, 68}, {580, 1028}}},
        {"t999 q3 c32 d96", 999, {{0, 18}, {48, 54}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(std::string("A E1,0 ") + c.mml);  // a 22-sample attack shows each start
        std::vector<std::pair<size_t, size_t>> notes;
        for (auto n : c.notes) notes.push_back({at(n.first, c.tempo), at(n.second, c.tempo)});
        const size_t end = notes.back().second + 50;
        EXPECT_EQ(gates(levels(s.notes, 0, end), 0, 0), expectedGates(notes));
    }
}

TEST(Language, TempoChangesCountFromWhereTheyStand)
{
    // 11025 samples at t120, then quarters of 1323000 / 97 = 13639.18 samples.
    const Score s = ok("A E1,0 t120 c4 t97 d4 e4\nB E1,0 r8 c8 t97 r2");
    const auto l = levels(s.notes, 0, 38400);
    EXPECT_EQ(gates(l, 0, 0), expectedGates({{0, 11025}, {11025, 24664}, {24664, 38303}}));
    EXPECT_EQ(gates(l, 0, 1), expectedGates({{5513, 11025}}));
}

TEST(Language, NoDriftAfterAThousandBars)
{
    // A quarter at t997 is 1327.0 ... samples: every onset still lands on the
    // sample nearest its exact time, the last one 5.3 million samples in.
    const Score s = ok("A E1,0 t997 [[c d e f]10]100");
    const size_t from = at(384 * 3996, 997) - 10, to = at(384 * 4000, 997) + 10;
    std::vector<std::pair<size_t, size_t>> notes;
    for (int k = 3996; k < 4000; ++k) notes.push_back({at(384 * k, 997), at(384 * (k + 1), 997)});
    EXPECT_EQ(gates(levels(s.notes, from, to), from, 0), expectedGates(notes));
    EXPECT_EQ(s.length, at(384 * 4000, 997));
}

TEST(Language, WrittenAlikeSoundsAlike)
{
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"A [c d]3 e", "A c d c d c d e"},
        {"A [c [d e]2 f]2", "A c d e d e f c d e d e f"},
        {"A [c]", "A c c"},
        {"A [c >]3 c", "A c > c > c > c"},  // settings carry on through repeats
        // First and second endings: the last pass ends at the :.
        {"A [c d : e]3 f", "A c d e c d e c d f"},
        {"A [c [d : e]2 : f]2 g", "A c d e d f c d e d g"},
        {"A [c d :]2 e", "A c d c d e"},
        {"#macro m [c : d]2\nA [$m e : f]2 g", "A c d c e f c d c e g"},
        {"A [v4 c E5,9 v9 d]2 e", "A v4 c E5,9 v9 d v4 c v9 d e"},
        {"A c4^8 r4^4 d4^4^4", "A c4. r2 d2."},  // ties
        {"A l8. c", "A c8."},
        {"A c+ d- e# f- b+", "A c# c# f e >c"},  // accidentals cross the octave
        {"ABC v5 c", "A v5 c\nB v5 c\nC v5 c"},
        {"A c ; d e\n\nA\t e", "A c e"},  // comments, blank lines, tabs
        {"A c\r\nA d\r\n", "A c d"},
        {"A c\nA ^4 r\nA ^8", "A c2 r4."},  // ties reach across lines of a track
        // Macros: each use as if written there, transposed and its lengths scaled.
        {"#macro m c d e\nA $m $m", "A c d e c d e"},
        {"#macro m c d\nA l8 $m+2 $m-12 $m*2 $m/2 $m+1*3/2", "A l8 d e <c d> c4 d4 c16 d16 c+8. d+8."},
        {"A $out\n#macro out $in+12 $in\n#macro in c d", "A >c d <c d"},
        {"A K5 c K-12 d K0 e", "A f <d >e"},
        {"A c4 d4 e4 f4 | g1 |", "A c4 d4 e4 f4 g1"},
        // A bar check between a note and its tie: the tied part counts in the new bar.
        {"A g4 a b >c8 d8 | ^8 c2.. |", "A g4 a b >c8 d4 c2.."},
        {"A c2 d2 | v3 ^4 e2. |\nA c1 |\nA ^4 r2. |", "A c2 d2 v3 ^4 e2. c1^4 r2."},
        {"#meter 3/4\nA c4 d e | f2. |\n#meter 2/4\nA g2 |", "A c4 d e f2. g2"},
        {"A V-16 c V0 c", "A v5 c v31 c"},
        {"#drum k @2 o2 c16 v9 P700\nA l8 k r k", "A l8 @2 o2 v9 P700 c16 r16 r8 c16 r16"},
        {"#tones square triangle saw soft\nA c", "A c"},
        // #volume scales every level the channels play, rounded halves up,
        // at most 255; #key changes no sound.
        {"#volume -6 dB\nA v10 c v3 c", "A v5 c v2 c"},  // 10 x 0.501 = 5.01, 3 x 0.501 = 1.50
        {"#volume -6.0 dB\n#env e 10 100 50\nA %e v16 c", "#env e 10 100 50\nA %e v8 c"},
        {"#volume -6 dB\n#drum k @2 o2 c16 v9\nA l8 k v12 c", "#drum k @2 o2 c16 v5\nA l8 k v6 c"},
        {"#volume +6 dB\nA v100 c v200 c", "A v200 c v255 c"},
        {"#volume 0 dB\n#key b- minor\nA c d", "A c d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const Score a = ok(c.a), b = ok(c.b);
        ASSERT_EQ(a.length, b.length);
        EXPECT_EQ(render(a.notes, a.length + 100), render(b.notes, b.length + 100));
    }
}

TEST(Language, SettingsReachTheEngineInItsUnits)
{
    struct Case {
        const char* mml;
        uint8_t type;
        uint32_t val;
    };
    const Case cases[] = {
        {"A v200 c", NOTE_VOL, 200},
        {"A c", NOTE_VOL, 5},  // default volume 5
        {"A V0 c", NOTE_VOL, 31},
        {"A V-16 c", NOTE_VOL, 5},  // the v nearest in dB: 5 is -16.1 dB at master 16
        {"A V-30 c", NOTE_VOL, 1},
        {"A E10,20 c", NOTE_ENV1, 221},
        {"A E10,20 c", NOTE_ENV2, 441},  // ms, rounded
        {"A E10000,1 c", NOTE_ENV1, 220500},
        {"A E10000,1 c", NOTE_ENV2, 22},
        {"A c", NOTE_ENV1, 0},
        {"A c", NOTE_PDOWN, 0},
        {"A P12 c", NOTE_PDOWN, 1837},
        {"A P11025 c", NOTE_PDOWN, 1},  // a key every 1838, 2 samples
        {"A P1 c", NOTE_PDOWN, 22049},
        {"B M65535", NOTE_MVOL, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(c.mml);
        int found = 0;
        for (const _NOTE& n : s.notes) found += n.type == c.type && n.val == c.val;
        EXPECT_EQ(found, 1);
    }
    // Tone sets 1 to 4 are the engine's 0 to 3.
    const Score s = ok("A @4 c");
    EXPECT_EQ(s.notes[4].type, NOTE_KEYON);
    EXPECT_EQ(s.notes[4].op2, 3);
}

TEST(Language, PitchDownDropsASemitoneEveryNthOfASecond)
{
    // P12: a key every 22050 / 12 = 1838 samples, from the note's first sample.
    const Score s = ok("A t60 o6 P12 c1 r1 P0 c1");
    const auto k = keys(s.notes, {1836, 1837, 3675, 22049, 22057, 176400 + 22049});
    const int want[] = {60, 59, 58, 49, 48, 60};
    for (size_t i = 0; i < k.size(); ++i) EXPECT_EQ(k[i][0], want[i]) << i;
}

TEST(Language, SettingsApplyFromTheNextNote)
{
    // The volume set after c comes with d: c's release keeps its volume.
    const Score s = ok("A E0,500 v5 c4 v2 r4 d4 e4 v2 f4");
    const std::vector<size_t> t = times(s);
    std::vector<std::pair<size_t, uint32_t>> volumes;
    for (size_t i = 0; i < s.notes.size(); ++i)
        if (s.notes[i].type == NOTE_VOL) volumes.push_back({t[i], s.notes[i].val});
    EXPECT_EQ(volumes, (std::vector<std::pair<size_t, uint32_t>>{{0, 5}, {ZEK_RATE, 2}}));
}

TEST(Language, ScoreEndsWhenTheLastReleaseHasRunOut)
{
    struct Case {
        const char* mml;
        uint32_t length;
    };
    const Case cases[] = {
        {"A c4", 11025},
        {"A E0,100 c4", 11025 + 2205},
        {"A E0,100 c4 r2", 33075},                     // rests count
        {"A E0,100 q4 c4\nB E0,10 c4.", 16538 + 221},  // the later release
        {"", 0},
        {"B M20", 0},
        {"A c4 M0", 11025},  // M0 where the score ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(c.mml);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.loop, -1);
        ASSERT_GE(s.notes.size(), 1u);
        EXPECT_EQ(times(s).back(), c.length);
        EXPECT_EQ(s.notes.back().type, NOTE_WAIT);
        EXPECT_EQ(s.notes.back().val, 0u);
    }
}

TEST(Language, LoopsPlayEveryPassAlike)
{
    // The loop starts at 4828.47 and is 24142.33 samples long, both rounded.
    // Inside it, times count from its start: the second eighth sounds 4828
    // samples after it, at 9656, not at 9657 nearest its time from the start.
    const char* text = "ABC t137\n"
                       "A M20 @2 E5,60 c8 L d8 M18 e8 f4.\n"  // each pass starts at M20 again
                       "B @4 E20,100 P30 r8 L [g16 >c16 <]3 g8 ^8\n"
                       "C E1,0 v3 o3 c8 L [c8 q4 c8 q8]2 r8\n";
    const Score s = ok(text);
    const size_t start = at(192, 137), length = at(960, 137);
    ASSERT_EQ(s.loop, int64_t(start));
    ASSERT_EQ(s.length, start + length);
    const std::vector<int16_t> out = render(s.notes, start + 4 * length);
    for (size_t pass = 1; pass < 3; ++pass)
        for (size_t k = 0; k < length; ++k)
            ASSERT_EQ(out[start + pass * length + k], out[start + (pass + 1) * length + k]) << pass << " " << k;
    // The first pass already sounds like the others, but for what the intro still releases.
    size_t differ = 0;
    for (size_t k = 0; k < length; ++k) differ += out[start + k] != out[start + length + k];
    EXPECT_LT(differ, size_t(ZEK_RATE / 10));
    // Onsets inside the loop count from its start, in every pass.
    const auto l = levels(s.notes, start - 1, start + 3 * length);
    Gates want;
    for (size_t pass = 0; pass < 3; ++pass) {
        const size_t p = start + pass * length;
        want.insert(want.end(), {{p, '+'},
                                 {p + at(192, 137), '+'},
                                 {p + at(192 + 96, 137), '-'},
                                 {p + at(384, 137), '+'},
                                 {p + at(384 + 192, 137), '+'},
                                 {p + at(384 + 192 + 96, 137), '-'}});
    }
    EXPECT_EQ(gates(l, start - 1, 2), want);
}

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// The errors of "A o9 o9 ..." (n of them), as listed when the first `shown` are.
std::string repeatedErrors(int shown, int n)
{
    std::string out;
    for (int k = 0; k < shown; ++k) out += "1:" + std::to_string(4 + 3 * k) + ": octave 9 is out of range (1 to 8)\n";
    return out + "1:" + std::to_string(4 + 3 * shown) + ": " + std::to_string(n - shown) +
           " more errors from here on are not listed (the first 100 are)\n";
}

TEST(Language, EveryErrorIsReportedAtItsLineAndColumn)
{
    struct Case {
        std::string mml;
        std::string errors;
    };
    const Case cases[] = {
        {"A t0 t1000 t l0 l193 o0 o9 v256 @0 @5 q0 q9 P11026 M65536",
         "1:4: tempo 0 is out of range (1 to 999)\n"
         "1:7: tempo 1000 is out of range (1 to 999)\n"
         "1:12: tempo needs a number (1 to 999)\n"
         "1:15: length 0 is out of range (1 to 192)\n"
         "1:18: length 193 is out of range (1 to 192)\n"
         "1:23: octave 0 is out of range (1 to 8)\n"
         "1:26: octave 9 is out of range (1 to 8)\n"
         "1:29: volume 256 is out of range (0 to 255)\n"
         "1:34: tone set 0 is out of range (1 to 4)\n"
         "1:37: tone set 5 is out of range (1 to 4)\n"
         "1:40: gate 0 is out of range (1 to 8)\n"
         "1:43: gate 9 is out of range (1 to 8)\n"
         "1:46: pitch-down 11026 is out of range (0 to 11025)\n"
         "1:53: master volume 65536 is out of range (0 to 65535)\n"},
        {"A l c200 r0 c99999999999999 E10001,0 E0,10001 E5 E5, E,5",
         "1:3: length needs a number (1 to 192)\n"
         "1:6: length 200 is out of range (1 to 192)\n"
         "1:11: length 0 is out of range (1 to 192)\n"
         "1:14: length 9999999999... is out of range (1 to 192)\n"
         "1:30: attack 10001 is out of range (0 to 10000)\n"
         "1:41: release 10001 is out of range (0 to 10000)\n"
         "1:47: E needs an attack and a release in ms: E<a>,<r>\n"
         "1:50: E needs an attack and a release in ms: E<a>,<r>\n"
         "1:54: E needs an attack and a release in ms: E<a>,<r>\n"},
        {"A c......... l4....... d..", "1:12: more than 8 dots\n"
                                       "1:24: more than 8 dots with the default length\n"},
        {"A [c]0 ] [c\nA [[d]1000]", "1:6: repeat count 0 is out of range (1 to 999)\n"
                                     "1:8: ] without [\n"
                                     "1:10: [ without ]\n"
                                     "2:7: repeat count 1000 is out of range (1 to 999)\n"},
        {"A t 150 c 4", "1:3: tempo needs a number (1 to 999)\n"
                        "1:5: number 150 without a command (no blank space between the two)\n"
                        "1:11: number 4 without a command (no blank space between the two)\n"},
        {"A ^4 c [^8] v9 ^4 c x ^4 C ? \xc3\xa9 \x01",
         "1:3: ^ has no note or rest before it to tie onto\n"
         "1:9: ^ must follow its note: [ at 1:8 stands between them (only v and | may, to change the volume within "
         "the note or check a bar line)\n"
         "1:16: ^ must follow its note: [ at 1:8 stands between them (only v and | may, to change the volume within "
         "the note or check a bar line)\n"
         "1:21: unknown command 'x' (a drum letter needs its #drum line)\n"
         "1:26: unknown command 'C' (notes are lower case)\n"
         "1:28: unknown command '?'\n"
         "1:30: unknown command 0xc3\n"
         "1:33: unknown command 0x01\n"},
        {"A : c [d : e : f]", "1:3: : stands outside a repeat (it ends the last pass of one: [c d : e]2 f)\n"
                              "1:14: a second : in the repeat (the first is at 1:10)\n"},
        {"A c L d [L] L\nB L", "1:10: L inside a repeat\n"
                               "1:13: second L in track A (the first is at 1:5)\n"},
        {"t120 c\nG c\nAc\nABA c\n  ; fine\n \tB c",
         "1:1: a line must start with track letters A to F, or # for a directive\n"
         "2:1: a line must start with track letters A to F, or # for a directive\n"
         "3:2: track letters must be followed by blank space\n"
         "4:3: track A is named twice\n"},
        {"A o1 c- o8 c d\nB o8 [c >]2 o1 [c <]2",
         "1:6: o0 b is out of range (o1 c to o8 c)\n"
         "1:14: o8 d is out of range (o1 c to o8 c)\n"
         "2:9: octave 9 is out of range (1 to 8) (pass 1 of 2 of the repeat at 2:6) (1 more time after this)\n"
         "2:19: octave 0 is out of range (1 to 8) (pass 1 of 2 of the repeat at 2:16) (1 more time after this)\n"},
        // A track that changes between many prime tempos needs ever finer
        // fractions; the ninth note would need more than 64 bits.
        {"A t127 c t131 c t137 c t139 c t149 c t151 c t157 c t163 c t167 c t173 c",
         "1:64: timing too intricate to keep exact (too many different tempos or lengths)\n"},
        {"A t1 [r1]361", "1:7: the piece is longer than 24 hours\n"},
        {"A c\nB [[c64]999]999", "2:3: the piece plays more than 1000000 commands\n"},
        // Envelopes add records, a score file holds so many; and steps, which are counted.
        {"#env e 1 [0 100]\nA %e t1 v10 c1 c1 c1",
         "2:19: the score needs 1440010 records, more than the 1048576 a score file holds\n"},
        {"#env e 1 [0 100]\nA %e t1 v10 [c1]20",
         "2:14: the score needs more than the 1048576 records a score file holds\n"},
        {"#env e 1 [50 100]\nA %e t1 v1 [c1]20", "2:13: envelopes and ramps step more than 4000000 times\n"},
        // # is a directive at the start of a line, nothing else.
        {"A c d # a comment\n# a comment\n#foo",
         "1:7: '#' is no command here: a comment starts with ';', a directive "
         "starts a line\n"
         "2:1: '#' starts a directive (#tones, #meter, #beats, #volume, #key, #macro, #drum, "
         "#env, #arp, #include); a comment starts with ';'\n"
         "3:1: unknown directive #foo (the directives are #tones, #meter, #beats, #volume, #key, #macro, "
         "#drum, #env, #arp, #include; a comment starts with ';')\n"},
        {"#tones square sine saw\n#tones square\n#meter 3\n#meter 0/4",
         "1:15: unknown tone set 'sine' (square, triangle, saw, soft, noise, pulse12, pulse25, metal)\n"
         "2:1: #tones names the tone sets of @1 to @4, all four: #tones square triangle saw noise\n"
         "3:1: #meter takes a time signature: #meter 3/4\n"
         "4:1: #meter 0/4 is out of range (1 to 255 notes of 1 to 192)\n"},
        {"#volume -6\n#volume -60 dB\n#volume -6 dB\n#volume +3 dB\n#volume 1.25 dB",
         "1:1: #volume takes a gain in dB, to a tenth: #volume -6 dB\n"
         "2:1: #volume -60.0 dB is out of range (-48 to +12 dB)\n"
         "4:1: second #volume (the first is at 3:1)\n"
         "5:1: #volume takes a gain in dB, to a tenth: #volume -6 dB\n"},
        {"#key h\n#key g+ major\n#key d\n#key f+m\n#key cm minor",
         "1:1: #key takes a key: a note c to b, + or -, then m or minor for a minor key: #key f+m\n"
         "2:1: #key g+ major has more than seven sharps or flats: write it the other way (g+ as a-)\n"
         "4:1: second #key (the first is at 3:1)\n"
         "5:1: #key takes a key: a note c to b, + or -, then m or minor for a minor key: #key f+m\n"},
        {"#macro 9x c\n#macro m c\n#macro m d\nA $z $m+99 $m*0 $r\n#macro r c $r\n#macro n o8 c\nA $n+1",
         "1:8: #macro takes a name (a letter, then letters, digits or _, at most 32) and its commands: #macro riff l8 "
         "c "
         "e g\n"
         "3:8: macro m is defined twice (the first is at 2:8)\n"
         "4:3: unknown macro $z\n"
         "4:9: transposition 99 is out of range (-84 to 84)\n"
         "4:15: length scale 0 is out of range (1 to 64)\n"
         "5:12: macro $r uses itself\n"
         "6:13: o8 c+ (o8 c transposed +1) is out of range (o1 c to o8 c) (in $n at 7:3)\n"},
        {"#drum c c\n#drum k c\n#drum k c\n#drum s t120 c\n#drum h @2\n#drum j c d\nA x",
         "1:7: drum letter 'c' is taken by a note or a command (drums are one of h i j k m n p s u w x y z)\n"
         "3:7: drum k is defined twice (the first is at 2:7)\n"
         "4:9: t has no place in a drum, which takes @ o < > v E P % and one note\n"
         "5:7: #drum h needs a note, as in #drum k @2 o2 c16\n"
         "6:11: a drum sounds one note: #drum j has a second\n"
         "7:3: unknown command 'x' (a drum letter needs its #drum line)\n"},
        {"#env a 0 1\n#env b 10 101\n#env c 10 1 [2\n#env d 10 [1] 2\n#env e 10 / 1\nA %x %",
         "1:8: an envelope's step is 1 to 10000 milliseconds: #env pluck 20 100 70 50 / 20 0\n"
         "2:11: level 101 is out of range (0 to 100 percent)\n"
         "3:13: [ without ]\n"
         "4:15: a level after ] would never play: the loop repeats until the key-off\n"
         "5:6: an envelope needs a level to hold\n"
         "6:3: unknown envelope %x\n"
         "6:6: % needs an envelope's name (%0: none)\n"},
        {"#arp a 0 1\n#arp b 10 x\n#arp c 10 -85\n#arp d 10\n#arp e 10 0 12\n#arp e 10 0\nA &x & &e &0 _4",
         "1:8: an arpeggio's step is 1 to 10000 milliseconds: #arp major 30 0 4 7\n"
         "2:11: an arpeggio's offsets are semitones, as in #arp minor 30 0 3 7 12 or -12\n"
         "3:11: offset -85 is out of range (-84 to 84)\n"
         "4:6: #arp takes a name, the milliseconds of a step and the offsets in semitones: #arp major 30 0 4 7\n"
         "6:6: arpeggio e is defined twice (the first is at 5:6)\n"
         "7:3: unknown arpeggio &x\n"
         "7:6: & needs an arpeggio's name (&0: none)\n"
         "7:14: _ slides from the note before it, and there is none\n"},
        {"A K85 K M8 V-31 v300~1 c o5 ^4", "1:4: transposition 85 is out of range (-84 to 84)\n"
                                           "1:7: transposition needs a number of semitones (-84 to 84)\n"
                                           "1:9: master volume 8 would leave the host's fade only 8 steps: use M16 "
                                           "and more, and a lower v for a quieter track\n"
                                           "1:13: volume in dB -31 is out of range (-30 to 0)\n"
                                           "1:18: volume 300 is out of range (0 to 255)\n"
                                           "1:29: ^ must follow its note: o at 1:26 stands between them (only v and | "
                                           "may, to change the volume within the note or check a bar line)\n"},
        // Bar checks: how far off, from the bar line before or the one due.
        {"A c4 d e f | g a b | c8 | c1 |\n#meter 3/4\nA [c4 d e | f2 |]2",
         "1:20: bar check: track A is 1/4 note short of the start of bar 3 (4/4)\n"
         "1:25: bar check: track A is 1/8 note past the start of bar 3 (4/4)\n"
         "3:16: bar check: track A is 1/4 note short of the start of bar 6 (3/4) (pass 1 of 2 of the repeat at 3:3) (1 "
         "more "
         "time after this)\n"},
        {"A " + std::string(zek::mml::kMaxText, 'c'), "1:1048577: the text goes on past 1 MiB\n"},
        // Ties across bar checks: the check counts what is tied before it.
        {"A c2. d2 | ^4 e2. |", "1:10: bar check: track A is 1/4 note past the start of bar 2 (4/4)\n"},
        // M0 parks the score for good: only where nothing follows.
        {"A t120 l4 c M0 c M16 c c",
         "1:13: M0 would stop the score for good: the engine does not step a score while its master volume is 0, and "
         "this one goes on to 2.000 s; a silence is rests or v0, and M0 only where the score ends\n"},
        {"A c L M0 d",
         "1:7: M0 would stop the score for good: the engine does not step a score while its master volume is 0, and "
         "this one loops; a silence is rests or v0, and M0 only where the score ends\n"},
        {"A E0,100 c4 M0",
         "1:13: M0 would stop the score for good: the engine does not step a score while its master volume is 0, and "
         "this one goes on to 0.600 s; a silence is rests or v0, and M0 only where the score ends\n"},
        // In the order the music reaches them: the macro's error at its use on
        // line 1, once, the later uses counted; then line 2's.
        {"A $m [$m]3\nA t0\n#macro m o8 d", "3:13: o8 d is out of range (o1 c to o8 c) (in $m at 1:3) (3 more times "
                                            "after this)\n"
                                            "2:4: tempo 0 is out of range (1 to 999)\n"},
        // 500 errors: the first 100, then how many more.
        {"A " + repeated("o9 ", 500), repeatedErrors(100, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml.substr(0, 80));
        const Score s = compile(c.mml);
        EXPECT_EQ(listed(s), c.errors);
        EXPECT_TRUE(s.notes.empty());
    }
    EXPECT_EQ(zek::mml::format("song.mml", {3, 14, "octave 9 is out of range (1 to 8)", {}}),
              "song.mml:3:14: error: octave 9 is out of range (1 to 8)");
}

TEST(Language, TracksThatDisagreeOnTheLoopAreNamed)
{
    struct Case {
        const char* mml;
        const char* errors;
    };
    const Case cases[] = {
        {"A c4 L d4\nB c4 L d8", "2:8: track B's loop is 1/8 note (0.250 s) shorter than track A's\n"},
        {"A c4 L d4\nB c8 L d4 d8", "2:6: track B reaches L 1/8 note (0.250 s) earlier than track A\n"},
        {"A c4 L d4\nB t97 c4 L d4",
         "2:3: track B plays at tempo 97 while track A plays at 120, from 0.000 s: tempo is "
         "each track's own, give them all the same one\n"},
        {"A c4 L d4\nC c4 L d4 [e16]3", "2:15: track C's loop is 3/16 note (0.375 s) longer than track A's\n"},
        {"A c4 L d4\nB c2", "2:3: track B plays on past the loop point (L of track A) but does not loop\n"},
        {"A c4 L d4\nB r2 c4", "2:6: track B plays on past the loop point (L of track A) but does not loop\n"},
        {"A c4 L\nB c4 L", "1:6: nothing after L to loop\n"},
        // The track that differs from the most is named, with its last bar check.
        {"A c1 | L d4\nB c1 | L d4\nC c1 | L d8",
         "3:10: track C's loop is 1/8 note (0.250 s) shorter than that of tracks A and B; its last bar check that held "
         "is at 3:6\n"},
        {"A c4 L d4\nB c4 L d8\nC c4 L d8",
         "1:8: track A's loop is 1/8 note (0.250 s) longer than that of tracks B and C\n"},
        {"A c4 L d4\nB c4 L d4\nC c8 L d4 d8",
         "3:6: track C reaches L 1/8 note (0.250 s) earlier than tracks A and B\n"},
        // Tempo is each track's own: tracks that play at once must agree.
        {"A t140 c\nB c",
         "2:3: track B plays at tempo 120 (the default) while track A plays at 140, from 0.000 s: tempo "
         "is each track's own, give them all the same one\n"},
        {"ABC t90 c2\nA t100 c\nBC c", "2:3: track A plays at tempo 100 while tracks B and C play at 90, from 1.333 s: "
                                       "tempo is each track's own, give them all the same one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        EXPECT_EQ(listed(compile(c.mml)), c.errors);
    }
    // Tracks that end at the loop point, or loop nothing, go along with it.
    // An envelope's release that would sound on past the loop point stops there.
    for (const char* fine :
         {"A c4 L d4\nB c4", "A c4 L d4\nB c4 L", "A L c\nB v3 M24", "#env e 10 100 / 50 0\nA c4 L d4\nB %e c4"}) {
        SCOPED_TRACE(fine);
        EXPECT_GE(ok(fine).loop, 0);
    }
}

TEST(Language, EachRecordKnowsItsTrackAndLine)
{
    const Score s = ok("A c4\nB v3\nB d4 L e4\nA L f4");
    ASSERT_EQ(s.origins.size(), s.notes.size());
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const _NOTE& n = s.notes[i];
        const zek::mml::Origin& o = s.origins[i];
        if (n.type == NOTE_WAIT || n.type == NOTE_JUMP || n.type == NOTE_NOP) {
            EXPECT_EQ(o.track, -1) << i;
            EXPECT_EQ(o.line, 0) << i;
            continue;
        }
        EXPECT_EQ(o.track, n.op1) << i;
        if (n.type == NOTE_KEYON) {
            EXPECT_EQ(o.line, n.op3 == 36 ? 1 : n.op3 == 41 ? 4 : 3) << i;
        }
        if (n.type == NOTE_VOL) {
            EXPECT_EQ(o.line, o.track == 1 ? 2 : 0) << i;  // the default has no line
        }
    }
    // Following the score: before anything, in the first pass, in later passes.
    const int32_t mark = int32_t(s.notes[s.notes.size() - 2].val);
    EXPECT_EQ(zek::mml::playingLine(s, 0, 0), 0);
    EXPECT_EQ(zek::mml::playingLine(s, mark, 0), 1);
    EXPECT_EQ(zek::mml::playingLine(s, mark, 1), 3);
    EXPECT_EQ(zek::mml::playingLine(s, int32_t(s.notes.size() - 1), 0), 4);
    EXPECT_EQ(zek::mml::playingLine(s, mark + 1, 5), 0);
}

std::string readText(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(Language, TheDemoPlaysAllSixChannelsAndLoopsItsTune)
{
    const std::string text = readText(ZEK_MML_DEMO);
    ASSERT_FALSE(text.empty());
    const Score s = ok(text);
    // Two bars of intro, four looped, at t160: a bar is 33075 samples.
    EXPECT_EQ(s.loop, 2 * 33075);
    EXPECT_EQ(s.length, 6u * 33075);
    bool plays[ZEK_CHANNELS] = {};
    for (const _NOTE& n : s.notes)
        if (n.type == NOTE_KEYON) plays[n.op1] = true;
    for (int c = 0; c < ZEK_CHANNELS; ++c) EXPECT_TRUE(plays[c]) << c;
    // Two passes: never clipped, never silent for long.
    const std::vector<int16_t> out = render(s.notes, s.length + 4 * 33075);
    size_t quiet = 0, clipped = 0;
    for (size_t k = 0; k < out.size(); k += 2205) {
        int peak = 0;
        for (size_t i = k; i < k + 2205 && i < out.size(); ++i) peak = std::max(peak, std::abs(int(out[i])));
        quiet += peak < 500;
    }
    for (int16_t v : out) clipped += v == 32767 || v == -32768;
    EXPECT_EQ(clipped, 0u);
    EXPECT_LE(quiet, 2u);
#ifdef ZEK_MML_DEMO_SCORE
    // zek_add_score made the same records at build time.
    const std::string built = readText(ZEK_MML_DEMO_SCORE);
    ASSERT_EQ(built.size(), 8 * s.notes.size());
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const unsigned char* r = reinterpret_cast<const unsigned char*>(built.data()) + 8 * i;
        const _NOTE& n = s.notes[i];
        EXPECT_EQ((std::vector<unsigned>{r[0], r[1], r[2], r[3], unsigned(r[4] | r[5] << 8 | r[6] << 16 | r[7] << 24)}),
                  (std::vector<unsigned>{n.type, n.op1, n.op2, n.op3, n.val}))
            << i;
    }
#endif
}

// The example song: twenty bars for six tracks, its drums written as drums
// on the noise set, each figure once; it plays clean, and a length mistake in
// it is reported at its bar.
TEST(Language, TheExampleSongPlaysAndItsMistakesStandAtTheirBar)
{
    const std::string text = readText(ZEK_MML_ROOT "/examples/songs/nightfall.mml");
    ASSERT_FALSE(text.empty());
    const Score s = ok(text);
    const size_t bar = at(1536, 126);  // a whole note at t126
    EXPECT_EQ(s.loop, int64_t(4 * bar));
    EXPECT_EQ(s.length, at(20 * 1536, 126));
    bool plays[ZEK_CHANNELS] = {};
    for (const _NOTE& n : s.notes)
        if (n.type == NOTE_KEYON) plays[n.op1] = true;
    for (int c = 0; c < ZEK_CHANNELS; ++c) EXPECT_TRUE(plays[c]) << c;
    // From bar 3 the drums: the kick on the triangle, the snare on noise.
    const auto sets = toneSets(s.notes, {2 * bar + 10, 2 * bar + at(384, 126) + 10});
    EXPECT_EQ(sets[0][4], 2);
    EXPECT_EQ(sets[1][4], 5);
    // Intro and two passes of the loop: never clipped.
    const std::vector<int16_t> out = render(s.notes, s.length + 16 * bar);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(out[i] != 32767 && out[i] != -32768) << i;

    // An eighth dropped from bar 6 (the verse's second bar, played again in bar 10).
    std::string wrong = text;
    const std::string bar6 = "f a >c <a f2 |";
    ASSERT_NE(wrong.find(bar6), std::string::npos);
    wrong.replace(wrong.find(bar6), bar6.size(), "f >c <a f2 |");
    // Once, where the music first reaches it, the second use counted.
    EXPECT_EQ(listed(compile(wrong)), "33:46: bar check: track A is 1/8 note short of the start of bar 7 (4/4) (in "
                                      "$verse at 53:19) (1 more time after this)\n");
}

}  // namespace
