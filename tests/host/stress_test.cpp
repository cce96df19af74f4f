// SPDX-License-Identifier: Zlib
// A game thread posting many thousands of random requests, a third of them
// timed and some cancelled, reloading and freeing slot data and scores once
// the audio side has let go of them, while an audio thread renders buffers of
// random sizes. Afterwards every request must have been taken up exactly
// once, and in every buffer the engine must have taken up exactly the starts
// that a model of the slots and the timed list predicts, and each cancelled
// request must read as applied exactly when its cancel came too late. Freed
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

enum Kind : uint8_t { kLoad, kStart, kStop, kScore, kMvol, kFade, kPause, kMute, kCancel };

struct Posted {
    Kind kind;
    int slot;
    bool on;  // pause, mute
    bool timed;
    uint64_t at;     // timed: the sample
    uint32_t named;  // cancel: the request it names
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
    uint32_t samples;  // rendered by this render
    uint32_t taken;    // requests taken up after this render
    uint32_t started;  // starts taken up after this render
};

// The audio side: renders until told to stop and records every render. Only
// fixed-size memory taken before it starts; it lets the game run when the
// queue was empty, which keeps the record short.
struct Audio {
    std::vector<Batch> batches = std::vector<Batch>(1u << 21);
    size_t count = 0;
    uint64_t samples = 0;
    bool overflow = false;
    int loudest = 0;
    std::atomic<bool> stop{false};

    void run()
    {
        Rng r{77};
        int16_t buf[300];
        uint32_t taken = 0;
        while (!stop.load(std::memory_order_acquire)) {
            const size_t n = r.below(301);
            zek_host_render(reinterpret_cast<uint8_t*>(buf), 2 * n);
            for (size_t i = 0; i < n; ++i) loudest = std::max(loudest, std::abs(int(buf[i])));
            if (count == batches.size()) {
                overflow = true;
                return;
            }
            batches[count++] = Batch{uint32_t(n), zek_host_taken(), zek_host_started()};
            samples += n;
            if (batches[count - 1].taken == taken) std::this_thread::yield();
            taken = batches[count - 1].taken;
        }
    }
};

// The game side: posts kRequests requests and logs each one under its number.
struct Game {
    Rng r{12345};
    std::vector<Posted> log = std::vector<Posted>(2 * kRequests);
    void* slotData[kSlots] = {};
    size_t slotBytes[kSlots] = {};
    _NOTE* score = nullptr;
    std::vector<Retired> retired;
    uint32_t timedSoFar[16] = {};                                // numbers of recent timed requests, for cancels
    std::vector<std::pair<uint32_t, uint32_t>> cancelled;        // request, its first cancel; fate not yet read
    std::vector<bool> named = std::vector<bool>(2 * kRequests);  // named by a cancel already
    std::vector<std::pair<uint32_t, bool>> fates;                // request, applied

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
        const bool timed = r.below(3) == 0;
        const uint64_t at = zek_host_game_samples() + r.below(600);
        Posted p{kStart, slot, false, timed, at, 0};
        bool ok;
        if (pick < 35) {
            ok = timed ? zek_host_start_at(slot, at) : zek_host_start(slot);
        } else if (pick < 50) {
            p.kind = kStop;
            ok = timed ? zek_host_stop_at(slot, at) : zek_host_stop(slot);
        } else if (pick < 62) {
            p.timed = false;
            p.kind = kLoad;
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
            p.timed = false;
            p.kind = kScore;
            _NOTE* s = r.below(4) == 0 ? nullptr : newScore();
            ok = zek_host_score(s, uint16_t(r.below(20)));
            if (!ok) {
                std::free(s);
                return false;
            }
            if (score) retired.push_back({score, 6 * sizeof(_NOTE), zek_host_posted()});
            score = s;
        } else if (pick < 72) {
            p.kind = kMvol;
            const auto mvol = uint16_t(r.below(20));
            ok = timed ? zek_host_mvol_at(mvol, at) : zek_host_mvol(mvol);
        } else if (pick < 78) {
            p.kind = kFade;
            const uint32_t samples = r.below(3000);
            ok = timed ? zek_host_fade_at(samples, at) : zek_host_fade(samples);
        } else if (pick < 85) {
            p.kind = kPause;
            p.on = r.below(2) == 0;
            ok = timed ? zek_host_pause_at(p.on, at) : zek_host_pause(p.on);
        } else if (pick < 92) {
            p.kind = kMute;
            p.on = r.below(2) == 0;
            ok = timed ? zek_host_mute_at(p.on, at) : zek_host_mute(p.on);
        } else {
            p.kind = kCancel;
            p.timed = false;
            p.named = timedSoFar[r.below(16)];
            ok = zek_host_cancel(p.named);
        }
        if (ok) log[zek_host_posted()] = p;
        if (ok && p.kind == kCancel && p.named != 0 && !named[p.named]) {
            named[p.named] = true;
            cancelled.emplace_back(p.named, zek_host_posted());
        }
        if (ok && p.timed) timedSoFar[zek_host_posted() % 16] = zek_host_posted();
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

    // A cancelled request's fate, read once it is over, as the memory rule
    // asks: before many more requests are posted.
    void readFates()
    {
        size_t kept = 0;
        for (const auto& c : cancelled) {
            if (zek_host_done(c.first))
                fates.emplace_back(c.first, zek_host_applied(c.first));
            else
                cancelled[kept++] = c;
        }
        cancelled.resize(kept);
    }

    // The rule's limit: no post that would be the ZEK_HOST_QUEUE-th after a
    // cancel whose request's fate is still to be read.
    bool mayPost() const
    {
        for (const auto& c : cancelled)
            if (zek_host_posted() - c.second + 1 >= ZEK_HOST_QUEUE) return false;
        return true;
    }

    void run(uint32_t total)
    {
        while (zek_host_posted() < total) {
            if (!mayPost() || !postOne()) std::this_thread::yield();  // full: the audio side makes room
            readFates();
            if (r.below(16) == 0) freeReleased();
            if (r.below(64) == 0) std::this_thread::yield();  // bursts, then room for the audio side
        }
        // Every request, the timed ones too, is over in the end, once a pause
        // that holds the game clock ends.
        uint32_t resume = 0;
        for (uint32_t n = 1; n <= total; ++n) {
            while (!zek_host_done(n)) {
                if (zek_host_done(resume) && zek_host_pause(false)) {
                    resume = zek_host_posted();
                    log[resume] = Posted{kPause, 0, false, false, 0, 0};
                }
                std::this_thread::yield();
            }
        }
        // The last resume posted, too: the audio side stops only once all is taken up.
        while (!zek_host_done(zek_host_posted())) std::this_thread::yield();
        readFates();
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
    // Scores walk and step their channels, silently: waveforms of 0.
    int16_t silence[2] = {1, 0};
    int16_t* const wave = silence;
    for (int16_t** t : {TONE1, TONE2, TONE3, TONE4}) std::fill(t, t + ZEK_KEYS, wave);

    Game game;
    Audio audio;
    // With no audio running yet, the queue or the timed list fills and refuses the next post.
    while (game.postOne()) {
    }
    ASSERT_GE(zek_host_posted(), uint32_t(ZEK_HOST_TIMED));

    std::thread audioThread([&] { audio.run(); });
    game.run(kRequests);
    audio.stop.store(true, std::memory_order_release);
    audioThread.join();
    game.freeAll();

    ASSERT_FALSE(audio.overflow);
    const uint32_t posted = zek_host_posted();
    ASSERT_LT(posted, game.log.size());
    EXPECT_EQ(zek_host_taken(), posted);
    EXPECT_EQ(zek_host_samples(), audio.samples);
    EXPECT_LE(audio.loudest, kSlots * kSample);  // poison is far above

    // Replays the renders on a model of the slots and the timed list: each
    // render takes up the new requests (untimed ones applied, timed ones
    // filed, cancels dropping what they name), then renders a stretch at a
    // time, each beginning with the timed requests due at the game clock, in
    // order of time and number, and ending where the next is due. A start
    // stays pending until a stretch passes both gates, a stop or a reload
    // drops it, and the engine takes up each pending slot once.
    struct Filed {
        uint64_t at;
        uint32_t number;
    };
    std::vector<Filed> filed;
    std::vector<bool> dropped(game.log.size());
    bool pending[kSlots] = {};
    bool paused = false, muted = false;
    uint32_t next = 1, started = 0;
    uint64_t clock = 0;  // the game clock
    auto apply = [&](const Posted& p) {
        if (p.kind == kStart) pending[p.slot] = true;
        if (p.kind == kStop || p.kind == kLoad) pending[p.slot] = false;
        if (p.kind == kPause) paused = p.on;
        if (p.kind == kMute) muted = p.on;
    };
    for (size_t b = 0; b < audio.count; ++b) {
        const Batch& batch = audio.batches[b];
        for (; next <= batch.taken; ++next) {
            const Posted& p = game.log[next];
            if (p.kind == kCancel) {
                for (const Filed& f : filed) dropped[f.number] = dropped[f.number] || f.number == p.named;
                filed.erase(
                    std::remove_if(filed.begin(), filed.end(), [&](const Filed& f) { return f.number == p.named; }),
                    filed.end());
            } else if (p.timed) {
                filed.push_back(Filed{p.at, next});
            } else {
                apply(p);
            }
        }
        std::sort(filed.begin(), filed.end(),
                  [](const Filed& x, const Filed& y) { return x.at != y.at ? x.at < y.at : x.number < y.number; });
        uint32_t takenUp = 0;
        uint64_t left = batch.samples;
        do {
            size_t due = 0;
            for (; due < filed.size() && filed[due].at <= clock; ++due) apply(game.log[filed[due].number]);
            filed.erase(filed.begin(), filed.begin() + long(due));
            const uint64_t n = paused || filed.empty() ? left : std::min(left, filed[0].at - clock);
            for (bool& p : pending) {
                if (paused || muted) break;
                takenUp += p;
                p = false;
            }
            clock += paused ? 0 : n;
            left -= n;
        } while (left > 0);
        ASSERT_EQ(batch.started - started, takenUp) << "buffer " << b << ", requests up to " << batch.taken;
        started = batch.started;
    }
    EXPECT_EQ(next, posted + 1);
    // Each cancelled request was applied unless its cancel found it waiting.
    EXPECT_TRUE(game.cancelled.empty());
    EXPECT_GT(game.fates.size(), 1000u);
    for (const auto& [n, applied] : game.fates) EXPECT_EQ(applied, !dropped[n]) << "request " << n;
    EXPECT_TRUE(filed.empty());
}

}  // namespace
