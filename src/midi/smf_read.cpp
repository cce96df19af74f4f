// SPDX-License-Identifier: Zlib
// Reading a Standard MIDI File: the header chunk, then each track chunk event
// by event with running status, notes paired first in, first out per channel
// and key. Anything the notes do not need is read past. Nothing throws: the
// first fault sets the error and every step after it returns at once.
#include "smf.h"

#include <algorithm>
#include <cstdio>

namespace zek::midi {

namespace {

// Keeps the low byte alone, so the result is four characters, as in 0x0A; tag() cuts the leading
// 0x off to build its \x escapes.
std::string hex(unsigned b)
{
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", b & 0xffu);
    return t;
}

// Quotes the up to four bytes at `at` for an error message. It stops at the end of the file, so
// header() can call it on a file shorter than four bytes.
std::string tag(std::string_view bytes, size_t at)
{
    std::string s = "'";
    for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(bytes[i]);
        s += c >= 0x20 && c < 0x7f ? std::string(1, char(c)) : "\\x" + hex(c).substr(2);
    }
    return s + "'";
}

// Reads n bytes, highest first: 01 E0 gives 1 << 8 | 0xE0 = 480. It checks no bounds, so the
// caller must know that at + n bytes exist, and n may not pass 4 or the top bytes are shifted out.
uint32_t be(std::string_view b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// Turns each byte outside printable ASCII into a blank, stops at 40 characters and then trims
// blanks from the end, so a name of such bytes alone comes out empty.
std::string printable(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (out.size() == 40) break;
        out += c >= 0x20 && c < 0x7f ? c : ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string count(size_t n, const char* what) { return std::to_string(n) + " " + what; }

// The notes still sounding on one channel and key, oldest first.
struct Open {
    // Indexes rather than pointers, since Song::notes moves its elements as it grows.
    std::vector<uint32_t> notes;  // indexes into Song::notes
    size_t head = 0;              // notes before it have ended
};

// One pass over the file: file() walks the chunks, track() the events of one chunk, and event()
// hands each on to channelEvent() or meta(), which fill the song. All share the position at_ and
// the chunk end end_. A step that returns false has set the error through fail(), and its caller
// must return false at once. It holds references to the caller's song and error and a view of the
// bytes, so it may not outlive them.
class Reader {
public:
    Reader(std::string_view bytes, Song& song, ReadError& error) : b_(bytes), song_(song), error_(error) {}

    bool file()
    {
        size_t ntracks = 0;
        if (!header(ntracks)) return false;
        song_.names.resize(ntracks);
        // With 480 ticks a quarter note the limit is 40000 * 480 = 19,200,000 ticks. It needs ppq,
        // so header() has to come first.
        maxTick_ = uint64_t(kMaxQuarters) * song_.ppq;  // SMPTE time: a quarter note a second
        open_.resize(16 * 128);
        // t counts MTrk chunks alone: a chunk of another type is passed over without using up a
        // track number. Each round moves at_ on by 8 bytes or more, so the loop ends even if no
        // track is found.
        for (size_t t = 0; t < ntracks;) {
            if (b_.size() - at_ < 8)
                return fail(at_, "expected track " + std::to_string(t + 1) + " of " + std::to_string(ntracks) +
                                     " ('MTrk' and its length), found the end of the file");
            const bool isTrack = b_.substr(at_, 4) == "MTrk";
            const uint32_t length = be(b_, at_ + 4, 4);
            // Compared with what is left rather than added to at_ first, so a huge length cannot
            // wrap. at_ never passes the file's size, so the subtraction cannot either.
            if (length > b_.size() - at_ - 8)
                return fail(at_ + 4, (isTrack ? "track " + std::to_string(t + 1) : "chunk " + tag(b_, at_)) + " says " +
                                         count(length, "bytes") + ": expected the file to hold them, " + "it ends " +
                                         count(b_.size() - at_ - 8, "bytes") + " on");
            at_ += 8;
            end_ = at_ + length;
            if (isTrack) {  // any other chunk is skipped
                if (!track(uint16_t(t))) return false;
                ++t;
            }
            // Set from the chunk's length and not from where track() stopped, because bytes may
            // follow the end-of-track event.
            at_ = end_;
        }
        return true;
    }

private:
    std::string_view b_;
    Song& song_;
    ReadError& error_;
    size_t at_ = 0, end_ = 0;  // the next byte; the end of the chunk
    uint64_t maxTick_ = 0;     // later notes, tempos and time signatures are an error
    uint64_t now_ = 0;         // ticks into the track
    unsigned status_ = 0;      // for running status; 0: none yet
    bool named_ = false;
    bool keyed_ = false;      // a key signature has been read
    std::vector<Open> open_;  // by channel * 128 + key

    bool fail(size_t offset, std::string what)
    {
        error_ = ReadError{offset, std::move(what)};
        return false;
    }

    // Bounded by the chunk's end, not the file's, so a cut-off event cannot take its data from the
    // next chunk.
    bool byte(const char* expected, unsigned& v)
    {
        if (at_ >= end_) return fail(at_, "expected " + std::string(expected) + ", found the end of the track");
        v = static_cast<unsigned char>(b_[at_++]);
        return true;
    }

    // Seven bits a byte, highest first, with the top bit set on all but the last: 83 60 gives 3 <<
    // 7 | 0x60 = 480. If the fourth byte still has its top bit set it fails, with the offset of
    // the first byte.
    bool varLength(const char* expected, uint32_t& v)
    {
        const size_t from = at_;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b;
            if (!byte(expected, b)) return false;
            v = v << 7 | (b & 0x7f);
            if (!(b & 0x80)) return true;
        }
        return fail(from, "expected " + std::string(expected) + " of at most four bytes");
    }

    bool header(size_t& ntracks)
    {
        if (b_.size() > kMaxFile)
            return fail(kMaxFile, "expected the file to end within " + std::to_string(kMaxFile >> 20) + " MiB");
        if (b_.size() < 8 || b_.substr(0, 4) != "MThd")
            return fail(0, "expected 'MThd', the start of a Standard MIDI File, found " + tag(b_, 0));
        const uint32_t length = be(b_, 4, 4);
        if (length < 6) return fail(4, "expected a header length of 6 or more, found " + std::to_string(length));
        // With a length of at least 6 held by the file, bytes 8 to 13 exist and the three be()
        // calls below stay in bounds.
        if (length > b_.size() - 8)
            return fail(b_.size(), "expected " + count(length, "header bytes") + ", found the end of the file");
        const uint32_t format = be(b_, 8, 2), tracks = be(b_, 10, 2), division = be(b_, 12, 2);
        if (format > 1)
            return fail(8, "expected format 0 or 1, found " + std::to_string(format) +
                               (format == 2 ? " (independent sequences are not read)" : ""));
        if (tracks == 0 || tracks > kMaxTracks)
            return fail(10, "expected 1 to " + count(kMaxTracks, "tracks") + ", found " + std::to_string(tracks));
        song_.format = int(format);
        if (division & 0x8000) {
            // SMPTE: frames a second as a negative byte (29 is 29.97, drop frame), ticks a frame.
            const int fps = -static_cast<signed char>(division >> 8);
            // For a division of 0xE728 the high byte is -25, so 25 frames a second, and the low
            // byte 40 ticks a frame: ppq becomes 25 * 40 = 1000 ticks a second.
            const unsigned perFrame = division & 0xff;
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
                return fail(12, "expected SMPTE time of 24, 25, 29 or 30 frames a second and 1 to 255 ticks a "
                                "frame, found " +
                                    std::to_string(fps) + " and " + std::to_string(perFrame));
            song_.smpte = true;
            song_.ppq = uint32_t(fps == 29 ? 30 : fps) * perFrame;
        } else {
            if (division == 0) return fail(12, "expected 1 to 32767 ticks a quarter note, found 0");
            song_.ppq = division;
        }
        ntracks = tracks;
        // Uses the stated length, so a header longer than 6 bytes has its extra bytes skipped.
        at_ = 8 + size_t(length);
        return true;
    }

    bool track(uint16_t t)
    {
        now_ = 0;
        status_ = 0;
        named_ = false;
        bool more = true;
        // A chunk that runs out without an end-of-track event is accepted; only an event cut in
        // the middle is an error.
        while (more && at_ < end_)
            if (!event(t, more)) return false;
        // open_ is shared by the tracks and must be empty before the next one, or a note-off there
        // would end a note of this track.
        for (Open& o : open_) {
            for (size_t i = o.head; i < o.notes.size(); ++i) {
                // now_ may lie past the limit, since the end-of-track event and others are not
                // checked by late(). Each start was checked, so the end still cannot come before
                // it.
                song_.notes[o.notes[i]].end = std::min(now_, maxTick_);
                ++song_.unended;
            }
            o = Open{};
        }
        return true;
    }

    // Returns true when it has failed, the reverse of the other steps, so callers write if
    // (late(...)) return false. A tick exactly on the limit is still allowed.
    bool late(size_t offset, const char* what)
    {
        if (now_ <= maxTick_) return false;
        fail(offset, std::string("expected the music to end by quarter note ") + std::to_string(kMaxQuarters) +
                         ", found " + what + " after it");
        return true;
    }

    bool event(uint16_t t, bool& more)
    {
        uint32_t delta;
        if (!varLength("a delta time", delta)) return false;
        now_ += delta;
        // Taken after the delta time, so errors and the stored offsets point at the event itself.
        const size_t offset = at_;
        unsigned st;
        if (!byte("an event", st)) return false;
        if (st < 0x80) {
            if (!status_)
                return fail(offset, "expected a status byte, found data " + hex(st) + " and no running status");
            // The byte was the first data byte of an event that leaves out its status; stepping
            // back lets channelEvent() read it. After 90 3C 40, a delta time and then 3E 40 make
            // another note-on on channel 0.
            --at_;
            st = status_;
        }
        if (st < 0xF0) {
            status_ = st;
            return channelEvent(offset, st, t);
        }
        uint32_t n;
        if (st == 0xF0 || st == 0xF7) {
            if (!varLength("a sysex length", n)) return false;
            if (n > end_ - at_)
                return fail(at_, "expected " + count(n, "sysex bytes") + ", found the end of the track");
            at_ += n;
            return true;
        }
        if (st != 0xFF)
            return fail(offset, "expected an event (status 0x80 to 0xEF, 0xF0, 0xF7 or 0xFF), found " + hex(st));
        unsigned type;
        if (!byte("a meta event type", type) || !varLength("a meta event length", n)) return false;
        if (n > end_ - at_)
            return fail(at_, "expected " + count(n, "bytes") + " of meta event " + hex(type) +
                                 ", found the end of the track");
        const std::string_view data = b_.substr(at_, n);
        // Moves past the data before meta() looks at it, so a type that is ignored, or longer than
        // expected, leaves the reader at the next delta time.
        at_ += n;
        if (type == 0x2F) {
            // The delta time of this event is already in now_, so notes still open end at the tick
            // of the end of track.
            more = false;  // end of track: what follows in the chunk is left
            return true;
        }
        return meta(offset, type, data, t);
    }

    bool channelEvent(size_t offset, unsigned st, uint16_t t)
    {
        const unsigned kind = st >> 4, ch = st & 15;
        // Program changes (0xC) and channel pressure (0xD) carry one data byte. For them b stays 0
        // and passes the range check below.
        const bool two = kind != 0xC && kind != 0xD;
        unsigned a, b = 0;
        if (!byte("a data byte", a)) return false;
        if (a >= 0x80) return fail(at_ - 1, "expected a data byte (below 0x80), found " + hex(a));
        if (two && !byte("a second data byte", b)) return false;
        if (b >= 0x80) return fail(at_ - 1, "expected a data byte (below 0x80), found " + hex(b));
        switch (kind) {
        case 0x8: return noteOff(offset, ch, a);
        // A note-on of velocity 0 counts as a note-off, so a stored velocity is at least 1.
        case 0x9: return b ? noteOn(offset, ch, a, b, t) : noteOff(offset, ch, a);
        case 0xB:
            if (a == 64 && b >= 64) ++song_.pedals;
            // Past the limit, expression changes are dropped without an error, whereas too many
            // program changes fail the whole read.
            if (a == 11 && song_.controls.size() < kMaxControls)
                song_.controls.push_back(Control{now_, t, uint8_t(ch), uint8_t(a), uint8_t(b)});
            return true;
        case 0xC:
            if (song_.programs.size() == kMaxPrograms)
                return fail(offset, "expected at most " + count(kMaxPrograms, "program changes") + ", found more");
            song_.programs.push_back(Program{now_, t, uint8_t(ch), uint8_t(a)});
            return true;
        case 0xE:
            // The second byte holds the upper seven bits; 0x2000 (bytes 00 40) is the centre,
            // which bends nothing.
            if ((b << 7 | a) != 0x2000) ++song_.bends;
            return true;
        default: return true;
        }
    }

    bool noteOn(size_t offset, unsigned ch, unsigned key, unsigned velocity, uint16_t t)
    {
        if (late(offset, "a note")) return false;
        if (song_.notes.size() == kMaxNotes)
            return fail(offset, "expected at most " + count(kMaxNotes, "notes") + ", found more");
        // The size before the push is the index the new note is about to get, so this line must
        // stay ahead of the next. Its end equals its start until noteOff() or track() sets it.
        open_[ch * 128 + key].notes.push_back(uint32_t(song_.notes.size()));
        song_.notes.push_back(Note{now_, now_, t, uint8_t(ch), uint8_t(key), uint8_t(velocity), uint32_t(offset)});
        return true;
    }

    // Ends the oldest open note of the key: with note-ons at ticks 0 and 10 and note-offs at 20
    // and 30, the notes are 0 to 20 and 10 to 30.
    bool noteOff(size_t offset, unsigned ch, unsigned key)
    {
        Open& o = open_[ch * 128 + key];
        // Tested before late(), so a stray note-off past the limit is no error.
        if (o.head == o.notes.size()) return true;  // nothing sounds there: nothing to end
        if (late(offset, "a note-off")) return false;
        song_.notes[o.notes[o.head++]].end = now_;
        if (o.head == o.notes.size()) o = Open{};
        return true;
    }

    // Must be asked before each push of a tempo or time signature, as the two share one limit.
    bool mark(size_t offset)
    {
        if (song_.tempos.size() + song_.meters.size() < kMaxMarks) return true;
        return fail(offset,
                    "expected at most " + count(kMaxMarks, "tempo changes and time signatures") + ", found more");
    }

    bool meta(size_t offset, unsigned type, std::string_view data, uint16_t t)
    {
        switch (type) {
        case 0x03:
            // The first name event wins even when its text is empty, and it replaces an instrument
            // name read earlier. After it, instrument names are ignored.
            if (!named_) song_.names[t] = printable(data);
            named_ = true;
            return true;
        case 0x04:  // an instrument's name, as LilyPond names its staves: a name for a track that has none
            if (!named_ && song_.names[t].empty()) song_.names[t] = printable(data);
            return true;
        case 0x51: {
            if (late(offset, "a tempo change")) return false;
            // Data shorter than three bytes gives 0 and fails like a tempo of 0. The bytes 07 A1
            // 20 are 500,000 microseconds, 120 quarter notes a minute.
            const uint32_t us = data.size() >= 3 ? be(data, 0, 3) : 0;
            if (!us)
                return fail(offset, "expected a tempo of three bytes, not 0 (" + count(data.size(), "bytes") + ")");
            if (!mark(offset)) return false;
            song_.tempos.push_back(Tempo{now_, us, uint32_t(offset)});
            return true;
        }
        case 0x58: {
            if (late(offset, "a time signature")) return false;
            const unsigned n = data.size() >= 2 ? static_cast<unsigned char>(data[0]) : 0;
            // 99 stands for missing data and fails the range test below, so a time signature that
            // is too short is counted as bad and left out.
            const unsigned d = data.size() >= 2 ? static_cast<unsigned char>(data[1]) : 99;
            if (n == 0 || d > 6) {
                ++song_.badMarks;
                return true;
            }
            if (!mark(offset)) return false;
            song_.meters.push_back(Meter{now_, uint8_t(n), uint8_t(d), uint32_t(offset)});
            return true;
        }
        case 0x59:
            if (!data.empty() && !keyed_) {
                // The byte is signed: 0xFD is -3, three flats. keyed_ is not reset between tracks,
                // so the first key signature in file order counts, whatever its tick.
                song_.keySignature = static_cast<signed char>(data[0]);
                song_.keyMinor = data.size() > 1 && data[1] == 1;
                song_.keyGiven = true;
            }
            keyed_ = keyed_ || !data.empty();
            return true;
        default: return true;
        }
    }
};

}  // namespace

bool read(std::string_view bytes, Song& song, ReadError& error)
{
    // Clears what the caller's song held, since the reader only appends and counts up.
    song = Song{};
    if (!Reader(bytes, song, error).file()) return false;
    // Tracks are read one after another, so their events must be merged by time. The sorts are
    // stable to keep file order at equal ticks. Moving notes is possible only now, when no index
    // in open_ is in use.
    std::stable_sort(song.notes.begin(), song.notes.end(), [](const Note& a, const Note& b) {
        return a.start != b.start ? a.start < b.start : a.track < b.track;
    });
    std::stable_sort(song.tempos.begin(), song.tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    std::stable_sort(song.meters.begin(), song.meters.end(),
                     [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
    return true;
}

}  // namespace zek::midi
