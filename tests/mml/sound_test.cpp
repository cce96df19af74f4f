// SPDX-License-Identifier: Zlib
// What drums, noise, macros, envelopes, ramps and the default mix sound like:
// scores compiled, rendered through the engine with the host's tone sets,
// and measured: spectra, keys, volumes at exact samples, peaks.
#include "checks.h"
#include "mml.h"
#include "perform.h"
#include "pitch.h"
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zekscore;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The power spectrum of n samples from `from` (Hann window), bins 1 to n/2 - 1.
std::vector<double> spectrum(const std::vector<int16_t>& s, size_t from, size_t n)
{
    std::vector<double> power;
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
            re += w * s[from + i] * std::cos(2 * kPi * double(k * i) / double(n));
            im -= w * s[from + i] * std::sin(2 * kPi * double(k * i) / double(n));
        }
        power.push_back(re * re + im * im + 1e-9);
    }
    return power;
}

// Geometric over arithmetic mean: near 0.56 for white noise, near 0 for a tone.
double flatness(const std::vector<double>& p)
{
    double logs = 0, sum = 0;
    for (double v : p) {
        logs += std::log(v);
        sum += v;
    }
    return std::exp(logs / double(p.size())) / (sum / double(p.size()));
}

// Where the power sits, as a fraction of the spectrum's width.
double centroid(const std::vector<double>& p)
{
    double weighted = 0, sum = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        weighted += double(k) * p[k];
        sum += p[k];
    }
    return weighted / sum / double(p.size());
}

TEST(Sound, NoiseIsFlatterThanEveryToneAndItsKeySetsItsColour)
{
    const size_t n = 1024, from = 2000;
    auto heard = [&](const std::string& notes) {
        const Score s = ok("#tones square triangle saw noise\nA t60 l1 " + notes);
        return spectrum(render(s.notes, from + n), from, n);
    };
    const double noise = flatness(heard("@4 o8 c"));
    EXPECT_GT(noise, 0.4);
    for (const char* tone : {"@1 o4 a", "@2 o4 a", "@3 o4 a", "@1 o8 c", "@3 o2 c"}) {
        SCOPED_TRACE(tone);
        EXPECT_LT(flatness(heard(tone)), noise / 5);
    }
    // Down the keys the noise darkens: its power moves to the low end.
    double before = 1.0;
    for (const char* key : {"o8 c", "o7 c", "o6 c", "o5 c", "o3 c"}) {
        SCOPED_TRACE(key);
        const double c = centroid(heard(std::string("@4 ") + key));
        EXPECT_LT(c, before * 0.85);
        before = c;
    }
}

TEST(Sound, DrumsPlayTheirKeyToneVolumeAndLengthAtEachHit)
{
    // t120 l8: a hit every 5512.5 samples.
    const Score s = ok("#tones square triangle saw noise\n"
                       "#drum k @2 o2 c16 v9 P700 E1,0  ; kick: a triangle that falls\n"
                       "#drum s @4 o6 c8 v6 E1,0        ; snare\n"
                       "#drum h @4 o8 c32 v3 E1,0       ; hat\n"
                       "A t120 l8 v2 @1 k h s h k k s r | c\n");
    std::vector<size_t> onsets;
    for (int i = 0; i < 9; ++i) onsets.push_back(at(192 * i, 120));
    std::vector<size_t> probes;
    for (size_t o : onsets) probes.push_back(o + 20);
    const auto k = keys(s.notes, probes), v = volumes(s.notes, probes), t = toneSets(s.notes, probes);
    const int key[] = {12, 84, 60, 84, 12, 12, 60, -1, 36}, vol[] = {9, 3, 6, 3, 9, 9, 6, -1, 2},
              set[] = {2, 5, 5, 5, 2, 2, 5, -1, 1};
    for (size_t i = 0; i < onsets.size(); ++i) {
        if (key[i] < 0) continue;  // the rest
        SCOPED_TRACE(i);
        EXPECT_EQ(k[i][0], key[i]);
        EXPECT_EQ(v[i][0], vol[i]);
        EXPECT_EQ(t[i][0], set[i]);
    }
    // Each hit sounds for its own length; the track's own note after them is the track's.
    const auto l = levels(s.notes, 0, onsets[8] + 100);
    const Gates g = gates(l, 0, 0);
    const Gates want = expectedGates({{onsets[0], onsets[0] + 2756},
                                      {onsets[1], onsets[1] + 1378},
                                      {onsets[2], onsets[3]},
                                      {onsets[3], onsets[3] + 1378},
                                      {onsets[4], onsets[4] + 2756},
                                      {onsets[5], onsets[5] + 2756},
                                      {onsets[6], onsets[7]}});
    EXPECT_EQ(Gates(g.begin(), g.begin() + long(want.size())), want);
}

TEST(Sound, MacrosAndTranspositionPlayTheKeysOfTheirModel)
{
    const Score s = ok("#macro arp c e g >c<\n"
                       "#macro bar $arp $arp+5 $arp-2   ; up a fourth, down a tone\n"
                       "A t120 l16 K3 $bar $bar*2 K0 $arp/2\n");
    // The model: each note's key and length in 1536ths of a whole note.
    const int arp[] = {0, 4, 7, 12};
    std::vector<std::pair<int, int>> notes;
    for (int scale : {96, 192})
        for (int shift : {0, 5, -2})
            for (int a : arp) notes.push_back({36 + 3 + shift + a, scale});
    for (int a : arp) notes.push_back({36 + a, 48});
    std::vector<size_t> probes;
    int64_t units = 0;
    for (const auto& note : notes) {
        probes.push_back(at(units, 120) + 10);
        units += note.second;
    }
    const auto k = keys(s.notes, probes);
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(k[i][0], notes[i].first) << i;
    EXPECT_EQ(s.length, at(units, 120));
}

TEST(Sound, EnvelopesAndRampsSetTheVolumeAtExactSamples)
{
    struct Change {
        size_t sample;
        int volume;
    };
    struct Case {
        const char* mml;
        std::vector<Change> changes;  // from each sample on, the channel's volume
    };
    // 10 ms steps are 220.5 samples: step k at the sample nearest k x 220.5,
    // halves up. The c8 at t120 holds 5512.5 samples, its release from there.
    std::vector<Change> envelope = {{0, 10}, {221, 5}};
    for (int k = 2; k < 25; ++k) envelope.push_back({size_t((k * 441 + 1) / 2), k % 2 ? 4 : 2});
    envelope.push_back({5513, 3});  // 30% of 10
    envelope.push_back({5733, 1});  // 5512.5 + 220.5
    const Case cases[] = {
        {"#env e 10 100 50 [20 40] / 30 10\nA t120 v10 %e c8 r8", envelope},
        // A ramp from 2 to 10 over a half note: a step every 22050 / 8 samples.
        {"A t120 v2 v10~2 c1",
         {{0, 2}, {2756, 3}, {5513, 4}, {8269, 5}, {11025, 6}, {13781, 7}, {16538, 8}, {19294, 9}, {22050, 10}}},
        // A volume between a note and its tie changes it there.
        {"A t120 c2 v3 ^2 d4", {{0, 5}, {22050, 3}}},
        // The envelope follows the ramp under it: 4 x 100%, then 4, 5, 6, 7, 8 x 50%.
        {"#env half 100 100 100 50\nA t120 v4 %half v8~4 c2", {{0, 4}, {2756, 5}, {4410, 3}, {8269, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(c.mml);
        std::vector<size_t> probes;
        for (const Change& ch : c.changes) {
            if (ch.sample) probes.push_back(ch.sample - 1);
            probes.push_back(std::max<size_t>(ch.sample, 1));
        }
        const auto v = volumes(s.notes, probes);
        size_t p = 0;
        int before = -1;
        for (const Change& ch : c.changes) {
            if (ch.sample) {
                EXPECT_EQ(v[p++][0], before) << "just before " << ch.sample;
            }
            EXPECT_EQ(v[p++][0], ch.volume) << "at " << ch.sample;
            before = ch.volume;
        }
    }
}

TEST(Sound, ASustainWithinOneVolumeStepHoldsOneLevel)
{
    // [70 65] at v8 is 5.6 and 5.2: it holds 5 (their mean, 5.4), where
    // rounding each would flicker between 6 and 5 every 10 ms; at v40 the two
    // levels are steps apart, 28 and 26, and it plays them.
    struct Case {
        const char* mml;
        std::set<int> heard;
    };
    const Case cases[] = {
        {"#env s 10 [70 65]\nA t120 v8 %s c4", {5}},
        {"#env s 10 100 [70 65]\nA t120 v8 %s c4", {8, 5}},
        {"#env s 10 [70 65]\nA t120 v40 %s c4", {28, 26}},
        {"#env s 10 [20 40]\nA t120 v2 %s c4", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        std::vector<size_t> probes;
        for (size_t k = 1; k < 11000; k += 50) probes.push_back(k);
        std::set<int> heard;
        for (const auto& v : volumes(ok(c.mml).notes, probes)) heard.insert(v[0]);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST(Sound, ArpeggiosStepThroughTheirKeysAtExactSamples)
{
    // 50 ms steps are 1102.5 samples: step k at the sample nearest k x 1102.5,
    // halves up, each note's steps from its own start, to its key-off.
    const Score s = ok("#arp maj 50 0 4 7\n#arp oct 50 0 12\nA t120 &maj c4 K2 c4 &oct q4 c4 &0 c4");
    struct Step {
        size_t sample;
        int before, key;
    };
    const Step steps[] = {{1103, 36, 40},  {2205, 40, 43},  {3308, 43, 36},  {11025, 36, 38}, {12128, 38, 42},
                          {20948, 45, 38}, {23153, 38, 50}, {24255, 50, 38}, {33075, 38, 38}};
    std::vector<size_t> probes;  // keys() gives the key the sample after plays
    for (const Step& f : steps) probes.insert(probes.end(), {f.sample - 2, f.sample - 1});
    const auto k = keys(s.notes, probes);
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(k[2 * i][0], steps[i].before) << "just before " << steps[i].sample;
        EXPECT_EQ(k[2 * i + 1][0], steps[i].key) << "at " << steps[i].sample;
    }
    // The gate ends the third note at 27563: its arpeggio with it.
    size_t keyOns = 0;
    for (const _NOTE& n : s.notes) keyOns += n.type == NOTE_KEYON;
    EXPECT_EQ(keyOns, 10u + 10u + 5u + 1u);
    EXPECT_EQ(listed(compile("#arp up 50 0 12\nA o8 &up c")),
              "2:10: arpeggio &up takes o8 c to o9 c, out of range (o1 c to o8 c)\n");
}

TEST(Sound, SlidesStepASemitoneAtATimeAtExactSamples)
{
    // c4 _8 g4 at t120: g4 starts at 11025 on c and climbs a semitone every
    // 5512.5 / 7 = 787.5 samples, reaching g at 16538; the octave down after
    // it falls 12 semitones over a 1/16 (2756.25 samples), from 22050.
    const Score s = ok("A t120 c4 _8 g4 _16 <g4");
    std::vector<size_t> at;
    std::vector<int> want;
    for (int i = 0; i <= 7; ++i) {
        const size_t step = size_t((2 * 11025 + 2 * i * 7875 / 10 + 1) / 2);
        at.insert(at.end(), {step - 2, step - 1});  // keys() gives the key the sample after plays
        want.insert(want.end(), {i ? 36 + i - 1 : 36, 36 + i});
    }
    for (int i = 1; i <= 12; ++i) {
        const size_t step = size_t((4 * 22050 + 4 * i * 275625 / 1200 + 2) / 4);
        at.insert(at.end(), {step - 2, step - 1});
        want.insert(want.end(), {43 - i + 1, 43 - i});
    }
    const auto k = keys(s.notes, at);
    for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(k[i][0], want[i]) << at[i] + 1;
    EXPECT_EQ(listed(compile("A _8 c\nB c _8 r\nC c _8")), "1:3: _ slides from the note before it, and there is none\n"
                                                           "2:5: _ slides into a note, and a rest follows it\n"
                                                           "3:5: _ slides into a note, and none follows it\n");
}

TEST(Sound, ArpeggiosAndSlidesPerformAsOneNoteAKey)
{
    // For MIDI: each key of the figure a note, from its key-on to the next.
    const zek::mml::Performance p = zek::mml::perform("#arp up 250 0 12\nA t120 &up c2 &0 d4 _8 f4", 1);
    ASSERT_TRUE(p.errors.empty());
    std::vector<std::vector<uint64_t>> got;  // key, on and off in 1/24 of a whole note
    auto units = [](const zek::mml::Quarters& q) { return 6 * q.whole + 6 * q.num / q.den; };
    for (const zek::mml::TimedNote& n : p.notes) got.push_back({uint64_t(n.key), units(n.on), units(n.off)});
    EXPECT_EQ(got, (std::vector<std::vector<uint64_t>>{{36, 0, 3},
                                                       {48, 3, 6},
                                                       {36, 6, 9},
                                                       {48, 9, 12},
                                                       {38, 12, 18},
                                                       {38, 18, 19},
                                                       {39, 19, 20},
                                                       {40, 20, 21},
                                                       {41, 21, 24}}));
}

TEST(Sound, PulsesHoldTheirDutyAndTheMetallicNoiseRepeats)
{
    // A4 on each pulse: high for 1/8 and 1/4 of each cycle, at 440 Hz.
    const Score s = ok("#tones pulse12 pulse25 metal noise\nA t60 l4 @1 o4 a\nB t60 l4 r4 @2 o4 a");
    const std::vector<int16_t> out = render(s.notes, 2 * ZEK_RATE);
    for (const size_t from : {size_t(0), size_t(ZEK_RATE)}) {
        SCOPED_TRACE(from);
        const auto part = std::vector<int16_t>(out.begin() + long(from) + 2000, out.begin() + long(from) + 20000);
        const auto [lo, hi] = std::minmax_element(part.begin(), part.end());
        const int middle = (*lo + *hi) / 2;
        const double high = double(std::count_if(part.begin(), part.end(), [&](int16_t v) { return v > middle; }));
        EXPECT_NEAR(high / double(part.size()), from ? 0.25 : 0.125, 0.01);
        const double hz = zektest::frequency(out, from + 2000, from + 20000);
        EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 1.0) << hz;
    }
    // The metallic noise at o8 c repeats after 93 samples; the noise does not.
    auto repeats = [](const std::string& notes) {
        const std::vector<int16_t> o = render(ok("#tones pulse12 pulse25 metal noise\nA t60 l1 " + notes).notes, 6000);
        double same = 0, all = 0;
        for (size_t i = 1000; i < 5000; ++i) {
            same += double(o[i]) * o[i + 93];
            all += double(o[i]) * o[i];
        }
        return same / all;
    };
    EXPECT_GT(repeats("@3 o8 c"), 0.95);
    EXPECT_LT(repeats("@4 o8 c"), 0.2);
    // Each set is the one named.
    const auto sets = toneSets(s.notes, {100, ZEK_RATE + 100});
    EXPECT_EQ(sets[0][0], 6);
    EXPECT_EQ(sets[1][1], 7);
}

TEST(Sound, SixTracksAtTheDefaultVolumeDoNotClip)
{
    // Six squares in phase: the worst the defaults can do.
    const Score s = ok("ABCDEF l1 o4 c e\n");
    const std::vector<int16_t> out = render(s.notes, s.length);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_EQ(peak, 6 * 5 * 16 * ZEK_TONE_PEAK);
    EXPECT_LT(peak, 32767);
}

TEST(Sound, RepeatedNotesAreHeardApart)
{
    // Under the defaults (q8, E0,0) a note followed by the same note ends
    // 1/100 s early, at most half its length; another note, or an attack,
    // needs no gap. So does the loop's last note before its first.
    struct Case {
        const char* mml;
        std::vector<std::pair<int, int>> notes;  // on and off, in samples at t120
    };
    const Case cases[] = {
        {"A t120 c c", {{0, 11025 - 220}, {11025, 22050}}},
        {"A t120 l128 c c", {{0, 173}, {345, 689}}},  // less half of its 345 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mml);
        const Score s = ok(std::string(c.mml));
        std::vector<std::pair<size_t, size_t>> notes;
        for (auto n : c.notes) notes.push_back({size_t(n.first), size_t(n.second)});
        EXPECT_EQ(gates(levels(s.notes, 0, notes.back().second + 50), 0, 0), expectedGates(notes));
    }
    const Score attack = ok("A t120 E1,0 c c");
    EXPECT_EQ(gates(levels(attack.notes, 0, 22100), 0, 0), expectedGates({{0, 11025}, {11025, 22050}}));
    const Score other = ok("A t120 c d");
    EXPECT_EQ(gates(levels(other.notes, 0, 22100), 0, 0), (Gates{{0, '+'}, {22050, '-'}}));
    const Score loop = ok("A t120 L c");
    EXPECT_EQ(gates(levels(loop.notes, 0, 22100), 0, 0),
              (Gates{{0, '+'}, {11025 - 220, '-'}, {11025, '+'}, {22050 - 220, '-'}, {22050, '+'}}));
}

TEST(Sound, IncludedFilesStandWhereTheyAreIncluded)
{
    const std::map<std::string, std::string> files = {
        {"songs/parts/drums.mml", "#drum k @2 o2 c16\n#include \"fill.mml\"\n"},
        {"songs/parts/fill.mml", "#macro fill k16 k16 k8\n"},
        {"songs/parts/round.mml", "#include \"../song.mml\"\n"},
        {"/kit.mml", "#drum h @4 o8 c32\n"},
    };
    const zek::mml::ReadFile read = [&](const std::string& path, std::string& text, std::string& why) {
        const auto f = files.find(path);
        if (f == files.end()) {
            why = "no such file";
            return false;
        }
        text = f->second;
        return true;
    };
    const std::string song = "#include \"parts/drums.mml\"\n#include \"/kit.mml\"\nA l8 k h $fill\n";
    const Score s = compile(song, "songs/song.mml", read);
    EXPECT_EQ(listed(s), "");
    EXPECT_EQ(s.notes.size(), ok("#drum k @2 o2 c16\n#drum h @4 o8 c32\nA l8 k h k16 k16 k8\n").notes.size());
    EXPECT_EQ(render(s.notes, 20000),
              render(compile("#drum k @2 o2 c16\n#drum h @4 o8 c32\nA l8 k h k16 k16 k8\n").notes, 20000));
    // Errors stand at the line that includes, in its own file, in the order read.
    const Score bad = compile("A c\n#include \"parts/round.mml\"\n#include \"none.mml\"\n", "songs/song.mml", read);
    ASSERT_EQ(bad.errors.size(), 2u);
    EXPECT_EQ(zek::mml::format("songs/song.mml", bad.errors[0]),
              "songs/parts/round.mml:1:1: error: \"../song.mml\" is being read already: the files include each other "
              "in a circle");
    EXPECT_EQ(zek::mml::format("songs/song.mml", bad.errors[1]),
              "songs/song.mml:3:1: error: cannot include \"none.mml\": no such file");
    EXPECT_EQ(listed(compile("#include \"x.mml\"\n")), "1:1: #include cannot read files here\n");
}

}  // namespace
