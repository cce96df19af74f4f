// SPDX-License-Identifier: Zlib
// MIDI to MML in order: the file is read, its notes are sorted into parts (a
// track or channel each, the drums apart), put on the grid as the score's keys,
// volumes and tone sets, shared out to the six tracks, and written as text.
#include "midi.h"
#include "midi_plan.h"
#include "mml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zek::midi {

namespace {

using plan::Part;
using plan::Report;
using plan::Sound;

constexpr int kDrumChannel = 9;  // channel 10, counted from 0

// Where the notes of a part come from.
struct Source {
    char kind;  // 't' a track, 'c' a channel
    int index;  // from 0

    bool operator==(const Source& o) const { return kind == o.kind && index == o.index; }
    // A track source passes over channel 10, so drum notes reach a part only through a channel
    // source, even in a file where they share a track with other notes. A channel source takes its
    // notes from whatever track holds them.
    bool holds(const Note& n) const
    {
        return kind == 'c' ? n.channel == index : n.track == index && n.channel != kDrumChannel;
    }
};

// The index counts from 0 and the label from 1. --map can name a track far beyond those of the
// file, so the index is checked against the names before one is read.
std::string describe(const Source& s, const Song& song)
{
    if (s.kind == 'c') return s.index == kDrumChannel ? "drums (channel 10)" : "channel " + std::to_string(s.index + 1);
    std::string label = "track " + std::to_string(s.index + 1);
    if (size_t(s.index) < song.names.size() && !song.names[size_t(s.index)].empty())
        label += " \"" + song.names[size_t(s.index)] + "\"";
    return label;
}

std::string plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The parts, where their notes come from and, for each note, its part (-1:
// left out). Several sources can make one part.
struct Parting {
    std::vector<Part> parts;
    std::vector<Source> sources;
    std::vector<int> sourcePart;  // by source
    // Filled by assign once the parts are known. The two vectors above run side by side: entry k
    // of sourcePart is the part that entry k of sources feeds, so whoever appends to one must
    // append to the other.
    std::vector<int> partOf;      // by note

    // Adds a source together with a new part of its own. The part's index is the size of parts
    // before the push, so the order of these lines matters.
    void add(Part part, Source s)
    {
        sources.push_back(s);
        sourcePart.push_back(int(parts.size()));
        parts.push_back(std::move(part));
    }
};

// Gives each source that has notes a part: channels in a format 0 file, which holds everything in
// one track, and tracks otherwise. Tracks without notes get no part and so use up no letter.
Parting automatic(const Song& song, const Options& o, Report& report)
{
    Parting p;
    std::vector<Source> found;
    size_t drumNotes = 0;
    for (const Note& n : song.notes) {
        if (n.channel == kDrumChannel) {
            ++drumNotes;
            continue;
        }
        const Source s = song.format == 0 ? Source{'c', n.channel} : Source{'t', n.track};
        if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
    }
    // All the sources found are of one kind, since the kind depends on the format alone, so
    // comparing the index is enough. The sort hands out letters by track or channel number and not
    // by which plays first.
    std::sort(found.begin(), found.end(), [](const Source& a, const Source& b) { return a.index < b.index; });
    const bool drums = o.drums && drumNotes > 0;
    if (drumNotes && !o.drums)
        report.warn(plural(drumNotes, "note", "notes") +
                    " on channel 10 (drums) left out: --drums puts them on a track");
    // With drums one letter is held back, so that they have a home however many other parts there
    // are. Three parts and drums take A to C and D; eight parts fill A to E, the drums get F and
    // three parts stay without a home.
    const size_t letters = drums ? 5 : 6;
    std::string homeless;
    for (size_t i = 0; i < found.size(); ++i) {
        Part part{describe(found[i], song), false, {}};
        if (i < letters)
            part.homes.push_back(int(i));
        else
            homeless += (homeless.empty() ? "" : ", ") + part.label;
        p.add(part, found[i]);
    }
    if (!homeless.empty())
        report.warn(plural(found.size(), "part", "parts") + " for " + plural(letters, "track", "tracks") + ": " +
                    homeless + " get no letter of their own; their notes go where a track is free (--map chooses)");
    if (drums) p.add(Part{"drums (channel 10)", true, {int(std::min(found.size(), letters))}}, {'c', kDrumChannel});
    return p;
}

// The parts of a --map: the sources of one letter make one part, which owns
// the letter; a source on several letters spreads over them.
Parting mapped(const Song& song, const Options& o, Report& report)
{
    // Goes through the map item by item. With A=1+2,B=1 in a multi-track file, the first item
    // makes a part at home on A, track 2 joins it because it names the same letter, and the last
    // item finds track 1 known and adds B to that part's homes.
    Parting p;
    bool used[plan::kTracks] = {};
    for (const MapEntry& e : o.map) {
        // A bare number means a channel in format 0 and a track otherwise, the same split that
        // automatic makes.
        const char kind = e.source ? e.source : song.format == 0 ? 'c' : 't';
        const Source s{kind, e.number - 1};
        used[e.letter] = true;
        const auto known = std::find(p.sources.begin(), p.sources.end(), s);
        int part = known == p.sources.end() ? -1 : p.sourcePart[size_t(known - p.sources.begin())];
        // Only a source not met before gets here with part still -1; it then joins the first part
        // that already has this letter among its homes.
        for (size_t k = 0; k < p.parts.size() && part < 0; ++k) {
            const auto& h = p.parts[k].homes;
            if (std::find(h.begin(), h.end(), e.letter) != h.end()) part = int(k);
        }
        if (part < 0) {
            Part fresh{describe(s, song), kind == 'c' && s.index == kDrumChannel, {e.letter}};
            fresh.strict = true;
            p.add(fresh, s);
            continue;
        }
        Part& x = p.parts[size_t(part)];
        if (std::find(x.homes.begin(), x.homes.end(), e.letter) == x.homes.end()) x.homes.push_back(e.letter);
        // A known source only widens the homes of its part. Adding it again would repeat it in the
        // label and in the list of sources.
        if (known == p.sources.end()) {
            x.label += " + " + describe(s, song);
            p.sources.push_back(s);
            p.sourcePart.push_back(part);
        }
    }
    const bool drumsMapped = std::any_of(p.parts.begin(), p.parts.end(), [](const Part& x) { return x.drums; });
    if (o.drums && !drumsMapped) {
        // The first letter that no item of the map names. When all are taken, std::find returns
        // the end and free equals kTracks, which is no valid letter.
        const int free = int(std::find(used, used + plan::kTracks, false) - used);
        if (free == plan::kTracks)
            report.warn("--drums: --map leaves no letter for the drums");
        else
            p.add(Part{"drums (channel 10)", true, {free}}, {'c', kDrumChannel});
    }
    return p;
}

// Each note's part; warns of the notes no part takes and of parts with none.
void assign(const Song& song, Parting& p, bool byMap, Report& report)
{
    p.partOf.assign(song.notes.size(), -1);
    std::vector<size_t> counts(p.parts.size());
    std::vector<std::pair<Source, size_t>> left;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const Note& n = song.notes[i];
        // The first source that holds the note wins, so the order of the map decides where sources
        // overlap. With A=1,B=c3 a note of track 1 on channel 3 goes to A, and B gets only the
        // channel 3 notes of other tracks.
        for (size_t k = 0; k < p.sources.size() && p.partOf[i] < 0; ++k)
            if (p.sources[k].holds(n)) p.partOf[i] = p.sourcePart[k];
        if (p.partOf[i] >= 0) {
            ++counts[size_t(p.partOf[i])];
        } else if (byMap && n.channel != kDrumChannel) {
            // Notes left over are grouped the way a bare number of --map would name them, so the
            // warning shows what could be added to the map.
            const Source s = song.format == 0 ? Source{'c', n.channel} : Source{'t', n.track};
            auto it = std::find_if(left.begin(), left.end(), [&](const auto& x) { return x.first == s; });
            if (it == left.end())
                left.push_back({s, 1});
            else
                ++it->second;
        }
    }
    for (const auto& [s, n] : left)
        report.warn(describe(s, song) + ": " + plural(n, "note", "notes") + " left out (not in --map)");
    if (byMap)
        for (size_t k = 0; k < p.parts.size(); ++k)
            if (!counts[k]) report.warn("--map: " + p.parts[k].label + " holds no notes");
}

// The program each note's channel has when it starts.
std::vector<int> programs(const Song& song)
{
    std::vector<Program> pcs = song.programs;
    // Sorted by channel, then tick, for the binary search below. The sort has to be stable: of
    // several changes on one tick of a channel, the last one read stays last and is the one the
    // notes get.
    std::stable_sort(pcs.begin(), pcs.end(), [](const Program& a, const Program& b) {
        return a.channel != b.channel ? a.channel < b.channel : a.tick < b.tick;
    });
    std::vector<int> out(song.notes.size(), -1);
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const Note& n = song.notes[i];
        // Finds the first change that comes after the note in (channel, tick) order, so the one
        // before it is in force. A change on the note's own tick counts as before it: with changes
        // at ticks 0 and 480, a note at 480 takes the second.
        const auto it = std::upper_bound(pcs.begin(), pcs.end(), n, [](const Note& x, const Program& p) {
            return x.channel != p.channel ? x.channel < p.channel : x.start < p.tick;
        });
        // The change before may belong to a lower channel, when this channel has none yet. The
        // note then keeps -1, which sounds turns into tone set 1.
        if (it != pcs.begin() && (it - 1)->channel == n.channel) out[i] = (it - 1)->program;
    }
    return out;
}

// A drum's key in the score, played as a pitched hit.
int drumKey(int midiKey)
{
    // These keys last only when the drums are written as pitched hits; asKit replaces them with
    // piece numbers. A tom on MIDI key 41 becomes 29, an octave above the key that the plain MIDI
    // note - 24 would give.
    if (midiKey == 35 || midiKey == 36) return 31;  // bass drums: o3 g, as the demo's kick
    if (midiKey >= 37 && midiKey <= 40) return 48;  // snares, side stick, clap: o5 c
    if (midiKey == 41 || midiKey == 43 || midiKey == 45 || midiKey == 47 || midiKey == 48 || midiKey == 50)
        return midiKey - 12;  // toms, low to high
    return 72;                // hi-hats, cymbals and the rest: o7 c
}

struct Range {
    std::vector<int64_t> moved;  // steps
    // MIDI keys as read, before the move. The starting values are beyond any key, so the first
    // note moved sets both.
    int lowest = INT_MAX, highest = INT_MIN;
};

// What the notes lose on their way to the grid, by step, told once the bars are known.
struct Losses {
    std::vector<Range> range;                       // by part: notes moved by octaves
    std::vector<int64_t> lengthened, hits, merged;  // notes made a step long, drum hits, notes merged
};

// The notes that begin or end off the grid, and the furthest of them.
struct OffGrid {
    std::vector<int64_t> steps;  // where each begins
    uint64_t distance = 0;       // in ticks * grid
    int64_t step = 0;            // where it begins on the grid

    void see(const Note& n, uint32_t ppq, int grid, int64_t start)
    {
        // A step is 4 x ppq / grid ticks, which need not be whole, so both sides are multiplied by
        // grid and compared as integers. With ppq 480 and grid 16, tick 130 is 2080 and its
        // nearest step, 1, is 1920: the distance of 160 stands for 10 ticks.
        const uint64_t whole = 4 * uint64_t(ppq);
        uint64_t far = 0;
        for (uint64_t tick : {n.start, n.end}) {
            const uint64_t at = tick * uint64_t(grid), on = uint64_t(plan::toStep(tick, ppq, grid)) * whole;
            far = std::max(far, at > on ? at - on : on - at);
        }
        // Zero only when both ends lie exactly on steps. A note with both ends off is still
        // counted once, under the step where it begins.
        if (!far) return;
        steps.push_back(start);
        if (far > distance) distance = far, step = start;
    }
};

// Turns the notes that have a part into sounds on the grid, then thins out what falls together.
// The losses are kept as steps, because the bars that the warnings name depend on where the last
// of these sounds ends.
std::vector<Sound> sounds(const Song& song, const Parting& p, int grid, Losses& loss, OffGrid& off)
{
    const std::vector<int> program = programs(song);
    std::vector<Range>& range = loss.range;
    range.assign(p.parts.size(), Range{});
    std::vector<Sound> out;
    std::vector<int> ranks;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        if (p.partOf[i] < 0) continue;
        const Note& n = song.notes[i];
        const size_t part = size_t(p.partOf[i]);
        off.see(n, song.ppq, grid, plan::toStep(n.start, song.ppq, grid));
        Sound s{plan::toStep(n.start, song.ppq, grid),
                plan::toStep(n.end, song.ppq, grid),
                n.key - 24,
                volumeOf(n.velocity),
                program[i] < 0 ? 1 : toneOf(program[i]),
                int(part),
                n.key,
                n.velocity};
        int rank = 0;
        // A drum hit loses its length, its own key and its program's tone set: it is one step long
        // on the triangle until asKit moves it to the noise. The rank decides which hit survives
        // on a shared step.
        if (p.parts[part].drums) {
            s.key = drumKey(n.key);
            rank = plan::drumRank(plan::drumPiece(n.key));
            s.end = s.start + 1;
            s.tone = 2;
        } else {
            // Both ends of a short note can round to the same step. With ppq 480 and grid 16, a
            // note from tick 480 to 500 would run from step 4 to step 4, so its end is moved to 5.
            if (s.end <= s.start) {
                s.end = s.start + 1;
                loss.lengthened.push_back(s.start);
            }
            // Whole octaves keep the note's name: MIDI 21 gives key -3 and ends up at 9, MIDI 110
            // gives 86 and ends up at 74. This comes before the merge below, so a moved note that
            // lands on another of its part and step becomes one with it.
            if (s.key < 0 || s.key > plan::kMaxKey) {
                Range& r = range[part];
                r.moved.push_back(s.start);
                r.lowest = std::min(r.lowest, int(n.key));
                r.highest = std::max(r.highest, int(n.key));
                while (s.key < 0) s.key += 12;
                while (s.key > plan::kMaxKey) s.key -= 12;
            }
        }
        out.push_back(s);
        // Kept in step with out, entry for entry. The sort below orders indices and not the sounds
        // themselves, so that this pairing holds.
        ranks.push_back(rank);
    }
    // On one step, one hit of the drums and one note of a key in each part.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Brings the sounds of one step and part next to each other, which the grouping below relies
    // on. Among drum hits the lowest rank comes first and is the one kept; hits equal in all of
    // this stay in the file's order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Sound &x = out[a], &y = out[b];
        if (x.start != y.start) return x.start < y.start;
        if (x.part != y.part) return x.part < y.part;
        if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
        return x.key > y.key;  // the top note of a chord first, onto the part's home
    });
    std::vector<Sound> kept;
    size_t group = 0;  // where the sounds of the current step and part begin in kept
    for (size_t i : order) {
        const Sound& s = out[i];
        // A change of step or part opens a new group at the end of kept. The test for an empty
        // list must come first, as kept[group] does not exist yet.
        if (kept.empty() || kept[group].start != s.start || kept[group].part != s.part) {
            group = kept.size();
        } else if (p.parts[size_t(s.part)].drums) {
            loss.hits.push_back(s.start);
            continue;
        } else {
            // Equal keys of one part on one step: one note, as long and loud as the two.
            const auto same =
                std::find_if(kept.begin() + long(group), kept.end(), [&](const Sound& x) { return x.key == s.key; });
            if (same != kept.end()) {
                // The start needs no update, since the whole group shares it. A note of velocity
                // 60 ending at step 8 and one of velocity 100 ending at step 6 become one of
                // velocity 100 ending at step 8.
                same->end = std::max(same->end, s.end);
                same->volume = std::max(same->volume, s.volume);
                same->velocity = std::max(same->velocity, s.velocity);  // the volume is worked out anew from it
                loss.merged.push_back(s.start);
                continue;
            }
        }
        kept.push_back(s);
    }
    return kept;
}

// The warnings of the losses, each with the bars it falls in.
void tell(const Losses& loss, const std::vector<Part>& parts, const plan::Timeline& tl, Report& report)
{
    auto in = [&](const std::vector<int64_t>& steps) { return ", in " + plan::barsOf(tl, steps); };
    for (size_t k = 0; k < loss.range.size(); ++k) {
        const Range& r = loss.range[k];
        if (!r.moved.empty())
            report.warn(parts[k].label + ": " + plural(r.moved.size(), "note", "notes") +
                        " outside C1 to C8 (keys 0 to 84) moved by octaves into it (" + plan::noteName(r.lowest) +
                        (r.highest != r.lowest ? " to " + plan::noteName(r.highest) : "") + ")" + in(r.moved));
    }
    if (!loss.lengthened.empty())
        report.warn(plural(loss.lengthened.size(), "note", "notes") + " shorter than half a grid step (1/" +
                    std::to_string(tl.grid) + ") made one step long" + in(loss.lengthened));
    if (!loss.hits.empty())
        report.warn(plural(loss.hits.size(), "drum hit", "drum hits") +
                    " on the step of a stronger one left out (the drum track plays one at a time)" + in(loss.hits));
    if (!loss.merged.empty())
        report.warn(plural(loss.merged.size(), "note", "notes") +
                    " on the step and key of another in the same part merged with it" + in(loss.merged));
}

// The tone set the drums' noise goes on: @4, @3 or @1, the first that no
// note of the song plays (0: none is free, and the drums are pitched hits).
int kitTone(const std::vector<Sound>& sounds, const std::vector<Part>& parts)
{
    // Indexed by the tone set's own number, 1 to 4, so entry 0 stays unused. Set 2 is not offered
    // below, because the drums themselves use the triangle.
    bool used[5] = {}, drums = false;
    for (const Sound& s : sounds) {
        if (parts[size_t(s.part)].drums)
            drums = true;
        else
            used[s.tone] = true;
    }
    // The result is 0 for a song without drums too, so callers can take a nonzero result to mean
    // that there are hits and a set to put them on.
    if (!drums) return 0;
    for (int t : {4, 3, 1})
        if (!used[t]) return t;
    return 0;
}

// The drum tracks' hits as pieces of the kit, each piece as loud as its
// loudest hit (a #drum letter has one volume).
void asKit(std::array<std::vector<Sound>, plan::kTracks>& tracks, const std::vector<bool>& drums, int noise)
{
    // Two passes, because the loudest hit of a piece may come last or on another drum track. The
    // first pass only gathers; the second writes. Hits of one piece at velocities 60 and 110 both
    // end up at 110.
    std::vector<int> loudest(static_cast<size_t>(plan::drumPieces()));
    for (int pass = 0; pass < 2; ++pass)
        for (int t = 0; t < plan::kTracks; ++t)
            for (Sound& s : tracks[size_t(t)]) {
                if (!drums[size_t(t)]) continue;
                const int piece = plan::drumPiece(s.midiKey);
                if (pass == 0) {
                    loudest[size_t(piece)] = std::max(loudest[size_t(piece)], s.velocity);
                    continue;
                }
                // From here on the key is a piece's number and no longer a pitch, and kit uses it
                // as an index. The piece is looked up from midiKey, which keeps the key as read.
                s.key = piece;
                s.tone = noise;
                s.velocity = loudest[size_t(piece)];
            }
}

// The directives of a drum track's kit: the noise set in its place, the #drum lines.
std::string kit(const std::vector<Sound>& hits, int noise)
{
    std::vector<int> volume(static_cast<size_t>(plan::drumPieces()));
    // Needs asKit to have run, for the keys to be piece numbers. The hits of a piece have one
    // velocity by then, so the last one read can stand for them all; a piece without hits stays at
    // 0.
    for (const Sound& s : hits) volume[size_t(s.key)] = s.volume;
    std::string tones = "#tones";
    for (int t = 1; t <= 4; ++t) tones += std::string(" ") + (t == noise ? "noise" : zek::mml::kToneSets[t - 1]);
    return tones + "\n" + plan::drumLines(volume, noise);
}

// How long the music lasts: a step at tempo b lasts 240 / (b * grid) seconds.
double seconds(const plan::Timeline& tl)
{
    if (tl.bars.empty()) return 0;
    const int64_t end = tl.bars.back().start + tl.bars.back().length;
    double s = 0;
    // Each tempo lasts until the next one or the end of the last bar, and tempos from the end on
    // add nothing. At tempo 120 and grid 16 a step lasts 240 / (120 x 16) = 0.125 s, so 16 steps
    // take 2 s.
    for (size_t k = 0; k < tl.tempos.size() && tl.tempos[k].at < end; ++k) {
        const int64_t until = k + 1 < tl.tempos.size() ? std::min(end, tl.tempos[k + 1].at) : end;
        s += double(until - tl.tempos[k].at) * 240 / (double(tl.tempos[k].bpm) * tl.grid);
    }
    return s;
}

// Whether the score compiler finds the text's timing too intricate to keep
// exact, as it can when a track moves among many tempos.
bool tooIntricate(const std::string& text)
{
    // Text beyond the compiler's limit is not compiled at all; convert warns of its size
    // separately. Errors of other kinds do not count here, as moving tempos is the only remedy
    // this answer leads to.
    if (text.size() > zek::mml::kMaxText) return false;
    for (const zek::mml::Error& e : zek::mml::compile(text).errors)
        if (e.kind == zek::mml::ErrorKind::kTimingTooIntricate) return true;
    return false;
}

std::string clean(const std::string& s)
{
    std::string out;
    // Works byte by byte: a line break in the file's name becomes a ?, which keeps the header
    // entry on one line, and a letter of two bytes in UTF-8 becomes two of them.
    for (char c : s) out += c >= 0x20 && c < 0x7f ? c : '?';
    return out;
}

std::string decibels(double db)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", db);
    return t;
}

std::string number(double x)
{
    char t[32];
    std::snprintf(t, sizeof t, "%g", x);
    return t;
}

std::vector<std::string> header(const Song& song, const Options& o, const std::string& gridWhy,
                                const plan::Timeline& tl, const plan::Loudness& l, int noise)
{
    std::vector<std::string> h;
    h.push_back("converted by zekmidi from " + clean(o.source));
    h.push_back("format " + std::to_string(song.format) + ", " + plural(song.names.size(), "track", "tracks") + ", " +
                (song.smpte ? std::to_string(song.ppq) + " ticks a second (SMPTE)"
                            : std::to_string(song.ppq) + " ticks a quarter note"));
    std::string meters;
    int beats = 0, unit = -1;
    size_t shown = 0;
    for (size_t b = 0; b < tl.bars.size(); ++b) {
        const plan::Bar& bar = tl.bars[b];
        // Only changes of signature are listed, such as 4/4, 3/4 from bar 9. After eight of them
        // the ninth is replaced by dots, so that a song that changes often does not swell the
        // line.
        if (bar.beats == beats && bar.unitLog2 == unit) continue;
        beats = bar.beats, unit = bar.unitLog2;
        if (++shown > 8) {
            meters += ", ...";
            break;
        }
        meters += (meters.empty() ? "" : ", ") + std::to_string(beats) + "/" + std::to_string(1 << unit) +
                  (b ? " from bar " + std::to_string(b + 1) : "");
    }
    // A first bar shorter than the second under the same signature is told as a pickup. Under a
    // different signature it is just a bar of its own and is listed above.
    if (tl.bars.size() > 1 && tl.bars[0].length < tl.bars[1].length && tl.bars[0].beats == tl.bars[1].beats &&
        tl.bars[0].unitLog2 == tl.bars[1].unitLog2) {
        // Reduces the fraction of a whole note: 12 steps on a grid of 48 have the common divisor
        // 12 and read 1/4.
        const int64_t g = std::gcd(tl.bars[0].length, int64_t(o.grid));
        meters += " after a pickup of " + std::to_string(tl.bars[0].length / g) + "/" + std::to_string(o.grid / g);
    }
    h.push_back("time " + (meters.empty() ? std::string("4/4") : meters) + "; grid: a whole note / " +
                std::to_string(o.grid) + " (" + gridWhy + ")");
    h.push_back("key = MIDI note - 24 (MIDI 69, A4, is o4 a); v = " + number(l.scale) +
                " (velocity / 127)^2, at least 1 (" +
                (l.headroom < 0 ? std::string("the fixed curve, --headroom off")
                                : "the largest scale up to 16 that leaves " + number(l.headroom) + " dB of headroom") +
                ")");
    h.push_back("the loudest moment sounds v " + std::to_string(l.peak) + " at once: " + decibels(l.peakDb) +
                " dB of full scale at master volume 16");
    h.push_back("tone sets from General MIDI programs: basses @2, strings, brass and synth effects @3,");
    h.push_back("chromatic percussion, pipes and pads @4, the rest @1");
    // By now o.drums tells whether any part is a drum part, as convert sets it anew before calling
    // this; drums that came in through --map count as well.
    h.push_back(!o.drums ? "drums (channel 10): left out (zekmidi --drums puts them on a track)"
                : noise
                    ? "drums (channel 10): #drum letters from the General MIDI keys, on the noise set (@" +
                          std::to_string(noise) + ") and the triangle, one hit at a time"
                    : "drums (channel 10): short hits with a pitch-down, one at a time (@1, @3 and @4 all play notes)");
    return h;
}

std::string about(const std::vector<Sound>& sounds, const std::vector<Part>& parts, int letter)
{
    // The parts heard on this track, in the order in which they first appear.
    std::vector<int> seen;
    for (const Sound& s : sounds)
        if (std::find(seen.begin(), seen.end(), s.part) == seen.end()) seen.push_back(s.part);
    std::string home, others;
    for (int k : seen) {
        const Part& p = parts[size_t(k)];
        // A part is at home here if the letter is among its homes; otherwise its notes were moved
        // in from elsewhere. A track with both reads like "track 1; notes of track 4 where a track
        // was free", and an empty track gives an empty string.
        const bool isHome = std::find(p.homes.begin(), p.homes.end(), letter) != p.homes.end();
        (isHome ? home : others) += ((isHome ? home : others).empty() ? "" : ", ") + p.label;
    }
    if (others.empty()) return home;
    return (home.empty() ? "" : home + "; ") + "notes of " + others + " where a track was free";
}

}  // namespace

Conversion convert(std::string_view bytes, const Options& options)
{
    Conversion c;
    Song song;
    if (!read(bytes, song, c.error)) return c;
    // A copy, because two fields change on the way: grid becomes the one really used, and drums
    // comes to say whether the song has a drum part.
    Options o = options;
    std::string gridWhy = "--grid";
    // A grid of 0 asks for one to be chosen, and chooseGrid then gets gridWhy for the reason that
    // the header shows. A given grid is brought into 1 to kMaxGrid without a warning.
    o.grid = o.grid ? std::clamp(o.grid, 1, kMaxGrid) : plan::chooseGrid(song, gridWhy);

    Report report;
    report.verbose = o.verbose;
    Parting p = o.map.empty() ? automatic(song, o, report) : mapped(song, o, report);
    assign(song, p, !o.map.empty(), report);
    OffGrid off;
    Losses loss;
    const std::vector<Sound> all = sounds(song, p, o.grid, loss, off);

    // The steps must be worked out before the timeline, which needs to know how far the music
    // reaches, and the timeline before the warnings, which name bars. Without notes the end stays
    // 0.
    int64_t end = 0;
    for (const Sound& s : all) end = std::max(end, s.end);
    plan::Timeline tl;
    if (!plan::makeTimeline(song, o.grid, end, tl, report)) {
        c.error = ReadError{SIZE_MAX, "expected at most " + std::to_string(kMaxBars) + " bars of music, found more"};
        return c;
    }
    tell(loss, p.parts, tl, report);
    if (!off.steps.empty()) {
        // Undoes the factor of grid that OffGrid::see put in: a distance of 160 on a grid of 16 is
        // 10 ticks.
        const double ticks = double(off.distance) / o.grid;
        char far[32];
        std::snprintf(far, sizeof far, "%.3g", ticks);
        report.warn(plural(off.steps.size(), "note begins or ends", "notes begin or end") +
                    " off the grid (a whole note / " + std::to_string(o.grid) + "): moved to the nearest step, " +
                    plan::barsOf(tl, off.steps) + ", the furthest by " + far + (ticks == 1 ? " tick" : " ticks") +
                    " at " + tl.where(off.step));
    }
    auto placed = plan::place(all, p.parts, tl, report);
    // By track: true if the letter is a home of some drum part. asKit, the loudness and the track
    // plans all go by this and not by the part of each sound.
    std::vector<bool> drumTrack(plan::kTracks);
    for (const Part& x : p.parts)
        for (int h : x.homes) drumTrack[size_t(h)] = drumTrack[size_t(h)] || x.drums;
    const int noise = kitTone(all, p.parts);
    // Has to come before the loudness is worked out, since it raises hits to the velocity of the
    // loudest of their piece.
    if (noise) asKit(placed, drumTrack, noise);
    const size_t drumHits =
        size_t(std::count_if(all.begin(), all.end(), [&](const Sound& x) { return p.parts[size_t(x.part)].drums; }));
    if (drumHits && noise)
        report.warn(plural(drumHits, "drum hit", "drum hits") +
                    " written as #drum letters of the kit the text defines, each piece as loud as its loudest hit; "
                    "their lengths left out");
    else if (drumHits)
        report.warn(plural(drumHits, "drum hit", "drum hits") +
                    " written as short notes with a pitch-down (@2 E0,136 q2 P711), as @1, @3 and @4 all play notes: "
                    "bass drums o3 g, snares o5 c, toms an octave up, the rest o7 c; their lengths left out");
    const plan::Loudness loud = plan::loudness(placed, drumTrack, o.headroom);
    if (loud.peakDb > 0)
        report.warn("the loudest moment sounds v " + std::to_string(loud.peak) + " at once, " + decibels(loud.peakDb) +
                    " dB over full scale: it clips (--headroom chooses a scale that does not)");

    // Built after asKit and the loudness, because the plans copy the placed sounds and kit reads
    // piece numbers and volumes from them.
    std::vector<plan::TrackPlan> tracks;
    for (int t = 0; t < plan::kTracks; ++t)
        tracks.push_back({t, placed[size_t(t)], about(placed[size_t(t)], p.parts, t), drumTrack[size_t(t)],
                          noise && drumTrack[size_t(t)] ? kit(placed[size_t(t)], noise) : ""});
    if (song.bends) report.warn(plural(song.bends, "pitch bend", "pitch bends") + " left out: notes keep their pitch");
    if (song.pedals)
        report.warn(plural(song.pedals, "sustain pedal press", "sustain pedal presses") +
                    " left out: notes end at their note-off");
    if (song.unended)
        report.warn(plural(song.unended, "note", "notes") + " without a note-off ended where their track ends");
    if (song.badMarks)
        report.warn(plural(song.badMarks, "time signature", "time signatures") + " out of range left out");
    if (all.empty()) report.warn("no notes to convert: the text holds no tracks");

    o.drums = std::any_of(p.parts.begin(), p.parts.end(), [](const Part& x) { return x.drums; });
    // A signature past seven sharps or flats is no key: left out.
    const bool keyHeld = song.keySignature >= -7 && song.keySignature <= 7;
    const plan::Key key{keyHeld ? song.keySignature : 0, song.keyMinor, song.keyGiven && keyHeld};
    // writeText reports into report as it goes. If the text has to be written again, the report
    // goes back to this copy, or the first attempt would be counted too.
    const Report before = report;
    c.text = plan::writeText(tl, tracks, header(song, o, gridWhy, tl, loud, noise), key, report);
    if (tl.tempos.size() > 2 && tooIntricate(c.text)) {
        // Tempos move to the nearest the exact timing always holds, the briefest
        // first, as few as the text needs: the song's main tempos stay exact.
        const std::vector<int> order = plan::briefestFirst(tl);
        // A binary search over how many tempos to move. The text as it stands has just failed,
        // which makes 0 a known lower bound; moving them all is taken to work and is not tried.
        // Forty tempos need at most six trial compilations.
        size_t lo = 0, hi = order.size();  // moving hi values compiles; lo does not
        // Works on a copy, since each trial has to start from the exact tempos. Only the count
        // that is settled on is applied to tl itself.
        auto moved = [&](size_t k) {
            plan::Timeline t = tl;
            plan::smoothTempos(t, std::vector<int>(order.begin(), order.begin() + long(k)));
            return t;
        };
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            // The trials' warnings are thrown away with this report. The header lines are left out
            // as well, as only the timing is being tested.
            Report scratch;
            (tooIntricate(plan::writeText(moved(mid), tracks, {}, key, scratch)) ? lo : hi) = mid;
        }
        const std::vector<int> values(order.begin(), order.begin() + long(hi));
        const std::string named = plan::smoothTempos(tl, values);
        // Goes back first and then adds the warning, so that it survives. The header is built
        // again below because tl has changed.
        report = before;
        report.warn("the tempos change among too many values for the score's exact timing: " +
                    plural(values.size(), "tempo", "tempos") +
                    " moved to the nearest made of 2, 3, 5 and 7, the briefest first: " + named +
                    "; the rest kept exact");
        c.text = plan::writeText(tl, tracks, header(song, o, gridWhy, tl, loud, noise), key, report);
    }
    // Checked after any smoothing, so the tempo compared is the one in the final text. A
    // difference of up to 0.005 passes silently; 120.02 written as 120 is told.
    if (std::abs(tl.opening - tl.tempos.front().bpm) > 0.005)
        report.warn("the opening tempo, " + number(tl.opening) + " quarter notes a minute, is written as t" +
                    std::to_string(tl.tempos.front().bpm) + ", the nearest the score holds");
    // What the score compiler takes: 1 MiB of text, a million commands, a day.
    static_assert(zek::mml::kMaxText == size_t(1) << 20 && zek::mml::kMaxCommands == 1000000 &&
                      zek::mml::kMaxSeconds == 24 * 3600,
                  "the warnings name the score compiler's limits");
    // This limit and the two below only warn: the text is still handed back and the conversion
    // still counts as done.
    if (c.text.size() > zek::mml::kMaxText)
        report.warn("the text is " + std::to_string(c.text.size() >> 10) +
                    " KiB, more than the 1 MiB zekmml reads: cut the song in parts");
    if (report.commands > zek::mml::kMaxCommands)
        report.warn("the text plays " + std::to_string(report.commands) +
                    " commands, more than the 1,000,000 zekmml plays: cut the song in parts");
    // The duration is taken from the bars and tempos as written, so smoothed tempos count with
    // their new values.
    if (seconds(tl) >= double(zek::mml::kMaxSeconds))
        report.warn("the music lasts more than 24 hours, more than zekmml plays: cut the song in parts");
    report.tell();
    if (report.dropped)
        report.warn(plural(report.dropped, "note", "notes") + " dropped in all, in " + report.bars(Report::kDropped) +
                    ": no track was free for them");
    // Moves the warnings out, so any further warning has to be added above this line. The count of
    // dropped notes is a separate field and can still be read.
    c.warnings = std::move(report.warnings);
    c.dropped = report.dropped;
    c.grid = o.grid;
    c.scale = loud.scale;
    c.peak = loud.peak;
    c.peakDb = loud.peakDb;
    // Set only here, at the end: both early returns leave it as it was and put the reason in
    // c.error.
    c.ok = true;
    return c;
}

}  // namespace zek::midi
