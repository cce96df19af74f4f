// SPDX-License-Identifier: Zlib
// Standard MIDI Files, format 0 and 1, in and out: the bytes of a file and the
// notes, tempos, time signatures and programs they hold, with times in ticks.
//
// read() and write() do no I/O and keep nothing between calls: every function
// here is thread-safe. Every field read from a file has a limit below, so that
// no file can take more than a bounded amount of memory or time.
#ifndef ZEK_MIDI_SMF_H
#define ZEK_MIDI_SMF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek::midi {

constexpr size_t kMaxFile = size_t(4) << 20;    // bytes read() takes; a larger file is an error
constexpr size_t kMaxTracks = 256;              // track chunks
constexpr size_t kMaxNotes = 100000;            // notes in the whole file
constexpr size_t kMaxMarks = 10000;             // tempo changes and time signatures together
constexpr size_t kMaxPrograms = 10000;          // program changes
constexpr size_t kMaxControls = 100000;         // expression changes kept; the rest are read past
constexpr uint32_t kMaxDelta = (1u << 28) - 1;  // the largest delta time (four bytes of seven bits)
constexpr uint32_t kMaxQuarters = 40000;        // no note, tempo or time signature may come later

struct Note {
    uint64_t start, end;  // ticks; end >= start
    uint16_t track;       // from 0, in file order
    uint8_t channel;      // 0 to 15 (channel 10 is 9)
    uint8_t key;          // MIDI note number, 60 is middle C (C4)
    uint8_t velocity;     // 1 to 127
    uint32_t offset;      // byte of the file where the note-on stands (0 when written)
};

struct Program {
    uint64_t tick;
    uint16_t track;
    uint8_t channel;  // 0 to 15
    uint8_t program;  // 0 to 127 (General MIDI numbers less one)
};

// A controller change: read() keeps the expression (11), the first kMaxControls.
struct Control {
    uint64_t tick;
    uint16_t track;
    uint8_t channel;  // 0 to 15
    uint8_t number;   // 11: expression
    uint8_t value;    // 0 to 127
};

struct Tempo {
    uint64_t tick;
    uint32_t usPerQuarter;  // microseconds a quarter note, 1 to 2^24 - 1
    uint32_t offset;
};

struct Meter {
    uint64_t tick;
    uint8_t beats;     // numerator, 1 to 255
    uint8_t unitLog2;  // denominator as a power of two, 0 (whole) to 6 (1/64)
    uint32_t offset;
};

struct Song {
    int format = 1;      // 0 or 1
    uint32_t ppq = 96;   // ticks a quarter note, 1 to 32767; for SMPTE time ticks a second
    bool smpte = false;  // the file counts SMPTE frames: ppq ticks a second, tempos unused
    std::vector<std::string>
        names;  // each track's name (its first name event, else its first instrument name), printable ASCII
    std::vector<Note> notes;        // sorted by start, then track, then file order
    std::vector<Program> programs;  // in file order
    std::vector<Control> controls;  // in file order; read() keeps expression (controller 11) alone
    std::vector<Tempo> tempos;      // sorted by tick
    std::vector<Meter> meters;      // sorted by tick
    int keySignature = 0;           // of the first key signature: sharps (> 0) or flats (< 0)
    bool keyMinor = false;          // the first key signature is of a minor key
    bool keyGiven = false;          // the file has a key signature (write(): one is written, C major too)
    // Read past, counted so that the lossy ones can be told:
    uint32_t bends = 0;     // pitch bends that move the pitch
    uint32_t pedals = 0;    // sustain pedal presses (controller 64 at 64 or more)
    uint32_t unended = 0;   // notes without a note-off, ended at their track's end
    uint32_t badMarks = 0;  // time signatures out of range (left out)
};

struct ReadError {
    size_t offset = 0;  // the byte where reading stopped
    std::string what;   // what was expected there, one line
};

// Reads a whole file. Returns false and fills `error` when the bytes are not a
// format 0 or 1 file, are cut short, or pass a limit; `song` is then unusable.
bool read(std::string_view bytes, Song& song, ReadError& error);

// A format 1 file of `song.ppq` ticks a quarter note, one track chunk for each
// track number from 0 to the highest that names, notes or programs use; the
// tempos and time signatures go into chunk 0. At one tick of a track the
// note-offs come first, then the programs and controllers, then the note-ons, so that a reader
// ends each note before the next one of the same key begins.
std::string write(const Song& song);

}  // namespace zek::midi

#endif
