// SPDX-License-Identifier: Zlib
// The engine's globals and hooks, and the one road by which the game thread
// changes them while the audio thread renders: a single-producer,
// single-consumer ring of requests. Each side stores only its own index and
// loads the other's, so both are wait-free. The audio thread owns the
// engine's globals outright; requests reach them only between two zekbuf
// calls, so the hooks are plain stores and nothing can change a slot between
// the engine's read of its flag and its eff_flag call.
#include "zekhost.h"

#include <atomic>
#include <cstring>

// ---- The engine's globals; all zero is a valid idle state.
_EFF _eff[ZEK_SLOTS];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[ZEK_KEYS];
int16_t* TONE2[ZEK_KEYS];
int16_t* TONE3[ZEK_KEYS];
int16_t* TONE4[ZEK_KEYS];

namespace {

enum Kind : uint8_t { kLoad, kStart, kStop, kScore, kMvol, kFade, kPause, kMute, kAt };

struct Request {
    Kind kind;
    uint8_t slot;
    uint64_t value;    // load: size; score, mvol: volume; fade: samples; pause, mute: on; at: sample
    const void* data;  // load: samples; score: records
};

constexpr uint32_t kCapacity = ZEK_HOST_QUEUE;
static_assert((kCapacity & (kCapacity - 1)) == 0, "indices wrap by masking");

struct Queue {
    Request ring[kCapacity];
    alignas(64) std::atomic<uint32_t> head{0};  // requests posted: stored by the game
    alignas(64) std::atomic<uint32_t> tail{0};  // requests applied: stored by the audio side
} queue;

// The audio side's own state beside the engine's globals.
struct Audio {
    uint64_t now;      // samples rendered
    uint32_t started;  // start requests the engine took up
    uint32_t busy[8];  // bit i of word w: slot 32w + i is not idle; kept with every flag change
    bool muted;        // what zem_getmute answers
} audio;

void setBusy(size_t slot, bool on)
{
    const uint32_t bit = uint32_t(1) << (slot % 32);
    audio.busy[slot / 32] = on ? audio.busy[slot / 32] | bit : audio.busy[slot / 32] & ~bit;
}

// What the last render published for the game; tail is stored last.
struct Shown {
    std::atomic<uint32_t> playing[8];  // bit i of word w: slot 32w + i is not idle
    std::atomic<bool> score;
    std::atomic<uint64_t> samples;
    std::atomic<uint32_t> started;
} shown;

bool post(Kind kind, int slot, uint64_t value, const void* data)
{
    if (slot < 0 || slot >= ZEK_SLOTS) return false;
    const uint32_t head = queue.head.load(std::memory_order_relaxed);
    // Acquire: the audio side is done reading the entry about to be reused.
    if (head - queue.tail.load(std::memory_order_acquire) == kCapacity) return false;
    queue.ring[head & (kCapacity - 1)] = Request{kind, uint8_t(slot), value, data};
    queue.head.store(head + 1, std::memory_order_release);
    return true;
}

// Every score, and the silence after one, begins from the channels of a
// fresh engine: nothing the old score left sounding carries over.
void silenceChannels()
{
    std::memset(_psg.ch, 0, sizeof _psg.ch);
    std::memset(_psg.wav, 0, sizeof _psg.wav);
}

void startScore(const _NOTE* notes, uint16_t mvol)
{
    silenceChannels();
    if (notes == nullptr) {
        _psg.play = 0;
        _psg.notes = nullptr;  // the old score is not read again
        return;
    }
    // The engine never writes into a score; its record just has no const.
    _psg.notes = const_cast<_NOTE*>(notes);
    _psg.nidx = 0;
    _psg.waitTime = 0;  // the next zekbuf asks the score for its first events
    _psg.mvol = mvol;
    _psg.fade = 0;
    _psg.fcnt = 0;
    _psg.play = 1;
}

// The master volume steps down by one every fade + 1 samples, so the period
// follows from the volume the score has now.
void fadeOut(uint32_t samples)
{
    if (_psg.mvol == 0) return;
    const uint32_t period = samples / _psg.mvol;
    _psg.fcnt = 0;
    _psg.fade = period > 1 ? period - 1 : 1;
}

void apply(const Request& r)
{
    switch (r.kind) {
    case kLoad: {
        _EFF& e = _eff[r.slot];
        e.dat = static_cast<uint8_t*>(const_cast<void*>(r.data));  // the engine only reads it
        e.size = uint32_t(r.value);
        e.pos = 0;
        e.flag = 0;
        setBusy(r.slot, false);
        break;
    }
    case kStart:
        _eff[r.slot].flag = 2;
        setBusy(r.slot, true);
        break;
    case kStop:
        _eff[r.slot].flag = 0;
        setBusy(r.slot, false);
        break;
    case kScore: startScore(static_cast<const _NOTE*>(r.data), uint16_t(r.value)); break;
    case kMvol: _psg.mvol = uint16_t(r.value); break;
    case kFade: fadeOut(uint32_t(r.value)); break;
    case kPause: _pause = r.value != 0; break;
    case kMute: audio.muted = r.value != 0; break;
    case kAt: break;
    }
}

// Applies what was posted before this render began, up to a request that
// waits for a later sample. Returns the new count of applied requests.
uint32_t applyPending()
{
    uint32_t tail = queue.tail.load(std::memory_order_relaxed);
    const uint32_t head = queue.head.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Request& r = queue.ring[tail & (kCapacity - 1)];
        if (r.kind == kAt && audio.now < r.value) break;
        apply(r);
    }
    return tail;
}

bool scorePlays()
{
    // Parked (no wait left), stopped, or at volume 0, where it stands still.
    return _psg.play != 0 && _psg.notes != nullptr && _psg.waitTime != 0 && _psg.mvol != 0;
}

void publish(uint32_t applied)
{
    for (int w = 0; w < 8; ++w) shown.playing[w].store(audio.busy[w], std::memory_order_relaxed);
    shown.score.store(scorePlays(), std::memory_order_relaxed);
    shown.samples.store(audio.now, std::memory_order_relaxed);
    shown.started.store(audio.started, std::memory_order_relaxed);
    // Release: whoever sees request n applied also sees the state after it,
    // and the engine's reads of the data it replaced are over.
    queue.tail.store(applied, std::memory_order_release);
}

}  // namespace

// ---- The engine's hooks: called inside zekbuf, on the audio thread, which
// alone writes the slots. The engine reads pos back at once after eff_pos.
extern "C" void eff_pos(_EFF* e, uint32_t pos) { e->pos = pos; }

extern "C" void eff_flag(_EFF* e, uint16_t flag)
{
    e->flag = flag;
    setBusy(size_t(e - _eff), flag != 0);
    if (flag == 1) ++audio.started;
}

extern "C" int zem_getmute(void) { return audio.muted; }

// ---- The library.
extern "C" {

void zek_host_reset(void)
{
    std::memset(_eff, 0, sizeof _eff);
    std::memset(&_psg, 0, sizeof _psg);
    _pause = 0;
    audio = Audio{};
    queue.head.store(0, std::memory_order_relaxed);
    queue.tail.store(0, std::memory_order_relaxed);
    for (auto& w : shown.playing) w.store(0, std::memory_order_relaxed);
    shown.score.store(false, std::memory_order_relaxed);
    shown.samples.store(0, std::memory_order_relaxed);
    shown.started.store(0, std::memory_order_relaxed);
}

bool zek_host_load(int slot, const uint8_t* dat, uint32_t size) { return post(kLoad, slot, size, dat); }
bool zek_host_start(int slot) { return post(kStart, slot, 0, nullptr); }
bool zek_host_stop(int slot) { return post(kStop, slot, 0, nullptr); }
bool zek_host_score(const _NOTE* notes, uint16_t mvol) { return post(kScore, 0, mvol, notes); }
bool zek_host_mvol(uint16_t mvol) { return post(kMvol, 0, mvol, nullptr); }
bool zek_host_fade(uint32_t samples) { return post(kFade, 0, samples, nullptr); }
bool zek_host_pause(bool on) { return post(kPause, 0, on, nullptr); }
bool zek_host_mute(bool on) { return post(kMute, 0, on, nullptr); }
bool zek_host_at(uint64_t sample) { return post(kAt, 0, sample, nullptr); }

uint32_t zek_host_posted(void) { return queue.head.load(std::memory_order_relaxed); }

uint32_t zek_host_applied(void) { return queue.tail.load(std::memory_order_acquire); }

bool zek_host_done(uint32_t n) { return int32_t(zek_host_applied() - n) >= 0; }

void zek_host_render(uint8_t* buf, size_t size)
{
    const uint32_t applied = applyPending();
    zekbuf(buf, size);
    audio.now += size / 2;
    publish(applied);
}

bool zek_host_playing(int slot)
{
    if (slot < 0 || slot >= ZEK_SLOTS) return false;
    return (shown.playing[slot / 32].load(std::memory_order_relaxed) >> (slot % 32)) & 1;
}

bool zek_host_score_playing(void) { return shown.score.load(std::memory_order_relaxed); }
uint64_t zek_host_samples(void) { return shown.samples.load(std::memory_order_relaxed); }
uint32_t zek_host_started(void) { return shown.started.load(std::memory_order_relaxed); }

}  // extern "C"
