// SPDX-License-Identifier: Zlib
// A performed score as a Song, at the smallest resolution that holds its times.
#include "from_score.h"

#include "midi.h"
#include "midi_plan.h"
#include "smf.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zek::midi {

namespace {

// The largest division a MIDI file can give in ticks a quarter: 15 bits.
constexpr uint32_t kMaxPpq = 32767;
constexpr uint32_t kMicroMinute = 60000000;

using zek::mml::Quarters;

uint32_t resolution(const zek::mml::Performance& p)
{
    uint64_t ppq = 96;
    auto need = [&](const Quarters& q) {
        if (ppq <= kMaxPpq) ppq = q.den > kMaxPpq ? kMaxPpq + 1 : std::lcm(ppq, q.den);
    };
    for (const auto& n : p.notes) need(n.on), need(n.off);
    for (const auto& t : p.tempos) need(t.at);
    for (const auto& m : p.meters) need(m.at);
    for (const auto& v : p.volumes) need(v.at);
    need(p.end);
    return ppq <= kMaxPpq ? uint32_t(ppq) : kFallbackPpq;
}

// A #meter as a MIDI time signature, whose unit is a power of two: n/m as
// beats of a whole note / 2^u, the same bar; false when none is.
bool signature(int num, int den, uint8_t& beats, uint8_t& unitLog2)
{
    for (int u = 0; u <= 6; ++u)
        if ((num << u) % den == 0 && (num << u) / den <= 255 && (num << u) / den >= 1) {
            beats = uint8_t((num << u) / den), unitLog2 = uint8_t(u);
            // The unit the score names, where it is a power of two: 6/8 stays 6/8.
            while ((den & (den - 1)) == 0 && (1 << unitLog2) < den && beats * 2 <= 255) ++unitLog2, beats *= 2;
            return true;
        }
    return false;
}

// The program of a tone set (numbered as zek::mml::kToneSets): the four
// tables' own, the pulses as the square's, the noises as Synth Drum.
int programOfSet(int set)
{
    if (set == 6 || set == 7) return programOf(1);
    if (set == 5 || set == 8) return 118;
    return programOf(set);
}

std::string plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why read() would refuse the song, or "".
std::string beyondReader(const Song& s, uint64_t end)
{
    auto count = [](size_t n, const char* what) { return std::to_string(n) + " " + what; };
    if (s.notes.size() > kMaxNotes)
        return "the MIDI file would hold " + count(s.notes.size(), "notes") + ", more than the " +
               count(kMaxNotes, "zekmidi reads");
    if (s.tempos.size() + s.meters.size() > kMaxMarks)
        return "the MIDI file would hold " +
               count(s.tempos.size() + s.meters.size(), "tempo changes and time signatures") + ", more than the " +
               count(kMaxMarks, "zekmidi reads");
    if (s.programs.size() > kMaxPrograms)
        return "the MIDI file would hold " + count(s.programs.size(), "program changes") + ", more than the " +
               count(kMaxPrograms, "zekmidi reads");
    if (end > uint64_t(kMaxQuarters) * s.ppq)
        return "the music would last " + std::to_string((end + s.ppq - 1) / s.ppq) + " quarter notes, more than the " +
               std::to_string(kMaxQuarters) + " zekmidi reads (fewer --loops, or a shorter song)";
    return "";
}

// Envelopes and ramps as controller 11 (expression): a note whose volume
// changes while it sounds gets the velocity of its loudest volume, and at its
// start and at the tick of each change the volume as a share of that; the next
// note of the channel starts at 127 again (the engine changes a channel's
// volume only while a note sounds, its release included). `written[i]` is the index in s.notes
// of p.notes[i] (SIZE_MAX: left out).
template <typename Tick>
void expression(const zek::mml::Performance& p, Song& s, const std::vector<size_t>& written, const int (&midiTrack)[6],
                Tick& tick)
{
    size_t v = 0;
    for (int t = 0; t < 6; ++t) {
        std::vector<size_t> notes;  // indices into p.notes
        for (size_t i = 0; i < p.notes.size(); ++i)
            if (p.notes[i].track == t && written[i] != SIZE_MAX) notes.push_back(i);
        int current = 127;
        const uint16_t track = uint16_t(midiTrack[t]);
        const uint8_t channel = uint8_t(t);
        while (v < p.volumes.size() && p.volumes[v].track < t) ++v;
        for (size_t k = 0; k < notes.size(); ++k) {
            const zek::mml::TimedNote& n = p.notes[notes[k]];
            const uint64_t on = tick(n.on), off = tick(n.off);
            const uint64_t next = k + 1 < notes.size() ? tick(p.notes[notes[k + 1]].on) : UINT64_MAX;
            std::vector<std::pair<uint64_t, int>> steps;  // while it sounds
            for (; v < p.volumes.size() && p.volumes[v].track == t; ++v) {
                const uint64_t at = tick(p.volumes[v].at);
                if (at <= on) continue;  // the note's own volume, or a step before it
                if (at >= next) break;
                if (at < off && !n.drum) steps.push_back({at, p.volumes[v].volume});
            }
            int peak = n.volume;
            for (const auto& st : steps) peak = std::max(peak, st.second);
            auto share = [&](int volume) { return peak ? (254 * volume + peak) / (2 * peak) : 127; };
            if (!n.drum && share(n.volume) != current) {
                current = share(n.volume);
                s.controls.push_back({on, track, channel, 11, uint8_t(current)});
            }
            s.notes[written[notes[k]]].velocity = uint8_t(std::max(1, velocityOf(peak)));
            for (const auto& [at, volume] : steps)
                if (share(volume) != current) {
                    current = share(volume);
                    s.controls.push_back({at, track, channel, 11, uint8_t(current)});
                }
        }
        while (v < p.volumes.size() && p.volumes[v].track == t) ++v;
    }
}

}  // namespace

Written fromScore(const zek::mml::Performance& p, const std::string& title)
{
    Written w;
    w.ppq = resolution(p);
    size_t missed = 0;
    auto tick = [&](const Quarters& q) {
        if (w.ppq % q.den == 0) return q.whole * w.ppq + q.num * (w.ppq / q.den);
        ++missed;
        return q.whole * w.ppq + uint64_t(std::llround(double(q.num) / double(q.den) * w.ppq));
    };

    Song s;
    s.ppq = w.ppq;
    s.names = {title};
    s.keySignature = p.key.fifths;
    s.keyMinor = p.key.minor;
    s.keyGiven = p.key.given;
    int midiTrack[6] = {0, 0, 0, 0, 0, 0};  // by letter; 0: plays nothing
    for (const auto& n : p.notes) midiTrack[n.track] = 1;
    for (int t = 0; t < 6; ++t)
        if (midiTrack[t]) {
            midiTrack[t] = int(s.names.size());
            s.names.push_back(std::string(1, char('A' + t)));
        }
    for (const auto& t : p.tempos)
        s.tempos.push_back({tick(t.at), (2 * kMicroMinute + uint32_t(t.bpm)) / (2 * uint32_t(t.bpm)), 0});

    std::string unsigned_;
    size_t noSignature = 0;
    for (const auto& m : p.meters) {
        zek::midi::Meter sig{tick(m.at), 4, 2, 0};
        if (!signature(m.num, m.den, sig.beats, sig.unitLog2)) {
            if (!noSignature++) unsigned_ = std::to_string(m.num) + "/" + std::to_string(m.den);
            continue;
        }
        if (!s.meters.empty() && s.meters.back().tick == sig.tick) s.meters.pop_back();
        s.meters.push_back(sig);
    }

    int tone[6] = {0, 0, 0, 0, 0, 0};
    size_t silent = 0, loud = 0, unnamed = 0;
    std::vector<size_t> written(p.notes.size(), SIZE_MAX);
    for (const auto& n : p.notes) {
        written[size_t(&n - p.notes.data())] = s.notes.size();
        const uint16_t track = uint16_t(midiTrack[n.track]);
        const uint8_t channel = uint8_t(n.track);
        const uint64_t on = tick(n.on), off = tick(n.off);
        if (n.volume == 0) {
            ++silent;
            written[size_t(&n - p.notes.data())] = SIZE_MAX;
            continue;
        }
        loud += n.volume > 16;
        if (n.drum) {  // a #drum letter: its General MIDI key on channel 10
            s.notes.push_back(
                {on, off, track, uint8_t(9), uint8_t(plan::drumKey(n.drum)), uint8_t(velocityOf(n.volume)), 0});
            continue;
        }
        const int set = p.tones[std::clamp(n.tone, 1, 4) - 1];
        unnamed += set > 4;
        if (n.tone != tone[n.track]) {
            tone[n.track] = n.tone;
            s.programs.push_back({on, track, channel, uint8_t(programOfSet(set))});
        }
        s.notes.push_back({on, off, track, channel, uint8_t(n.key + 24), uint8_t(velocityOf(n.volume)), 0});
    }
    expression(p, s, written, midiTrack, tick);
    uint64_t last = 0;
    for (const auto& n : s.notes) last = std::max(last, n.end);
    for (const auto& t : s.tempos) last = std::max(last, t.tick);
    for (const auto& m : s.meters) last = std::max(last, m.tick);
    w.error = beyondReader(s, last);
    if (!w.error.empty()) return w;
    w.bytes = write(s);
    if (w.bytes.size() > kMaxFile) {
        w.error = "the MIDI file would be " + std::to_string(w.bytes.size()) + " bytes, more than the " +
                  std::to_string(kMaxFile >> 20) + " MiB zekmidi reads (fewer --loops, or a shorter song)";
        w.bytes.clear();
        return w;
    }

    const auto letter = [](int t) { return std::string(1, char('A' + t)); };
    for (int t : p.ownTempo)
        w.warnings.push_back("track " + letter(t) +
                             " keeps tempos of its own, and a MIDI file has one tempo for all: " +
                             "its notes stand at their times in the tempo of track " + letter(p.tempoTrack));
    if (missed || p.rounded)
        w.warnings.push_back(plural(missed, "time falls", "times fall") + " between ticks at " + std::to_string(w.ppq) +
                             " a quarter note: rounded to the nearest");
    if (noSignature)
        w.warnings.push_back(plural(noSignature, "#meter", "#meter lines") + " (the first " + unsigned_ +
                             ") left out: a MIDI time signature counts in halves, quarters, eighths...");
    if (unnamed)
        w.warnings.push_back(plural(unnamed, "note", "notes") +
                             " on pulse12, pulse25, noise or metal (#tones), which no General MIDI program names: the "
                             "pulses written as Lead 1 (square), the noises as Synth Drum");
    if (silent) w.warnings.push_back(plural(silent, "silent note (v0) left out", "silent notes (v0) left out"));
    if (loud) w.warnings.push_back(plural(loud, "note", "notes") + " louder than v16 written at velocity 127");
    if (p.master) w.warnings.push_back("the master volume (M) left out: a MIDI file has no place for it");
    if (p.envelope) w.warnings.push_back("attacks and releases (E) left out: a MIDI file has no place for them");
    if (p.pitchDown) w.warnings.push_back("pitch-downs (P) left out: a MIDI file has no place for them");
    return w;
}

}  // namespace zek::midi
