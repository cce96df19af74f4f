// The built-in demo score: a two-bar intro, then a four-bar tune that loops
// until the host fades it out. Parts are written per channel with times in
// samples and merged into the one event stream the engine walks, with a wait
// between every two points in time.
#include "demo.h"
#include "zektones.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace play {

namespace {

constexpr uint32_t kTick = 2048;  // a sixteenth note: 161.5 beats a minute
constexpr uint32_t kBar = 16 * kTick;

enum Set : uint8_t { kSquare = 0, kTriangle = 1, kSaw = 2, kSoft = 3 };
enum Channel : uint8_t { kLead, kBass, kArp, kPad, kKick, kSwoop };

// "C4" is key 36, "A4" (440 Hz) key 45, "F#2" key 18.
uint8_t key(const std::string& name)
{
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int k = steps[std::toupper(name[0]) - 'A'];
    size_t at = 1;
    if (name[at] == '#') k += 1, ++at;
    if (name[at] == 'b') k -= 1, ++at;
    return uint8_t((std::atoi(name.c_str() + at) - 1) * 12 + k);
}

_NOTE ev(uint8_t type, uint8_t ch, uint32_t val = 0, uint8_t set = 0, uint8_t k = 0)
{
    return _NOTE{type, ch, set, k, val};
}

// One stretch of score: events at sample times from its start, in the order
// they were added when the times are equal.
class Section {
public:
    void at(uint32_t t, _NOTE e) { events_.push_back({t, uint32_t(events_.size()), e}); }

    // A held note: key on at t, key off gate samples before t + len.
    void note(uint8_t ch, uint8_t set, uint8_t k, uint32_t t, uint32_t len, uint32_t gate)
    {
        at(t, ev(NOTE_KEYON, ch, 0, set, k));
        at(t + len - gate, ev(NOTE_KEYOFF, ch));
    }

    // A line of "key:sixteenths" words ("-" rests) from t on; returns its end.
    uint32_t line(uint8_t ch, uint8_t set, uint32_t t, const std::string& text, uint32_t gate)
    {
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            const size_t colon = word.find(':');
            const uint32_t len = uint32_t(std::atoi(word.c_str() + colon + 1)) * kTick;
            if (word[0] != '-') note(ch, set, key(word.substr(0, colon)), t, len, gate);
            t += len;
        }
        return t;
    }

    // Appends the events and the waits between them; the last wait runs to length.
    void write(std::vector<_NOTE>& out, uint32_t length)
    {
        std::sort(events_.begin(), events_.end(), [](const Timed& a, const Timed& b) {
            return a.t != b.t ? a.t < b.t : a.order < b.order;
        });
        uint32_t now = 0;
        for (const Timed& e : events_) {
            if (e.t > now) out.push_back(ev(NOTE_WAIT, 0, e.t - now));
            now = e.t;
            out.push_back(e.e);
        }
        if (length > now) out.push_back(ev(NOTE_WAIT, 0, length - now));
    }

private:
    struct Timed {
        uint32_t t;
        uint32_t order;
        _NOTE e;
    };
    std::vector<Timed> events_;
};

struct Chord {
    const char* bass[2];   // low and high root for the bass's octave jumps
    const char* arp[4];    // broken chord, one tone per sixteenth
    const char* pad;       // one long tone per bar
};

const Chord kC = {{"C2", "C3"}, {"C4", "E4", "G4", "C5"}, "E3"};
const Chord kAm = {{"A1", "A2"}, {"A3", "C4", "E4", "A4"}, "E3"};
const Chord kF = {{"F1", "F2"}, {"F3", "A3", "C4", "F4"}, "F3"};
const Chord kG = {{"G1", "G2"}, {"G3", "B3", "D4", "G4"}, "D3"};

// Bass in octave-jumping eighths, a rising and falling arpeggio, a pad.
void accompany(Section& s, uint32_t bar_start, const Chord& c)
{
    for (int i = 0; i < 8; ++i)
        s.note(kBass, kTriangle, key(c.bass[i % 2]), bar_start + i * 2 * kTick, 2 * kTick, 2 * kTick - 1300);
    static const int order[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 1};
    for (int i = 0; i < 16; ++i)
        s.note(kArp, kSoft, key(c.arp[order[i]]), bar_start + i * kTick, kTick, kTick - 1500);
    s.note(kPad, kSaw, key(c.pad), bar_start, kBar, 5000);
}

// A kick drum from a triangle that drops a key every 31 samples.
void kick(Section& s, uint32_t t) { s.note(kKick, kTriangle, key("G3"), t, 500, 0); }

}  // namespace

Demo demo_score()
{
    std::vector<_NOTE> score;

    // Setup: master volume, then each channel's gain and envelope. Key ons
    // keep these, so they are set once for the whole tune.
    Section intro;
    intro.at(0, ev(NOTE_MVOL, 0, kStartMvol));
    struct Voice {
        uint8_t ch, vol;
        uint32_t attack, release, pdown;
    };
    const Voice voices[] = {
        {kLead, 4, 150, 2500, 0},   {kBass, 6, 40, 1800, 0},    {kArp, 3, 60, 1200, 0},
        {kPad, 2, 6000, 8000, 0},   {kKick, 6, 0, 3000, 30},    {kSwoop, 2, 2000, 6000, 250},
    };
    for (const Voice& v : voices) {
        intro.at(0, ev(NOTE_VOL, v.ch, v.vol));
        intro.at(0, ev(NOTE_ENV1, v.ch, v.attack));
        intro.at(0, ev(NOTE_ENV2, v.ch, v.release));
        intro.at(0, ev(NOTE_PDOWN, v.ch, v.pdown));
    }

    // Intro: a swoop down from C7, the chords of C and G, the kick joining in
    // the second bar with a fill on its last beat.
    intro.note(kSwoop, kSaw, key("C7"), 0, 8 * kTick, 2 * kTick);
    accompany(intro, 0, kC);
    accompany(intro, kBar, kG);
    for (int beat = 0; beat < 3; ++beat) kick(intro, kBar + beat * 4 * kTick);
    for (int i = 0; i < 4; ++i) kick(intro, kBar + 12 * kTick + i * kTick);
    intro.write(score, 2 * kBar);

    // The tune, looped: the jump at its end lands on this label and goes on
    // with the record after it.
    const uint32_t label = uint32_t(score.size());
    score.push_back(ev(NOTE_NOP, 0));
    Section tune;
    tune.at(0, ev(NOTE_VOL, kLead, 4));
    tune.line(kLead, kSquare, 0,
              "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 "
              "A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 "
              "F5:2 A5:2 C6:4 A5:2 F5:2 C6:2 D6:2 "
              "B5:4 G5:2 A5:2 B5:2 D6:2 G6:4",
              500);
    tune.at(3 * kBar, ev(NOTE_VOL, kLead, 5));  // lift the last bar
    const Chord* chords[4] = {&kC, &kAm, &kF, &kG};
    for (int bar = 0; bar < 4; ++bar) {
        accompany(tune, bar * kBar, *chords[bar]);
        for (int beat = 0; beat < 4; ++beat) kick(tune, bar * kBar + beat * 4 * kTick);
    }
    // A swoop down into the repeat.
    tune.note(kSwoop, kSaw, key("G6"), 3 * kBar + 8 * kTick, 8 * kTick, 2 * kTick);
    tune.write(score, 4 * kBar);
    score.push_back(ev(NOTE_JUMP, 0, label));
    // Never reached: the walk has a parking wait to fall back on all the same.
    score.push_back(ev(NOTE_WAIT, 0, 0));

    Demo demo;
    demo.score = std::move(score);
    demo.fade_at = 2 * kBar + 2 * 4 * kBar;  // after the tune has played twice
    demo.fade_length = 3 * ZEK_RATE;
    return demo;
}

}  // namespace play
