// SPDX-License-Identifier: Zlib
// Writing a format 1 Standard MIDI File from a Song.
#include "smf.h"

#include <algorithm>

namespace zek::midi {

namespace {

// One event without its delta time, which chunk() works out once the order is known. Events may
// therefore be collected in any order.
struct Event {
    uint64_t tick;
    int order;  // at one tick: 0 meta, 1 note-off, 2 program or controller, 3 note-on, 4 the off of a note without
                // length
    std::string bytes;
};

// Writes the low n bytes of v, highest first: 500,000 in three bytes is 07 A1 20. Higher bits are
// dropped.
void put(std::string& out, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) out += char(v >> (8 * i) & 0xff);
}

void putVarLength(std::string& out, uint64_t v)
{
    // The cap holds the value to 28 bits, four groups of seven, which is all that b has room for.
    v = std::min<uint64_t>(v, kMaxDelta);
    char b[4];
    int n = 0;
    // Groups are taken lowest first and written in reverse: 480 gives 60 then 03, written as 83
    // 60. Testing at the end lets 0 still give one byte.
    do {
        b[n++] = char(v & 0x7f);
        v >>= 7;
    } while (v);
    while (n--) out += char(b[n] | (n ? 0x80 : 0));
}

std::string bytes(std::initializer_list<unsigned> list)
{
    std::string s;
    for (unsigned b : list) s += char(b);
    return s;
}

std::string chunk(std::vector<Event>& events)
{
    // Ticks must rise, or the unsigned subtraction below would wrap. Events equal in tick and
    // order stay as they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string body;
    uint64_t now = 0;
    for (const Event& e : events) {
        // A delta longer than four bytes hold is split with empty text events.
        while (e.tick - now > kMaxDelta) {
            putVarLength(body, kMaxDelta);
            body += bytes({0xFF, 0x01, 0x00});
            now += kMaxDelta;
        }
        putVarLength(body, e.tick - now);
        body += e.bytes;
        now = e.tick;
    }
    putVarLength(body, 0);
    body += bytes({0xFF, 0x2F, 0x00});
    std::string out = "MTrk";
    put(out, uint32_t(body.size()), 4);
    return out + body;
}

}  // namespace

std::string write(const Song& song)
{
    // At least one track, because the tempos, key and time signatures go into chunk 0 even when
    // nothing else does. The loops below widen the count so that each event's track number is a
    // valid index.
    size_t tracks = std::max<size_t>(song.names.size(), 1);
    for (const Note& n : song.notes) tracks = std::max<size_t>(tracks, size_t(n.track) + 1);
    for (const Program& p : song.programs) tracks = std::max<size_t>(tracks, size_t(p.track) + 1);
    for (const Control& c : song.controls) tracks = std::max<size_t>(tracks, size_t(c.track) + 1);
    std::vector<std::vector<Event>> events(tracks);

    for (size_t t = 0; t < song.names.size(); ++t)
        if (!song.names[t].empty()) {
            // Names are added before the other meta events, so the stable sort leaves a track's
            // name first at tick 0.
            std::string e = bytes({0xFF, 0x03});
            putVarLength(e, song.names[t].size());
            events[t].push_back({0, 0, e + song.names[t]});
        }
    for (const Tempo& m : song.tempos) {
        std::string e = bytes({0xFF, 0x51, 0x03});
        put(e, m.usPerQuarter, 3);
        events[0].push_back({m.tick, 0, e});
    }
    // A signature other than 0 is written even without keyGiven, which is needed only for C major
    // or A minor. Three flats, -3, become the byte 0xFD.
    if (song.keySignature || song.keyGiven)
        events[0].push_back(
            {0, 0, bytes({0xFF, 0x59, 0x02, unsigned(song.keySignature) & 0xffu, song.keyMinor ? 1u : 0u})});
    for (const Meter& m : song.meters)  // 24 clocks a metronome click, 8 32nds a quarter
        events[0].push_back({m.tick, 0, bytes({0xFF, 0x58, 0x04, m.beats, m.unitLog2, 24, 8})});
    for (const Program& p : song.programs)
        events[p.track].push_back({p.tick, 2, bytes({0xC0u | (p.channel & 15u), p.program & 127u})});
    for (const Control& c : song.controls)
        events[c.track].push_back({c.tick, 2, bytes({0xB0u | (c.channel & 15u), c.number & 127u, c.value & 127u})});
    // A note of no length gets its note-off at order 4, after its own note-on at 3; at order 1 the
    // off would come first and leave the note sounding.
    for (const Note& n : song.notes) {
        events[n.track].push_back({n.start, 3, bytes({0x90u | (n.channel & 15u), n.key & 127u, n.velocity & 127u})});
        events[n.track].push_back(
            {n.end, n.end > n.start ? 1 : 4, bytes({0x80u | (n.channel & 15u), n.key & 127u, 0x40})});
    }

    std::string out = "MThd";
    put(out, 6, 4);
    put(out, 1, 2);
    put(out, uint32_t(tracks), 2);
    // The mask keeps the top bit clear, as a set bit would mark the division as SMPTE time.
    put(out, song.ppq & 0x7fff, 2);
    for (auto& e : events) out += chunk(e);
    return out;
}

}  // namespace zek::midi
