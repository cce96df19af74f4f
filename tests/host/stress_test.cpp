// SPDX-License-Identifier: Zlib
// A game thread posting many thousands of random requests, reloading and
// freeing slot data and scores once the audio side has let go of them, while
// an audio thread renders buffers of random sizes. Afterwards every request
// must have been applied exactly once, and in every buffer the engine must
// have taken up exactly the starts that a model of the slots predicts. Freed
// memory is overwritten first, so a read of it shows in the output even
// without a sanitizer; under ThreadSanitizer any unordered access is a report.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 8;
constexpr uint32_t kRequests = 30000;
constexpr int16_t kSample = 1;     // every effect sample; a buffer sums at most kSlots of them
constexpr uint8_t kPoison = 0x55;  // freed memory, as samples far above kSlots

struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

enum Kind : uint8_t { Load, Start, Stop, Score, Mvol, Fade, Pause, Mute, At };

struct Posted {
    Kind kind;
    int slot;
    bool on;  // pause, mute
};

// Memory handed to the host, freed once the request that replaced it is applied.
struct Retired {
    void* p;
    size_t bytes;
    uint32_t until;  // number of the replacing request
};

void release(Retired r)
{
    std::memset(r.p, kPoison, r.bytes);
    std::free(r.p);
}

struct Batch {
    uint32_t applied;  // requests applied after this render
    uint32_t started;  // starts taken up after this render
};

// The audio side: renders until told to stop, records every render that
// applied requests. Only fixed-size memory taken before it starts.
struct Audio {
    std::vector<Batch> batches = std::vector<Batch>(kRequests + 2);
    size_t count = 0;
    uint64_t samples = 0;
    bool overflow = false;
    bool silentStart = true;  // no start taken up in a render that applied nothing
    int loudest = 0;
    std::atomic<bool> stop{false};

    void run()
    {
        Rng r{77};
        int16_t buf[300];
        uint32_t applied = 0, started = 0;
        while (!stop.load(std::memory_order_acquire)) {
            const size_t n = r.below(301);
            zek_host_render(reinterpret_cast<uint8_t*>(buf), 2 * n);
            samples += n;
            for (size_t i = 0; i < n; ++i) loudest = std::max(loudest, std::abs(int(buf[i])));
            const uint32_t nowApplied = zek_host_applied(), nowStarted = zek_host_started();
            if (nowApplied != applied) {
                if (count == batches.size())
                    overflow = true;
                else
                    batches[count++] = Batch{nowApplied, nowStarted};
            } else if (nowStarted != started) {
                silentStart = false;
            }
            applied = nowApplied;
            started = nowStarted;
        }
    }
};

// The game side: posts kRequests requests and logs each one under its number.
struct Game {
    Rng r{12345};
    std::vector<Posted> log = std::vector<Posted>(kRequests + 1);
    void* slotData[kSlots] = {};
    size_t slotBytes[kSlots] = {};
    _NOTE* score = nullptr;
    std::vector<Retired> retired;
    bool paused = false, muted = false;

    uint8_t* newEffect(size_t samples)
    {
        auto* d = static_cast<uint8_t*>(std::malloc(2 * samples + 1));
        for (size_t i = 0; i < samples; ++i) {
            d[2 * i] = uint8_t(kSample);
            d[2 * i + 1] = 0;
        }
        return d;
    }

    _NOTE* newScore()
    {
        auto* s = static_cast<_NOTE*>(std::malloc(6 * sizeof(_NOTE)));
        const uint8_t ch = uint8_t(r.below(ZEK_CHANNELS));
        s[0] = {NOTE_NOP, 0, 0, 0, 0};
        s[1] = {NOTE_KEYON, ch, uint8_t(r.below(4)), uint8_t(r.below(ZEK_KEYS)), 0};
        s[2] = {NOTE_WAIT, 0, 0, 0, 1 + r.below(400)};
        s[3] = {NOTE_KEYOFF, ch, 0, 0, 0};
        s[4] = {NOTE_WAIT, 0, 0, 0, r.below(3) == 0 ? 0u : 1 + r.below(400)};
        s[5] = {NOTE_JUMP, 0, 0, 0, 0};
        return s;
    }

    // One random request; false if the queue was full (nothing changes).
    bool postOne()
    {
        const uint32_t pick = r.below(100);
        const int slot = int(r.below(kSlots));
        Posted p{Start, slot, false};
        bool ok;
        if (pick < 35) {
            ok = zek_host_start(slot);
        } else if (pick < 50) {
            p.kind = Stop;
            ok = zek_host_stop(slot);
        } else if (pick < 62) {
            p.kind = Load;
            const size_t samples = r.below(8) == 0 ? 0 : r.below(2000);
            uint8_t* d = samples ? newEffect(samples) : nullptr;
            ok = zek_host_load(slot, d, uint32_t(2 * samples));
            if (!ok) {
                std::free(d);
                return false;
            }
            if (slotData[slot]) retired.push_back({slotData[slot], slotBytes[slot], zek_host_posted()});
            slotData[slot] = d;
            slotBytes[slot] = 2 * samples;
        } else if (pick < 68) {
            p.kind = Score;
            _NOTE* s = r.below(4) == 0 ? nullptr : newScore();
            ok = zek_host_score(s, uint16_t(r.below(20)));
            if (!ok) {
                std::free(s);
                return false;
            }
            if (score) retired.push_back({score, 6 * sizeof(_NOTE), zek_host_posted()});
            score = s;
        } else if (pick < 74) {
            p.kind = Mvol;
            ok = zek_host_mvol(uint16_t(r.below(20)));
        } else if (pick < 80) {
            p.kind = Fade;
            ok = zek_host_fade(r.below(3000));
        } else if (pick < 86) {
            p.kind = Pause;
            p.on = !paused;
            ok = zek_host_pause(p.on);
            if (ok) paused = p.on;
        } else if (pick < 92) {
            p.kind = Mute;
            p.on = !muted;
            ok = zek_host_mute(p.on);
            if (ok) muted = p.on;
        } else {
            p.kind = At;
            ok = zek_host_at(zek_host_samples() + r.below(600));
        }
        if (ok) log[zek_host_posted()] = p;
        return ok;
    }

    void freeReleased()
    {
        size_t kept = 0;
        for (const Retired& x : retired) {
            if (zek_host_done(x.until))
                release(x);
            else
                retired[kept++] = x;
        }
        retired.resize(kept);
    }

    void run(uint32_t total)
    {
        while (zek_host_posted() < total) {
            if (!postOne()) std::this_thread::yield();  // full: the audio side makes room
            if (r.below(16) == 0) freeReleased();
            if (r.below(64) == 0) std::this_thread::yield();  // bursts, then room for the audio side
        }
        while (!zek_host_done(total)) std::this_thread::yield();
        freeReleased();
    }

    void freeAll()
    {
        for (const Retired& x : retired) release(x);
        for (int i = 0; i < kSlots; ++i) std::free(slotData[i]);
        std::free(score);
    }
};

TEST(HostStress, GameAndAudioThreadsLoseNothingAndFreeSafely)
{
    zek_host_reset();
    // Scores walk and step their channels, silently: no waveforms.
    for (int16_t** t : {TONE1, TONE2, TONE3, TONE4}) std::memset(t, 0, ZEK_KEYS * sizeof(int16_t*));

    Game game;
    Audio audio;
    // With no audio running yet, the queue fills to its capacity and refuses the next post.
    while (game.postOne()) {
    }
    ASSERT_EQ(zek_host_posted(), uint32_t(ZEK_HOST_QUEUE));

    std::thread audioThread([&] { audio.run(); });
    game.run(kRequests);
    audio.stop.store(true, std::memory_order_release);
    audioThread.join();
    game.freeAll();

    ASSERT_FALSE(audio.overflow);
    EXPECT_TRUE(audio.silentStart);
    EXPECT_EQ(zek_host_applied(), kRequests);
    EXPECT_EQ(zek_host_samples(), audio.samples);
    EXPECT_LE(audio.loudest, kSlots * kSample);  // poison is far above

    // Replays the requests batch by batch on a model of the slots: a start
    // stays pending until a buffer passes both gates, a stop or a reload
    // drops it, and the engine takes up each pending slot once.
    bool pending[kSlots] = {};
    bool paused = false, muted = false;
    uint32_t next = 1, started = 0, lastApplied = 0;
    for (size_t b = 0; b < audio.count; ++b) {
        const Batch& batch = audio.batches[b];
        ASSERT_GT(batch.applied, lastApplied);
        lastApplied = batch.applied;
        for (; next <= batch.applied; ++next) {
            const Posted& p = game.log[next];
            if (p.kind == Start) pending[p.slot] = true;
            if (p.kind == Stop || p.kind == Load) pending[p.slot] = false;
            if (p.kind == Pause) paused = p.on;
            if (p.kind == Mute) muted = p.on;
        }
        uint32_t takenUp = 0;
        for (bool& p : pending) {
            if (paused || muted) break;
            takenUp += p;
            p = false;
        }
        ASSERT_EQ(batch.started - started, takenUp) << "buffer " << b << ", requests up to " << batch.applied;
        started = batch.started;
    }
    EXPECT_EQ(lastApplied, kRequests);
}

}  // namespace
