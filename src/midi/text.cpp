// SPDX-License-Identifier: Zlib
// The score text of the tracks: each track's notes and rests cut at its bar
// lines and tempo changes, one bar a line, runs of bars that repeat exactly
// written once in [ ]n, and octaves (> < for a step, o for a leap) and
// settings (@, v, q) written where they change.
#include "midi_plan.h"
#include "mml.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace zek::midi::plan {

namespace {

constexpr int kMaxBody = 16;      // bars in a repeated run
constexpr int kMaxRepeat = 999;   // the score's largest repeat count (its repeat count's range)
constexpr int kCommentEvery = 4;  // a "; bar N" comment on every fourth bar's line
constexpr size_t kMinFigure = 4;  // commands in a bar that a macro stands for when it comes again
constexpr int kMaxFigures = 999;  // macros a track defines

// A note or rest within one bar, or a tempo change.
struct Piece {
    enum Kind : uint8_t { kNote, kRest, kTempo } kind;
    int64_t at, len;  // steps from the bar's start
    int key = 0;      // kNote
    int volume = 0, tone = 0, gate = 8;
    bool tiedIn = false;   // the rest of a note from the bar before
    bool tiedOut = false;  // goes on into the next bar
    int bpm = 0;           // kTempo

    bool operator==(const Piece& o) const
    {
        return kind == o.kind && at == o.at && len == o.len && key == o.key && volume == o.volume && tone == o.tone &&
               gate == o.gate && tiedIn == o.tiedIn && tiedOut == o.tiedOut && bpm == o.bpm;
    }
};

using BarPieces = std::vector<Piece>;

// ---- Notes and rests on the track's timeline.

struct Span {
    int64_t start, end;
    int key;  // -1: a rest
    int volume, tone, gate;
};

// The gate most of a track's notes fit: a note of `len` steps followed by a
// rest until `span` fits gate g when len * 8 == span * g.
int usualGate(const std::vector<Sound>& sounds, const std::vector<int64_t>& spans)
{
    int votes[9] = {};
    for (size_t i = 0; i < sounds.size(); ++i) {
        const int64_t len = sounds[i].end - sounds[i].start;
        if (len * 8 % spans[i] == 0) ++votes[len * 8 / spans[i]];
    }
    int best = 8;
    for (int g = 7; g >= 1; --g)
        if (votes[g] > votes[best]) best = g;
    return best;
}

// The notes as written, each with the rest that follows it: a note sounds for
// `len` steps of the `span` until the next note, tempo change or the end, so it
// is written over the whole span with a gate where that is exact.
std::vector<Span> spans(const std::vector<Sound>& sounds, const std::vector<int64_t>& tempoSteps, int64_t end,
                        bool drums, bool letters, int grid)
{
    std::vector<int64_t> bound(sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        const int64_t s = sounds[i].start;
        int64_t b = i + 1 < sounds.size() ? sounds[i + 1].start : end;
        const auto t = std::upper_bound(tempoSteps.begin(), tempoSteps.end(), s);
        if (t != tempoSteps.end()) b = std::min(b, *t);
        bound[i] = b - s;
    }
    const int usual = letters ? 8 : drums ? 2 : usualGate(sounds, bound);
    std::vector<Span> out;
    int gate = usual;
    int64_t now = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Sound& s = sounds[i];
        const int64_t len = s.end - s.start, span = bound[i];
        int64_t written = len;
        int g = 8;
        if (letters) {
            written = std::min<int64_t>(span, std::max(1, grid / 4));  // a #drum letter sounds for its own length
        } else if (drums) {
            written = std::min<int64_t>(span, std::max(1, grid / 4));
            g = 2;
        } else if (len * 8 == span * gate) {
            written = span, g = gate;
        } else if (len == span) {
            written = span, g = 8;
        } else if (len * 8 == span * usual) {
            written = span, g = usual;
        } else if (gate < 8 && len * 8 % gate == 0 && len * 8 / gate <= span) {
            written = len * 8 / gate, g = gate;
        }
        gate = g;
        if (s.start > now) out.push_back({now, s.start, -1, 0, 0, 8});
        out.push_back({s.start, s.start + written, s.key, s.volume, s.tone, g});
        now = s.start + written;
    }
    if (end > now) out.push_back({now, end, -1, 0, 0, 8});
    return out;
}

// Cuts the spans at bar lines and tempo changes into each bar's pieces.
std::vector<BarPieces> cut(const std::vector<Span>& spans, const Timeline& tl, bool letters)
{
    std::vector<BarPieces> bars(tl.bars.size());
    size_t tempo = 1;  // the first is in the header
    for (const Span& s : spans) {
        for (int64_t at = s.start; at < s.end;) {
            const size_t b = tl.barAt(at);
            const Bar& bar = tl.bars[b];
            while (tempo < tl.tempos.size() && tl.tempos[tempo].at <= at) {
                if (tl.tempos[tempo].at == at) {
                    Piece t{Piece::kTempo, at - bar.start, 0};
                    t.bpm = tl.tempos[tempo].bpm;
                    bars[b].push_back(t);
                }
                ++tempo;
            }
            int64_t to = std::min(s.end, bar.start + bar.length);
            if (tempo < tl.tempos.size()) to = std::min(to, tl.tempos[tempo].at);
            // A drum letter's step goes on over a bar line as a rest.
            const bool rest = s.key < 0 || (letters && at > s.start);
            Piece p{rest ? Piece::kRest : Piece::kNote, at - bar.start, to - at};
            if (!rest) {
                p.key = s.key;
                p.volume = s.volume;
                p.tone = s.tone;
                p.gate = s.gate;
                p.tiedIn = at > s.start;
                p.tiedOut = to < s.end && !letters;
            }
            bars[b].push_back(p);
            at = to;
        }
    }
    return bars;
}

// ---- Repeats.

struct Run {
    size_t first, body, times;  // bars first .. first + body * times - 1, the body written once
};

bool repeatable(const BarPieces& bar)
{
    for (const Piece& p : bar)
        if (p.kind == Piece::kTempo) return false;
    return true;
}

// Rests are written as rests, not as a repeat of them.
bool silent(const BarPieces& bar)
{
    return std::all_of(bar.begin(), bar.end(), [](const Piece& p) { return p.kind == Piece::kRest; });
}

// Runs of bars that repeat, none across the start of a section (sectionEnd:
// for each bar, where its section ends).
std::vector<Run> repeats(const std::vector<BarPieces>& bars, const std::vector<size_t>& sectionEnd)
{
    std::vector<Run> runs;
    for (size_t i = 0; i < bars.size();) {
        Run best{i, 1, 1};
        const size_t end = std::min(bars.size(), sectionEnd[i]);
        for (size_t m = 1; m <= size_t(kMaxBody) && i + 2 * m <= end; ++m) {
            const BarPieces& first = bars[i];
            const BarPieces& last = bars[i + m - 1];
            if ((!first.empty() && first.front().tiedIn) || (!last.empty() && last.back().tiedOut)) continue;
            bool ok = true, sounds = false;
            for (size_t k = i; k < i + m && ok; ++k) ok = repeatable(bars[k]), sounds = sounds || !silent(bars[k]);
            ok = ok && sounds;
            if (!ok) continue;
            size_t n = 1;
            while (n < size_t(kMaxRepeat) && i + (n + 1) * m <= end &&
                   std::equal(bars.begin() + long(i), bars.begin() + long(i + m), bars.begin() + long(i + n * m)))
                ++n;
            if (n > 1 && m * (n - 1) > best.body * (best.times - 1)) best = {i, m, n};
        }
        if (best.times > 1) runs.push_back(best);
        i += best.body * best.times;
    }
    return runs;
}

// ---- Octaves.

// From octave a to b: > or < for a step, o for a leap (no longer than >>, one command).
std::string move(int a, int b)
{
    if (a == b) return "";
    if (b == a + 1) return ">";
    if (b == a - 1) return "<";
    return "o" + std::to_string(b) + " ";
}

int octaveOf(int key) { return key / 12 + 1; }

// ---- The text.

// Each bar's time signature as #meter writes it: its own, or for a bar that is
// shorter (a pickup, a bar cut by the next signature) its length as n/m; ""
// where #meter cannot say it.
std::vector<std::string> meters(const Timeline& tl)
{
    std::vector<std::string> out;
    for (const Bar& b : tl.bars) {
        if (b.length << b.unitLog2 == int64_t(b.beats) * tl.grid) {
            out.push_back(std::to_string(b.beats) + "/" + std::to_string(1 << b.unitLog2));
            continue;
        }
        const int64_t g = std::gcd(b.length, int64_t(tl.grid)), n = b.length / g, m = tl.grid / g;
        out.push_back(n >= 1 && n <= 255 && m <= 192 ? std::to_string(n) + "/" + std::to_string(m) : "");
    }
    return out;
}

// Each command starts with one of these letters; numbers, dots, signs and
// blank space belong to the command before them.
uint64_t commandsIn(const std::string& line)
{
    return uint64_t(std::count_if(line.begin(), line.end(), [](char c) {
        return std::char_traits<char>::find("abcdefgr^tvq@o><[]lEP", 21, c) != nullptr;
    }));
}

struct State {
    int volume = -1, tone = -1, gate = -1;  // -1: to be written at the next note
};

class TrackWriter {
public:
    TrackWriter(const TrackPlan& track, bool flats, Lengths& lengths, Report& report, bool checks)
        : track_(track), flats_(flats), checks_(checks), lengths_(lengths), report_(report)
    {
    }

    // The track's first lines (where its notes come from, its first
    // settings), then each line of its bars in `lines`, by the bar it starts.
    std::string write(const std::vector<BarPieces>& bars, const std::vector<size_t>& sectionEnd,
                      std::vector<std::pair<size_t, std::string>>& lines)
    {
        bars_ = &bars;
        runs_ = repeats(bars, sectionEnd);
        std::vector<bool> runEnds(bars.size());
        for (const Run& r : runs_) runEnds[r.first + r.body * r.times - 1] = true;
        chooseDefault();

        const char letter = char('A' + track_.letter);
        std::string head = "\n; ---- " + std::string(1, letter) + ": " + track_.about + "\n";
        head += std::string(1, letter) + " " + firstSettings() + "\n";
        std::vector<Figure> figures;
        size_t runIndex = 0, first = 0;
        std::vector<size_t> taken(bars.size());  // pieces of a bar already written on the line before
        uint64_t passes = 1;                     // how often the line plays
        int bodyOctave = 0;                      // the octave a repeated body starts in
        forEachWrittenBar([&](size_t b, bool open, bool close) {
            std::string line;
            if (open) {
                passes = runs_[runIndex].times;
                forgetChangedSettings(runs_[runIndex]);
                bodyOctave = octave_;
                // A body that ends in another octave than the one before it
                // names its first octave (o4): no move back at its end, and
                // after the last pass the octave is where the body left it.
                const int ends = lastOctave(runs_[runIndex]);
                absolute_ = ends > 0 && ends != octave_;
                if (absolute_) bodyOctave = ends;
                first = b;
                line += "[";
            }
            if (!open && !inRun(runIndex, b)) first = b;
            if (taken[b] == bars[b].size() && !open && !close) return;  // written at the end of the line before
            const int octaveBefore = octave_;
            const State stateBefore = state_;
            const bool whole = taken[b] == 0;
            const std::string own = barText(bars[b], taken[b]);
            line += own;
            // A note tied over the bar line goes on at the end of this line, to
            // where it ends, rather than at the start of the next.
            size_t end = b;
            auto goesOn = [&](size_t k) {  // the note last written on this line is tied into bar k + 1
                if (bars[k].empty()) return false;
                return k == b ? bars[k].back().tiedOut : bars[k].front().tiedOut;
            };
            while (!close && end + 1 < bars.size() && goesOn(end) && !bars[end + 1].empty() &&
                   bars[end + 1].front().tiedIn && inBody(runIndex, b, end + 1)) {
                ++end;
                std::string rest = barText(bars[end], 0, 1);
                line += (line.empty() || line.back() == '[' ? "" : own.empty() && end == b + 1 ? " " : "") + rest;
                taken[end] = 1;
            }
            // A bar check at the bar line, where no tie goes over it.
            const bool allTaken = end > b && taken[end] == bars[end].size();
            const size_t next = close      ? runs_[runIndex].first + runs_[runIndex].body * runs_[runIndex].times
                                : allTaken ? end + 1
                                           : b + 1;
            const bool tiedOver =
                (end > b && !allTaken) || (next < bars.size() && !bars[next].empty() && bars[next].front().tiedIn);
            const bool bodyTied =
                close && !bars[runs_[runIndex].first].empty() && bars[runs_[runIndex].first].front().tiedIn;
            if (checks_ && !tiedOver && !bodyTied) line += " |";
            if (close) {  // back to the body's octave, for the next pass
                const std::string back = move(octave_, bodyOctave);
                octave_ = bodyOctave;
                if (!back.empty() && line.back() != '[') line += ' ';
                line += back;
                if (line.back() == ' ') line.pop_back();
                line += "]" + std::to_string(runs_[runIndex].times);
                ++runIndex;
            }
            report_.commands += commandsIn(line) * passes;
            if (close) passes = 1;
            const bool runStart = open || (b > 0 && runEnds[b - 1]);
            if (b % kCommentEvery == 0 || runStart) line += "  ; bar " + std::to_string(b + 1);
            // A whole bar on its own line, with nothing tied in or out: a figure
            // a macro may stand for, if it comes again from the same state.
            if (whole && end == b && !open && !close && !inRun(runIndex, b) && !tiedOver && figure(bars[b]))
                figures.push_back(figureOf(lines.size(), own, octaveBefore, stateBefore));
            lines.push_back({open ? first : b, std::string(1, letter) + " " + line + "\n"});
        });
        return head + macros(figures, lines, letter);
    }

private:
    struct Figure {
        size_t line;       // index in the lines
        size_t lead;       // bytes of the octave move the bar's text begins with, kept out of the macro
        std::string text;  // the rest of the bar's commands
        std::string key;   // the octave and settings the text starts from, then the text
    };

    // One text from one octave and settings plays the same notes. An octave
    // move in front stays in the line (<$a1), so that the figure comes back
    // in any octave.
    static Figure figureOf(size_t line, const std::string& own, int octave, const State& st)
    {
        size_t lead = 0;
        if (own[0] == '<' || own[0] == '>') {
            octave += own[0] == '>' ? 1 : -1;
            lead = 1;
        } else if (own.size() > 3 && own[0] == 'o' && own[2] == ' ') {
            octave = own[1] - '0';
            lead = 3;
        }
        const std::string text = own.substr(lead);
        return {line, lead, text,
                std::to_string(octave) + "," + std::to_string(st.volume) + "," + std::to_string(st.tone) + "," +
                    std::to_string(st.gate) + ":" + text};
    }

    // A bar worth a macro: kMinFigure pieces or more, a note among them, no tempo.
    static bool figure(const BarPieces& bar) { return bar.size() >= kMinFigure && repeatable(bar) && !silent(bar); }

    // The bars whose text comes again from the same state become macros,
    // named by the track's letter and a number in the order they first come
    // (a1, a2, ...): #macro lines for the track's head, and $name in the lines.
    std::string macros(const std::vector<Figure>& figures, std::vector<std::pair<size_t, std::string>>& lines,
                       char letter)
    {
        std::unordered_map<std::string, size_t> count;
        for (const Figure& f : figures) ++count[f.key];
        std::unordered_map<std::string, std::string> named;
        std::string defs;
        for (const Figure& f : figures) {
            if (count[f.key] < 2) continue;
            auto it = named.find(f.key);
            if (it == named.end()) {
                if (named.size() >= size_t(kMaxFigures)) continue;
                const std::string name = std::string(1, char(letter - 'A' + 'a')) + std::to_string(named.size() + 1);
                it = named.emplace(f.key, name).first;
                defs += "#macro " + name + " " + f.text + "\n";
            }
            std::string& line = lines[f.line].second;
            line = line.substr(0, 2 + f.lead) + "$" + it->second + line.substr(2 + f.lead + f.text.size());
        }
        return defs;
    }

    const TrackPlan& track_;
    bool flats_;
    bool checks_;  // a bar check at each bar line
    Lengths& lengths_;
    Report& report_;
    const std::vector<BarPieces>* bars_ = nullptr;
    std::vector<Run> runs_;
    int octave_ = 4;
    bool absolute_ = false;  // the next note names its octave with o
    Length default_{4, 0};
    State state_;

    bool inRun(size_t r, size_t b) const
    {
        return r < runs_.size() && b >= runs_[r].first && b < runs_[r].first + runs_[r].body;
    }

    // Whether bar `other` is written with bar `b`: both in the body of run r, or both outside runs.
    bool inBody(size_t r, size_t b, size_t other) const
    {
        const bool here = inRun(r, b);
        return here ? inRun(r, other) : !inRun(r, other) && (r >= runs_.size() || other < runs_[r].first);
    }

    // Calls f(bar, opens a body, closes a body) for each bar the text writes.
    template <typename F> void forEachWrittenBar(F f) const
    {
        size_t r = 0;
        for (size_t b = 0; b < bars_->size();) {
            if (r < runs_.size() && runs_[r].first == b) {
                const Run& run = runs_[r++];
                for (size_t k = 0; k < run.body; ++k) f(run.first + k, k == 0, k + 1 == run.body);
                b += run.body * run.times;
            } else {
                f(b++, false, false);
            }
        }
    }

    void chooseDefault()
    {
        std::vector<std::pair<Length, size_t>> counts;
        forEachWrittenBar([&](size_t b, bool, bool) {
            for (const Piece& p : (*bars_)[b]) {
                if (p.kind == Piece::kTempo || p.tiedIn) continue;
                const Length first = lengths_.of(p.len).front();
                auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == first; });
                if (it == counts.end())
                    counts.push_back({first, 1});
                else
                    ++it->second;
            }
        });
        size_t best = 0;
        for (const auto& c : counts)
            if (c.second > best) best = c.second, default_ = c.first;
    }

    static std::string lengthText(const Length& l) { return std::to_string(l.div) + std::string(size_t(l.dots), '.'); }

    std::string firstSettings()
    {
        if (!track_.kit.empty()) return "l" + lengthText(default_);  // each drum has its own sound
        const Piece* first = nullptr;
        for (const BarPieces& bar : *bars_)
            for (const Piece& p : bar)
                if (!first && p.kind == Piece::kNote) first = &p;
        std::string s;
        if (first) {
            octave_ = octaveOf(first->key);
            s += "@" + std::to_string(first->tone) + " v" + std::to_string(first->volume) + " ";
            state_.tone = first->tone;
            state_.volume = first->volume;
        }
        if (track_.drums) s += "E0,136 P711 ";
        if (first) {
            s += "q" + std::to_string(first->gate) + " ";
            state_.gate = first->gate;
        }
        return s + "l" + lengthText(default_) + " o" + std::to_string(octave_);
    }

    // The octave of the last note of a repeated body; 0: it has none.
    int lastOctave(const Run& run) const
    {
        int octave = 0;
        for (size_t b = run.first; b < run.first + run.body; ++b)
            for (const Piece& p : (*bars_)[b])
                if (p.kind == Piece::kNote && track_.kit.empty()) octave = octaveOf(p.key);
        return octave;
    }

    // Settings that a repeated body ends with other than it starts with are
    // written again at its first note, so every pass starts alike.
    void forgetChangedSettings(const Run& run)
    {
        const Piece* last = nullptr;
        for (size_t b = run.first; b < run.first + run.body; ++b)
            for (const Piece& p : (*bars_)[b])
                if (p.kind == Piece::kNote) last = &p;
        if (!last) return;
        if (last->volume != state_.volume) state_.volume = -1;
        if (last->tone != state_.tone) state_.tone = -1;
        if (last->gate != state_.gate) state_.gate = -1;
    }

    // The bar's pieces from `first` to `to` (by default, to its end).
    std::string barText(const BarPieces& whole, size_t first = 0, size_t to = SIZE_MAX)
    {
        const BarPieces bar(whole.begin() + long(first), whole.begin() + long(std::min(to, whole.size())));
        std::string s;
        auto add = [&](const std::string& word) {
            if (!s.empty() && s.back() != ' ' && s.back() != '[') s += ' ';
            s += word;
        };
        for (const Piece& p : bar) {
            if (p.kind == Piece::kTempo) {
                add("t" + std::to_string(p.bpm));
                continue;
            }
            const std::vector<Length> ls = lengths_.of(p.len);
            std::string word;
            size_t from = 0;
            if (p.kind == Piece::kRest) {
                for (const Length& l : ls) add("r" + (l == default_ ? "" : lengthText(l)));
                continue;
            }
            if (!track_.kit.empty()) {
                word = std::string(1, drumLetter(p.key));
                if (!(ls.front() == default_)) word += lengthText(ls.front());
                for (size_t k = 1; k < ls.size(); ++k) word += "^" + lengthText(ls[k]);
                add(word);
                continue;
            }
            if (!p.tiedIn) {
                if (p.tone != state_.tone) word += "@" + std::to_string(p.tone) + " ";
                if (p.volume != state_.volume) word += "v" + std::to_string(p.volume) + " ";
                if (p.gate != state_.gate) word += "q" + std::to_string(p.gate) + " ";
                state_.tone = p.tone;
                state_.volume = p.volume;
                state_.gate = p.gate;
                word += absolute_ ? "o" + std::to_string(octaveOf(p.key)) + " " : move(octave_, octaveOf(p.key));
                absolute_ = false;
                word += (flats_ ? zek::mml::kKeyFlatNames : zek::mml::kKeyNames)[p.key % 12];
                octave_ = octaveOf(p.key);
                if (!(ls.front() == default_)) word += lengthText(ls.front());
                from = 1;
            }
            for (size_t k = from; k < ls.size(); ++k) word += "^" + lengthText(ls[k]);
            add(word);
        }
        return s;
    }
};

// Splits the notes that sound across a tempo change (or a section's start) in two at it.
std::vector<Sound> splitAt(const std::vector<Sound>& sounds, const std::vector<int64_t>& tempoSteps, const Timeline& tl,
                           size_t& splits, std::string& first)
{
    std::vector<Sound> out;
    for (Sound s : sounds) {
        auto t = std::upper_bound(tempoSteps.begin(), tempoSteps.end(), s.start);
        for (; t != tempoSteps.end() && *t < s.end; ++t) {
            Sound head = s;
            head.end = *t;
            out.push_back(head);
            s.start = *t;
            if (!splits++) first = tl.where(*t);
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

std::string keyText(const Key& key)
{
    static const char* const kMajor[15] = {"c-", "g-", "d-", "a-", "e-", "b-", "f", "c",
                                           "g",  "d",  "a",  "e",  "b",  "f+", "c+"};
    static const char* const kMinor[15] = {"a-", "e-", "b-", "f",  "c",  "g",  "d", "a",
                                           "e",  "b",  "f+", "c+", "g+", "d+", "a+"};
    const size_t k = size_t(std::clamp(key.fifths, -7, 7) + 7);
    return key.minor ? std::string(kMinor[k]) + "m" : kMajor[k];
}

std::string writeText(const Timeline& tl, const std::vector<TrackPlan>& tracks, const std::vector<std::string>& header,
                      const Key& key, Report& report)
{
    const bool flats = key.fifths < 0;
    std::string out;
    for (const std::string& h : header) out += "; " + h + "\n";
    std::string letters;
    for (const TrackPlan& t : tracks)
        if (!t.sounds.empty()) letters += char('A' + t.letter);
    if (letters.empty()) return out;
    if (key.given) out += "\n#key " + keyText(key) + "\n";
    for (const TrackPlan& t : tracks)
        if (!t.sounds.empty() && !t.kit.empty()) out += "\n" + t.kit;

    // Sections: runs of bars of one time signature, each opened by #meter.
    // Without a time signature for every bar, one section and no bar checks.
    const std::vector<std::string> meter = meters(tl);
    const bool checks = std::none_of(meter.begin(), meter.end(), [](const std::string& m) { return m.empty(); });
    std::vector<size_t> starts = {0};  // the first bar of each section
    for (size_t b = 1; checks && b < tl.bars.size(); ++b)
        if (meter[b] != meter[b - 1]) starts.push_back(b);
    std::vector<size_t> sectionEnd(tl.bars.size());
    for (size_t k = 0; k < starts.size(); ++k)
        for (size_t b = starts[k]; b < (k + 1 < starts.size() ? starts[k + 1] : tl.bars.size()); ++b)
            sectionEnd[b] = k + 1 < starts.size() ? starts[k + 1] : tl.bars.size();

    // Notes that sound on over a tempo change or into a new section are struck again there.
    std::vector<int64_t> tempoSteps, cuts;
    for (size_t k = 1; k < tl.tempos.size(); ++k) tempoSteps.push_back(tl.tempos[k].at);
    if (checks)
        for (size_t k = 1; k < starts.size(); ++k) cuts.push_back(tl.bars[starts[k]].start);
    cuts.insert(cuts.end(), tempoSteps.begin(), tempoSteps.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    Lengths lengths(tl.grid);
    size_t splits = 0;
    std::string firstSplit;
    std::vector<std::string> heads;
    std::vector<std::vector<std::pair<size_t, std::string>>> lines;
    for (const TrackPlan& t : tracks) {
        if (t.sounds.empty()) continue;
        const std::vector<Sound> sounds = splitAt(t.sounds, cuts, tl, splits, firstSplit);
        // The track ends with the bar of its last note, or where the last section starts.
        size_t lastBar = tl.barAt(sounds.back().end - 1);
        if (checks) lastBar = std::max(lastBar, starts.back());
        const Bar& last = tl.bars[lastBar];
        const bool kit = !t.kit.empty();
        std::vector<BarPieces> bars =
            cut(spans(sounds, cuts, last.start + last.length, t.drums, kit, tl.grid), tl, kit);
        bars.resize(lastBar + 1);
        lines.emplace_back();
        heads.push_back(TrackWriter(t, flats, lengths, report, checks).write(bars, sectionEnd, lines.back()));
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = sectionEnd[starts[k]];
        if (checks) out += "\n#meter " + meter[starts[k]] + "\n";
        if (!k) out += "\n" + letters + " t" + std::to_string(tl.tempos.front().bpm) + "\n";
        for (size_t t = 0; t < lines.size(); ++t) {
            std::string block = k ? "\n" : heads[t];
            bool any = false;
            for (const auto& [bar, line] : lines[t])
                if (bar >= starts[k] && bar < end) block += line, any = true;
            if (any) out += block;
        }
    }
    if (splits)
        report.warn(std::to_string(splits) + " note" + (splits > 1 ? "s sound" : " sounds") +
                    " on across a tempo change or a change of time signature, the first at " + firstSplit +
                    ": played again from the change (a tie cannot cross t or #meter)");
    return out;
}

}  // namespace zek::midi::plan
