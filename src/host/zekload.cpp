// SPDX-License-Identifier: Zlib
// A game's audio assets: sound-effect files written by zekwav and score
// files, checked so that the engine can play them safely. The parsers take
// the bytes (from an APK's asset manager, or built into the game); the path
// loaders read a file and hand its bytes to them.
#include "zekhost.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void say(char* err, size_t errsize, const char* format, ...)
{
    if (err == nullptr || errsize == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(err, errsize, format, args);
    va_end(args);
}

// Adds ": path" behind the reason a parser put into err.
void sayWhere(char* err, size_t errsize, const char* path)
{
    const size_t used = err != nullptr && errsize > 0 ? std::strlen(err) : 0;
    if (used + 1 < errsize) say(err + used, errsize - used, ": %s", path);
}

// Reads the whole file into memory from malloc, or stops once it holds more
// than limit bytes, which tells that it is longer.
uint8_t* readFile(const char* path, size_t limit, size_t* size, char* err, size_t errsize)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        say(err, errsize, "Could not open: %s: %s", path, std::strerror(errno));
        return nullptr;
    }
    uint8_t* data = nullptr;
    size_t used = 0, room = 0;
    bool failed = false;
    while (used <= limit) {
        if (used == room) {
            room = room == 0 ? 65536 : 2 * room;
            auto* grown = static_cast<uint8_t*>(std::realloc(data, room));
            if (grown == nullptr) {
                say(err, errsize, "Out of memory: %s", path);
                failed = true;
                break;
            }
            data = grown;
        }
        const size_t n = std::fread(data + used, 1, room - used, f);
        used += n;
        if (n == 0) {
            if (std::ferror(f)) {
                say(err, errsize, "Could not read: %s: %s", path, std::strerror(errno));
                failed = true;
            }
            break;
        }
    }
    std::fclose(f);
    if (failed) {
        std::free(data);
        return nullptr;
    }
    *size = used;
    return data;  // not NULL for an empty file either: *size is then 0
}

bool isChannelEvent(uint8_t type)
{
    return type == NOTE_ENV1 || type == NOTE_ENV2 || type == NOTE_VOL || type == NOTE_KEYON || type == NOTE_KEYOFF ||
           type == NOTE_PDOWN;
}

// Where the walk goes on after record i, or kEnd where it parks. Once the
// records pass their checks, every index it gives lies inside the score.
constexpr size_t kEnd = SIZE_MAX;

size_t after(const _NOTE* notes, size_t i)
{
    const _NOTE& e = notes[i];
    if (e.type == NOTE_WAIT) return e.val == 0 ? kEnd : i + 1;
    if (e.type == 0 || e.type > NOTE_NOP) return kEnd;
    return e.type == NOTE_JUMP ? e.val + size_t(1) : i + 1;
}

}  // namespace

extern "C" const uint8_t* zek_parse_effect(const uint8_t* data, size_t size, uint32_t* samples, char* err,
                                           size_t errsize)
{
    if (size < 8 || std::memcmp(data, ZEK_EFF_TAG, 4) != 0) {
        say(err, errsize, "Not a sound-effect file (no EFF tag)");
        return nullptr;
    }
    // The length is big-endian, the samples behind it little-endian.
    const uint32_t length = uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 | uint32_t(data[6]) << 8 | data[7];
    if (length > ZEK_EFFECT_MAX || size - 8 > ZEK_EFFECT_MAX) {
        say(err, errsize, "Sound-effect data above the limit of %u bytes", ZEK_EFFECT_MAX);
        return nullptr;
    }
    if (length != size - 8) {
        say(err, errsize, "Sound-effect length %u does not match the %zu bytes that follow it", length, size - 8);
        return nullptr;
    }
    // The engine mixes whole 16-bit samples and relies on an even size.
    if (length % 2 != 0) {
        say(err, errsize, "Sound-effect length %u is odd, not whole 16-bit samples", length);
        return nullptr;
    }
    *samples = length;
    return data + 8;
}

extern "C" uint8_t* zek_load_effect(const char* path, uint32_t* size, char* err, size_t errsize)
{
    size_t bytes = 0;
    uint8_t* file = readFile(path, 8 + size_t(ZEK_EFFECT_MAX), &bytes, err, errsize);
    if (file == nullptr) return nullptr;
    const uint8_t* samples = zek_parse_effect(file, bytes, size, err, errsize);
    if (samples == nullptr) {
        sayWhere(err, errsize, path);
        std::free(file);
        return nullptr;
    }
    // The samples move to the front of the block, which then holds them alone.
    std::memmove(file, samples, *size);
    return file;
}

extern "C" bool zek_check_score(const _NOTE* notes, uint32_t count, char* err, size_t errsize)
{
    const size_t n = count;
    for (size_t i = 0; i < n; ++i) {
        const _NOTE& e = notes[i];
        if (isChannelEvent(e.type) && e.op1 > 5) {
            say(err, errsize, "Score record %zu names channel %u (channels are 0 to 5)", i, unsigned(e.op1));
            return false;
        }
        // A jump to val goes on at val + 1, which may be the closing wait.
        if (e.type == NOTE_JUMP && e.val + size_t(1) >= n) {
            say(err, errsize, "Score record %zu jumps to %u, outside the score", i, unsigned(e.val));
            return false;
        }
    }
    if (n == 0 || notes[n - 1].type != NOTE_WAIT || notes[n - 1].val != 0) {
        say(err, errsize, "Score does not end with a wait of 0");
        return false;
    }
    // The walk from record 0 has no branches: it parks, or it comes round to
    // a record it passed and repeats the same cycle forever (found with two
    // walkers, one twice as fast, in no memory). A cycle without a wait would
    // keep the audio thread inside zekbuf.
    size_t slow = 0, fast = 0;
    do {
        fast = after(notes, fast);
        if (fast != kEnd) fast = after(notes, fast);
        if (fast == kEnd) return true;
        slow = after(notes, slow);
    } while (slow != fast);
    for (slow = 0; slow != fast; fast = after(notes, fast)) slow = after(notes, slow);  // to the cycle's first record
    size_t i = slow;
    do {
        if (notes[i].type == NOTE_WAIT) return true;  // an endless score, but every round waits
        i = after(notes, i);
    } while (i != slow);
    say(err, errsize, "Score loops forever without a wait, through record %zu", slow);
    return false;
}

extern "C" void zek_score_records(const uint8_t* records, uint32_t count, _NOTE* notes)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 8 * size_t(i);
        const uint32_t val = uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16 | uint32_t(r[7]) << 24;
        notes[i] = _NOTE{r[0], r[1], r[2], r[3], val};
    }
    notes[count] = _NOTE{NOTE_WAIT, 0, 0, 0, 0};
}

extern "C" _NOTE* zek_parse_score(const uint8_t* data, size_t size, uint32_t* count, char* err, size_t errsize)
{
    if (size > 8 * size_t(ZEK_SCORE_MAX)) {
        say(err, errsize, "Score file has more than %u records", ZEK_SCORE_MAX);
        return nullptr;
    }
    if (size == 0 || size % 8 != 0) {
        say(err, errsize, "Score file is not a whole number of 8-byte records (%zu bytes)", size);
        return nullptr;
    }
    // A score that runs off its last record ends there instead of reading past it.
    const auto records = uint32_t(size / 8);
    auto* notes = static_cast<_NOTE*>(std::malloc((records + size_t(1)) * sizeof(_NOTE)));
    if (notes == nullptr) {
        say(err, errsize, "Out of memory");
        return nullptr;
    }
    zek_score_records(data, records, notes);
    if (!zek_check_score(notes, records + 1, err, errsize)) {
        std::free(notes);
        return nullptr;
    }
    *count = records + 1;
    return notes;
}

extern "C" _NOTE* zek_load_score(const char* path, uint32_t* count, char* err, size_t errsize)
{
    size_t bytes = 0;
    uint8_t* file = readFile(path, 8 * size_t(ZEK_SCORE_MAX), &bytes, err, errsize);
    if (file == nullptr) return nullptr;
    _NOTE* notes = zek_parse_score(file, bytes, count, err, errsize);
    std::free(file);
    if (notes == nullptr) sayWhere(err, errsize, path);
    return notes;
}
