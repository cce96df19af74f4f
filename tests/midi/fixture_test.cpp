// SPDX-License-Identifier: Zlib
// MIDI files that notation programs wrote (fixtures/, each beside the source
// and the command that made it), through zekmidi and the score compiler, judged
// as a listener would: every note of the bass and the melody heard, at its key.
#include "heard.h"
#include "midi.h"
#include "render.h"
#include "smf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& name)
{
    std::ifstream f(std::string(ZEK_MIDI_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Heard {
    zek::midi::Song song;
    zek::midi::Conversion c;
    std::vector<heard::Note> notes;
    std::string warnings;
};

Heard hear(const std::string& name, zek::midi::Options o = {})
{
    Heard h;
    const std::string bytes = fixture(name);
    zek::midi::ReadError e;
    EXPECT_TRUE(zek::midi::read(bytes, h.song, e)) << e.what;
    o.source = name;
    h.c = zek::midi::convert(bytes, o);
    EXPECT_TRUE(h.c.ok) << h.c.error.what;
    for (const std::string& w : h.c.warnings) h.warnings += w + "\n";
    h.notes = heard::notes(heard::compiled(h.c.text));
    return h;
}

// The MIDI keys of a track's notes in the file, and of a channel's in the score.
std::vector<int> fileKeys(const zek::midi::Song& s, int track)
{
    std::vector<int> k;
    for (const auto& n : s.notes)
        if (n.track == track) k.push_back(n.key);
    return k;
}

std::vector<int> heardKeys(const std::vector<heard::Note>& notes, int channel)
{
    std::vector<int> k;
    for (const auto& n : notes)
        if (n.channel == channel) k.push_back(n.key + 24);
    return k;
}

TEST(Fixture, ABandFromLilyPondKeepsItsBassAndItsMelody)
{
    const Heard h = hear("band.mid");
    EXPECT_EQ(heardKeys(h.notes, 0), fileKeys(h.song, 1)) << h.c.text;  // the flute on A
    EXPECT_EQ(heardKeys(h.notes, 2), fileKeys(h.song, 3)) << h.c.text;  // the bass on C
    EXPECT_EQ(h.c.dropped, 4u);                                         // a piano chord tone each bar
    EXPECT_NE(h.warnings.find("E4 of track 3 \"acoustic grand\" dropped"), std::string::npos) << h.warnings;
}

// The largest sample of the score's render at master volume 16.
int loudest(const std::string& text)
{
    const zek::mml::Score score = zek::mml::compile(text);
    const std::vector<int16_t> pcm = render(score.notes, score.length);
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

TEST(Fixture, TheDefaultRenderNeverClips)
{
    // Five piano notes at velocity 90 with the melody and the bass sum to v 48
    // by the fixed curve, 3.5 dB over full scale; by default the scale leaves 1 dB.
    const Heard loud = hear("band.mid", [] {
        zek::midi::Options o;
        o.headroom = -1;
        return o;
    }());
    EXPECT_NE(loud.warnings.find("dB over full scale: it clips"), std::string::npos) << loud.warnings;
    EXPECT_GE(loudest(loud.c.text), 32767);  // clipped

    const Heard h = hear("band.mid");
    EXPECT_LT(h.c.scale, 16);
    EXPECT_LE(h.c.peakDb, -1);
    EXPECT_GT(h.c.peakDb, -2);
    const int peak = loudest(h.c.text);
    EXPECT_LE(peak, int(32767 * std::pow(10.0, -1.0 / 20)));
    EXPECT_GT(peak, 32767 / 2);  // not made needlessly quiet
    EXPECT_NE(h.c.text.find("dB of full scale at master volume 16"), std::string::npos) << h.c.text;
}

TEST(Fixture, TheMetreAndTheTempoComeThrough)
{
    // LilyPond writes the pickup as a 4/4 bar that the 3/4 cuts: zekmidi finds it.
    const Heard h = hear("band.mid");
    const std::string& t = h.c.text;
    const size_t pickup = t.find("\n#meter 1/4\n"), four = t.find("\n#meter 4/4\n"), three = t.find("\n#meter 3/4\n");
    EXPECT_TRUE(pickup < four && four < three && three != std::string::npos) << t;
    EXPECT_NE(t.find("\nABCDEF t109\n"), std::string::npos) << t;
    EXPECT_NE(t.find("A g |  ; bar 1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("; time 4/4, 3/4 from bar 4 after a pickup of 1/4; grid: a whole note / 12 ("), std::string::npos)
        << t;
}

}  // namespace
