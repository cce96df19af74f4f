// SPDX-License-Identifier: Zlib
// One playing of a score and effects through zek::host, split the way a game
// splits it: the game thread posts requests when their time comes near
// (postDue), the audio thread renders one buffer at a time (render).
// Offline, one thread takes both turns in a loop; live, the audio device's
// callback renders while the main thread posts.
#ifndef ZEKPLAY_SESSION_H
#define ZEKPLAY_SESSION_H

#include "zemint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace play {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;  // samples from zek_load_effect

struct Timed {
    uint64_t at;  // sample, at the start of a buffer
    int slot;     // the effect to start; -1: the fade
};

struct Session {
    // Fixed before the audio starts.
    std::vector<Timed> events;        // in time order, each at most once
    size_t startsEnd = 0;             // events past the last effect start
    uint32_t fadeLength = 0;          // samples
    int effects = 0;                  // slots in use, from 0
    size_t block = 2048;              // samples per render
    uint64_t limit = UINT64_MAX;      // samples to render at most
    bool runToEnd = false;            // end once the score and the effects are over
    uint64_t lookahead = UINT64_MAX;  // post events due this many samples ahead

    // The game thread's.
    size_t next = 0;  // first event not posted

    // From the game thread to the audio side: the number of the last start
    // request, valid once all starts are posted.
    std::atomic<uint32_t> lastStart{0};
    std::atomic<bool> startsPosted{false};

    // The audio side's; the game reads them once the audio has stopped.
    uint64_t rendered = 0;              // samples
    uint64_t clipped = 0;               // samples at 32767 or -32768
    int peak = 0;                       // largest magnitude
    bool ended = false;                 // stopped because everything was over, not at the limit
    std::atomic<bool> finished{false};  // nothing more to render
    std::atomic<int> meter{0};          // peak of the last buffer
};

// Plans the timed events: each effect start rounded up to the start of the
// buffer that takes it up (all starts in one buffer are one start), and the fade.
void plan(Session& s, const std::vector<std::vector<uint64_t>>& starts, uint64_t fadeAt);

// Game thread, before the audio starts: resets the host, hands it the slots'
// data and the score (null: none), and posts what is due.
void begin(Session& s, const std::vector<const uint8_t*>& data, const std::vector<uint32_t>& sizes, const _NOTE* score,
           uint16_t mvol);

// Game thread: posts the events due within the lookahead, each a timed
// request for its time; what the host refuses (queue or timed list full) goes
// next time.
void postDue(Session& s);

// Audio thread: renders the next buffer into buf (block samples); returns the
// samples rendered, 0 once finished.
size_t render(Session& s, int16_t* buf);

}  // namespace play

#endif
