// SPDX-License-Identifier: Zlib
// Loading a game's audio assets: sound-effect files written by zekwav and
// score files, checked so that the engine can play them safely.
#include "zekhost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void say(char* err, size_t errsize, const char* format, ...)
{
    if (err == nullptr || errsize == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(err, errsize, format, args);
    va_end(args);
}

// Reads the whole file, or stops once it holds more than limit bytes, which
// tells that it is longer.
bool readFile(const char* path, size_t limit, std::vector<uint8_t>& out, char* err, size_t errsize)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        say(err, errsize, "Could not open: %s", path);
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while (out.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) say(err, errsize, "Could not read: %s", path);
    return !failed;
}

template <typename T> T* copyOut(const T* data, size_t count)
{
    // Never a zero-byte malloc, whose NULL would read as a failure.
    T* out = static_cast<T*>(std::malloc(count > 0 ? count * sizeof(T) : 1));
    if (out != nullptr && count > 0) std::memcpy(out, data, count * sizeof(T));
    return out;
}

bool isChannelEvent(uint8_t type)
{
    return type == NOTE_ENV1 || type == NOTE_ENV2 || type == NOTE_VOL || type == NOTE_KEYON || type == NOTE_KEYOFF ||
           type == NOTE_PDOWN;
}

}  // namespace

extern "C" uint8_t* zek_load_effect(const char* path, uint32_t* size, char* err, size_t errsize)
{
    std::vector<uint8_t> file;
    if (!readFile(path, 8 + size_t(ZEK_EFFECT_MAX), file, err, errsize)) return nullptr;
    if (file.size() < 8 || std::memcmp(file.data(), "EFF", 4) != 0) {
        say(err, errsize, "Not a sound-effect file (no EFF tag): %s", path);
        return nullptr;
    }
    // The length is big-endian, the samples behind it little-endian.
    const uint32_t length = uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
    if (length > ZEK_EFFECT_MAX || file.size() - 8 > ZEK_EFFECT_MAX) {
        say(err, errsize, "Sound-effect data above the limit of %u bytes: %s", ZEK_EFFECT_MAX, path);
        return nullptr;
    }
    if (length != file.size() - 8) {
        say(err, errsize, "Sound-effect length %u does not match the %zu bytes that follow it: %s", length,
            file.size() - 8, path);
        return nullptr;
    }
    // The engine mixes whole 16-bit samples and relies on an even size.
    if (length % 2 != 0) {
        say(err, errsize, "Sound-effect length %u is odd, not whole 16-bit samples: %s", length, path);
        return nullptr;
    }
    uint8_t* samples = copyOut(file.data() + 8, length);
    if (samples == nullptr) {
        say(err, errsize, "Out of memory for: %s", path);
        return nullptr;
    }
    *size = length;
    return samples;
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
    // The walk has no branches, so following it from record 0 finds every
    // step the engine will ever take. A step that comes back to one of its own
    // records without a wait would keep the audio thread inside zekbuf.
    std::vector<char> stepStart(n, 0);
    std::vector<size_t> seenInStep(n, SIZE_MAX);
    size_t i = 0;
    for (size_t step = 0; !stepStart[i]; ++step) {
        stepStart[i] = 1;
        for (;;) {
            if (seenInStep[i] == step) {
                say(err, errsize, "Score loops forever without a wait, through record %zu", i);
                return false;
            }
            seenInStep[i] = step;
            const _NOTE& e = notes[i];
            if (e.type == NOTE_WAIT) {
                if (e.val == 0) return true;  // parked: the walk ends here
                ++i;
                break;
            }
            if (e.type == 0 || e.type > NOTE_NOP) return true;  // parks as well
            i = e.type == NOTE_JUMP ? e.val + size_t(1) : i + 1;
        }
    }
    return true;  // an endless score, but every step waits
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

extern "C" _NOTE* zek_load_score(const char* path, uint32_t* count, char* err, size_t errsize)
{
    std::vector<uint8_t> file;
    if (!readFile(path, 8 * size_t(ZEK_SCORE_MAX), file, err, errsize)) return nullptr;
    if (file.size() > 8 * size_t(ZEK_SCORE_MAX)) {
        say(err, errsize, "Score file has more than %u records: %s", ZEK_SCORE_MAX, path);
        return nullptr;
    }
    if (file.empty() || file.size() % 8 != 0) {
        say(err, errsize, "Score file is not a whole number of 8-byte records (%zu bytes): %s", file.size(), path);
        return nullptr;
    }
    // A score that runs off its last record ends there instead of reading past it.
    std::vector<_NOTE> score(file.size() / 8 + 1);
    zek_score_records(file.data(), uint32_t(file.size() / 8), score.data());
    if (!zek_check_score(score.data(), uint32_t(score.size()), err, errsize)) {
        const size_t used = err != nullptr && errsize > 0 ? std::strlen(err) : 0;
        if (used + 1 < errsize) say(err + used, errsize - used, ": %s", path);
        return nullptr;
    }
    _NOTE* out = copyOut(score.data(), score.size());
    if (out == nullptr) {
        say(err, errsize, "Out of memory for: %s", path);
        return nullptr;
    }
    *count = uint32_t(score.size());
    return out;
}
