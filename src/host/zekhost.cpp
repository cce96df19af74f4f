// SPDX-License-Identifier: Zlib
// The engine's globals and hooks, and the one road by which the game thread
// changes them while the audio thread renders: a single-producer,
// single-consumer ring of requests. Each side stores only its own index and
// loads the other's, so both are wait-free. The audio thread owns the
// engine's globals outright; requests reach them only between two zekbuf
// calls, so the hooks are plain stores and nothing can change a slot between
// the engine's read of its flag and its eff_flag call.
//
// Timed requests wait on the audio side in a fixed list: a heap on (time,
// number) over places that an entry keeps until it is applied or dropped.
// Each place publishes the number of the request it holds, which is how
// zek_host_done tells a waiting request from one that is over. The game
// counts the timed requests it posted against those the audio side retired,
// so the list never overflows, and a render's work stays bounded: each new
// request a constant step or a heap step (a cancel a scan of the list), then
// the due entries.
//
// A render applies each timed request at its own sample: it renders the
// stretch before it with zekbuf first, and cuts the buffer the same way where
// a fade takes the master volume to 0 and where a looping effect ends, so
// that the output is the same whatever the buffer sizes.
#include "zekhost.h"
#include "zekhost_internal.h"
#include "zekhost_testing.h"

#include <algorithm>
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

enum Kind : uint8_t { kLoad, kStart, kStop, kScore, kMvol, kFade, kPause, kMute, kLoop, kCancel };

struct Request {
    Kind kind;
    uint8_t slot;
    bool timed;        // waits for the game clock to reach at
    uint64_t value;    // load: size; score, mvol: volume; fade: samples; pause, mute, loop: on; cancel: number
    const void* data;  // load: samples; score: records
    uint64_t at;       // sample
};

constexpr uint32_t kCapacity = ZEK_HOST_QUEUE;
static_assert((kCapacity & (kCapacity - 1)) == 0, "indices wrap by masking");
constexpr uint32_t kTimed = ZEK_HOST_TIMED;
static_assert(kTimed <= 256, "places fit a byte");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the audio side never waits");

struct Queue {
    Request ring[kCapacity];
    alignas(64) std::atomic<uint32_t> head{0};  // requests posted: stored by the game
    uint32_t timedPosted = 0;                   // timed requests posted: the game's
    alignas(64) std::atomic<uint32_t> tail{0};  // requests taken up: stored by the audio side
    std::atomic<uint32_t> timedRetired{0};      // timed requests applied or dropped: the audio side's
    int refusal = 0;                            // why the last post was refused: the game's
} queue;

// The timed requests that wait: the audio side's. A place holds its entry
// from the render that takes it up to the one that applies or drops it.
struct Waiting {
    Request entry[kTimed];    // by place
    uint32_t number[kTimed];  // by place: the request's number
    uint8_t heap[kTimed];     // the places in use, the earliest (time, number) first
    uint8_t spare[kTimed];    // places used before and free again, a stack
    uint32_t spares;          // of that many
    uint32_t fresh;           // places used so far: 0 .. fresh - 1
    uint32_t count;           // places in use
    uint32_t retired;         // timed requests applied or dropped
} waiting;

// Per place, for zek_host_done: kHeld | the number of the request that waits
// there, or 0.
constexpr uint64_t kHeld = uint64_t(1) << 32;
std::atomic<uint64_t> held[kTimed];

// The requests that cancels dropped, kHeld | number, each stored under the
// number of the cancel that dropped it: the entry lasts until kCapacity
// more requests have been posted, and never names a request wrongly.
std::atomic<uint64_t> dropped[kCapacity];

// The audio side's own state beside the engine's globals.
struct Audio {
    uint64_t now;      // samples rendered
    uint64_t game;     // samples rendered while not paused: the clock of timed requests
    uint64_t score;    // samples the score has played since its request
    bool fresh;        // the score has not taken its first step yet
    uint32_t started;  // start requests the engine took up
    uint32_t busy[8];  // bit i of word w: slot 32w + i is not idle; kept with every flag change
    uint32_t loop[8];  // bit i of word w: slot 32w + i restarts when it ends
    bool looping;      // a bit of loop is set
    bool muted;        // what zem_getmute answers
} audio;

bool bit(const uint32_t* words, size_t slot) { return (words[slot / 32] >> (slot % 32)) & 1; }

void setBit(uint32_t* words, size_t slot, bool on)
{
    const uint32_t b = uint32_t(1) << (slot % 32);
    words[slot / 32] = on ? words[slot / 32] | b : words[slot / 32] & ~b;
}

void setBusy(size_t slot, bool on) { setBit(audio.busy, slot, on); }

// What the last render published for the game; tail is stored last. seq is
// odd while a render publishes, so the game reads the score's counts of one.
struct Shown {
    std::atomic<uint32_t> seq;
    std::atomic<const _NOTE*> notes;
    std::atomic<uint32_t> playing[8];  // bit i of word w: slot 32w + i is not idle
    std::atomic<bool> scorePlays;
    std::atomic<uint64_t> samples;
    std::atomic<uint64_t> game;
    std::atomic<uint64_t> score;
    std::atomic<uint32_t> started;
} shown;

bool refuse(int why)
{
    queue.refusal = why;
    return false;
}

bool post(Kind kind, int slot, uint64_t value, const void* data, bool timed, uint64_t at)
{
    if (slot < 0 || slot >= ZEK_SLOTS) return refuse(ZEK_HOST_BAD_ARGUMENT);
    const uint32_t head = queue.head.load(std::memory_order_relaxed);
    // Acquire: the audio side is done reading the entry about to be reused.
    if (head - queue.tail.load(std::memory_order_acquire) == kCapacity) return refuse(ZEK_HOST_FULL);
    if (timed && queue.timedPosted - queue.timedRetired.load(std::memory_order_acquire) == kTimed)
        return refuse(ZEK_HOST_FULL);
    queue.ring[head & (kCapacity - 1)] = Request{kind, uint8_t(slot), timed, value, data, at};
    queue.head.store(head + 1, std::memory_order_release);
    queue.timedPosted += timed;
    queue.refusal = 0;
    return true;
}

bool postLoad(int slot, const uint8_t* dat, uint32_t size, bool timed, uint64_t at)
{
    // The engine mixes whole samples, from what dat points at.
    if (size % 2 != 0 || (dat == nullptr && size != 0)) return refuse(ZEK_HOST_BAD_ARGUMENT);
    return post(kLoad, slot, size, dat, timed, at);
}

// A score without tone tables would play silence while it says it plays.
bool postScore(const _NOTE* notes, uint16_t mvol, bool timed, uint64_t at)
{
    if (notes != nullptr && !zek_tones_ready(notes)) return refuse(ZEK_HOST_NO_TONES);
    if (!post(kScore, 0, mvol, notes, timed, at)) return false;
    zek_beats_posted(notes);
    return true;
}

// Every score, and the silence after one, begins from the channels of a
// fresh engine: nothing the old score left sounding carries over.
void silenceChannels()
{
    std::memset(_psg.ch, 0, sizeof _psg.ch);
    std::memset(_psg.wav, 0, sizeof _psg.wav);
}

// Whether the last score that named its tone sets changed TONE1 to TONE4;
// the audio side's, and kept by a reset as the tables themselves are.
bool tonesNamed = false;

// A score plays on the tone sets it names, and one that names none on the
// first four, if one before it named others.
void useTones(const _NOTE* notes)
{
    uint8_t sets[4] = {1, 2, 3, 4};
    const bool named = zek_tones_named(notes, sets);
    if ((named || tonesNamed) && zek_tones_use(sets)) tonesNamed = named;
}

void startScore(const _NOTE* notes, uint16_t mvol)
{
    silenceChannels();
    if (notes == nullptr) {
        _psg.play = 0;
        _psg.notes = nullptr;  // the old score is not read again
        return;
    }
    useTones(notes);
    // The engine never writes into a score; its record just has no const.
    _psg.notes = const_cast<_NOTE*>(notes);
    _psg.nidx = 0;
    _psg.waitTime = 0;  // the next zekbuf asks the score for its first events
    _psg.mvol = mvol;
    _psg.fade = 0;
    _psg.fcnt = 0;
    _psg.play = 1;
    audio.score = 0;
    audio.fresh = true;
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
    case kLoop:
        setBit(audio.loop, r.slot, r.value != 0);
        audio.looping = false;
        for (uint32_t w : audio.loop) audio.looping = audio.looping || w != 0;
        break;
    case kCancel: break;  // taken up on its own, never applied
    }
}

// ---- The timed list.

// The earlier time first, then the earlier request (numbers compared across
// their wrap).
bool before(uint8_t a, uint8_t b)
{
    const uint64_t x = waiting.entry[a].at, y = waiting.entry[b].at;
    return x != y ? x < y : int32_t(waiting.number[a] - waiting.number[b]) < 0;
}

void swapHeap(uint32_t i, uint32_t j)
{
    const uint8_t p = waiting.heap[i];
    waiting.heap[i] = waiting.heap[j];
    waiting.heap[j] = p;
}

void siftUp(uint32_t i)
{
    for (; i > 0 && before(waiting.heap[i], waiting.heap[(i - 1) / 2]); i = (i - 1) / 2) swapHeap(i, (i - 1) / 2);
}

void siftDown(uint32_t i)
{
    for (;;) {
        uint32_t least = i;
        for (uint32_t child = 2 * i + 1; child <= 2 * i + 2 && child < waiting.count; ++child)
            if (before(waiting.heap[child], waiting.heap[least])) least = child;
        if (least == i) return;
        swapHeap(i, least);
        i = least;
    }
}

// A timed request joins the list, which the game's count keeps from overflowing.
void hold(const Request& r, uint32_t number)
{
    const auto place = uint8_t(waiting.spares > 0 ? waiting.spare[--waiting.spares] : waiting.fresh++);
    waiting.entry[place] = r;
    waiting.number[place] = number;
    held[place].store(kHeld | number, std::memory_order_relaxed);  // published by the tail's release
    waiting.heap[waiting.count] = place;
    siftUp(waiting.count++);
}

// Takes heap entry i out of the list, applied or dropped. Release: whoever
// sees its place empty sees the request over and the engine's reads of the
// data it replaced done.
void retire(uint32_t i)
{
    const uint8_t place = waiting.heap[i];
    held[place].store(0, std::memory_order_release);
    waiting.heap[i] = waiting.heap[--waiting.count];
    waiting.spare[waiting.spares++] = place;
    if (i < waiting.count) {
        siftDown(i);
        siftUp(i);
    }
    ++waiting.retired;
}

// Cancel number cancel drops request number if it waits.
void drop(uint32_t number, uint32_t cancel)
{
    for (uint32_t i = 0; i < waiting.count; ++i) {
        if (waiting.number[waiting.heap[i]] == number) {
            dropped[cancel & (kCapacity - 1)].store(kHeld | number, std::memory_order_relaxed);  // before retire's
            retire(i);
            return;
        }
    }
}

// ---- One render's requests.

// Takes up what was posted before this render began: applies the untimed
// requests, files the timed ones, drops what a cancel names. Returns the new
// count of requests taken up.
uint32_t takeUp()
{
    uint32_t tail = queue.tail.load(std::memory_order_relaxed);
    const uint32_t head = queue.head.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Request& r = queue.ring[tail & (kCapacity - 1)];
        if (r.kind == kCancel)
            drop(uint32_t(r.value), tail + 1);
        else if (r.timed)
            hold(r, tail + 1);
        else
            apply(r);
    }
    return tail;
}

// Applies the timed requests due at the game clock, in order.
void applyDue()
{
    while (waiting.count > 0 && waiting.entry[waiting.heap[0]].at <= audio.game) {
        apply(waiting.entry[waiting.heap[0]]);
        retire(0);
    }
}

bool scorePlays()
{
    // Parked (no wait left), stopped, or at volume 0, where it stands still.
    return _psg.play != 0 && _psg.notes != nullptr && _psg.waitTime != 0 && _psg.mvol != 0;
}

// ---- Where a render cuts its buffer.

constexpr uint64_t kNever = ~uint64_t(0);

// Samples until the fade's step after sample count takes it on, as the engine counts.
uint64_t untilStep(uint32_t count, uint32_t period)
{
    if (period == UINT32_MAX) return kNever;
    if (count <= period) return uint64_t{period} - count + 1;
    if (count != UINT32_MAX) return 1;
    return uint64_t{period} + 2;
}

// Samples until the first score step within limit that sets the master
// volume, read ahead on the walk the engine takes; kNever if none (or the
// score parks first). A step due at once is taken at the stretch's start, so
// it ends the stretch after its first sample.
uint64_t untilVolumeStep(uint64_t limit)
{
    constexpr uint32_t kAhead = 256;  // records read at most; then the stretch ends there
    const _PSG& p = _psg;
    uint64_t at = p.waitTime;
    uint32_t i = uint32_t(p.nidx);
    for (uint32_t read = 0; at < limit; ++read, ++i) {
        if (read == kAhead) return at == 0 ? 1 : at;
        const _NOTE& n = p.notes[i];
        if (n.type == NOTE_WAIT) {
            if (n.val == 0) return kNever;
            at += n.val;
        } else if (n.type == NOTE_MVOL) {
            return at == 0 ? 1 : at;
        } else if (n.type == 0 || n.type > NOTE_NOP || (n.type != NOTE_JUMP && n.type != NOTE_NOP && n.op1 >= 6)) {
            return kNever;  // the engine parks the score here
        } else if (n.type == NOTE_JUMP) {
            i = n.val;
        }
    }
    return kNever;
}

// A buffer that begins at master volume 0 holds the score, one that reaches 0
// inside plays it on to its end; the render ends a stretch with the sample
// whose fade step reaches 0, or sooner with a score step that sets the volume
// before that.
uint64_t fadeCut(uint64_t left)
{
    const _PSG& p = _psg;
    if (p.fade == 0 || p.mvol == 0 || p.play == 0 || p.notes == nullptr) return kNever;
    if (p.waitTime == 0 && !audio.fresh) return kNever;  // parked: the fade stands too
    const uint64_t step = untilStep(p.fcnt, p.fade);
    if (step == kNever) return kNever;
    const uint64_t zero = step + uint64_t{p.mvol - 1u} * (uint64_t{p.fade} + 1);
    return std::min(zero, untilVolumeStep(std::min(zero, left)));
}

// A looping effect restarts on the sample after its last: the stretch ends with it.
uint64_t loopCut()
{
    uint64_t cut = kNever;
    for (size_t w = 0; w < 8; ++w) {
        for (uint32_t bits = audio.loop[w]; bits != 0; bits &= bits - 1) {
            const _EFF& e = _eff[32 * w + size_t(__builtin_ctz(bits))];
            if (e.flag == 0 || e.dat == nullptr || e.size < 2) continue;
            const uint32_t from = e.flag > 1 ? 0 : e.pos;
            if (from < e.size && (e.size - from) / 2 < cut) cut = (e.size - from) / 2;
        }
    }
    return cut == 0 ? 1 : cut;
}

// Samples from here the next stretch may run at most.
uint64_t stretch(uint64_t left)
{
    if (_pause != 0) return left;  // nothing moves, and the game clock stands
    uint64_t n = left;
    if (waiting.count > 0) n = std::min(n, waiting.entry[waiting.heap[0]].at - audio.game);
    if (audio.muted) return n;
    n = std::min(n, fadeCut(n));
    return audio.looping ? std::min(n, loopCut()) : n;
}

// Renders n samples into out (bytes, the odd one of a buffer included) at a time.
void renderStretch(uint8_t* out, size_t bytes, uint64_t n)
{
    const bool scoreMoves = _pause == 0 && !audio.muted && _psg.play != 0 && _psg.notes != nullptr && _psg.mvol != 0 &&
                            (_psg.waitTime != 0 || audio.fresh);
    zekbuf(out, bytes);
    audio.now += n;
    if (_pause == 0) audio.game += n;
    if (scoreMoves) {
        audio.score += n;
        audio.fresh = false;
    }
}

void publish(uint32_t taken)
{
    const uint32_t seq = shown.seq.load(std::memory_order_relaxed);
    shown.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    shown.notes.store(_psg.notes, std::memory_order_relaxed);
    for (int w = 0; w < 8; ++w) shown.playing[w].store(audio.busy[w], std::memory_order_relaxed);
    shown.scorePlays.store(scorePlays(), std::memory_order_relaxed);
    shown.samples.store(audio.now, std::memory_order_relaxed);
    shown.game.store(audio.game, std::memory_order_relaxed);
    shown.score.store(audio.score, std::memory_order_relaxed);
    shown.started.store(audio.started, std::memory_order_relaxed);
    shown.seq.store(seq + 2, std::memory_order_release);
    queue.timedRetired.store(waiting.retired, std::memory_order_release);
    // Release: whoever sees request n taken up also sees the state after it:
    // its place if it waits, the engine's reads of the data it replaced over
    // if it was applied.
    queue.tail.store(taken, std::memory_order_release);
}

}  // namespace

// ---- The engine's hooks: called inside zekbuf, on the audio thread, which
// alone writes the slots. The engine reads pos back at once after eff_pos.
extern "C" void eff_pos(_EFF* e, uint32_t pos) { e->pos = pos; }

extern "C" void eff_flag(_EFF* e, uint16_t flag)
{
    const auto slot = size_t(e - _eff);
    // A looping effect ends with its stretch, so its restart comes next.
    if (flag == 0 && bit(audio.loop, slot) && e->dat != nullptr && e->size >= 2) flag = 2;
    e->flag = flag;
    setBusy(slot, flag != 0);
    if (flag == 1) ++audio.started;
}

extern "C" int zem_getmute(void) { return audio.muted; }

// ---- The library.
extern "C" {

void zek_host_reset(void) { zek_host_reset_numbered(0); }

void zek_host_reset_numbered(uint32_t last)
{
    std::memset(_eff, 0, sizeof _eff);
    std::memset(&_psg, 0, sizeof _psg);
    _pause = 0;
    audio = Audio{};
    queue.head.store(last, std::memory_order_relaxed);
    queue.tail.store(last, std::memory_order_relaxed);
    queue.timedPosted = last;
    queue.timedRetired.store(last, std::memory_order_relaxed);
    queue.refusal = 0;
    waiting = Waiting{};
    waiting.retired = last;
    for (auto& h : held) h.store(0, std::memory_order_relaxed);
    for (auto& d : dropped) d.store(0, std::memory_order_relaxed);
    for (auto& w : shown.playing) w.store(0, std::memory_order_relaxed);
    shown.scorePlays.store(false, std::memory_order_relaxed);
    shown.samples.store(0, std::memory_order_relaxed);
    shown.game.store(0, std::memory_order_relaxed);
    shown.score.store(0, std::memory_order_relaxed);
    shown.started.store(0, std::memory_order_relaxed);
    shown.notes.store(nullptr, std::memory_order_relaxed);
    zek_beats_reset();
}

bool zek_host_load(int slot, const uint8_t* dat, uint32_t size) { return postLoad(slot, dat, size, false, 0); }
bool zek_host_start(int slot) { return post(kStart, slot, 0, nullptr, false, 0); }
bool zek_host_stop(int slot) { return post(kStop, slot, 0, nullptr, false, 0); }
bool zek_host_score(const _NOTE* notes, uint16_t mvol) { return postScore(notes, mvol, false, 0); }
bool zek_host_mvol(uint16_t mvol) { return post(kMvol, 0, mvol, nullptr, false, 0); }
bool zek_host_fade(uint32_t samples) { return post(kFade, 0, samples, nullptr, false, 0); }
bool zek_host_pause(bool on) { return post(kPause, 0, on, nullptr, false, 0); }
bool zek_host_mute(bool on) { return post(kMute, 0, on, nullptr, false, 0); }
bool zek_host_loop(int slot, bool on) { return post(kLoop, slot, on, nullptr, false, 0); }

bool zek_host_load_at(int slot, const uint8_t* dat, uint32_t size, uint64_t sample)
{
    return postLoad(slot, dat, size, true, sample);
}
bool zek_host_start_at(int slot, uint64_t sample) { return post(kStart, slot, 0, nullptr, true, sample); }
bool zek_host_stop_at(int slot, uint64_t sample) { return post(kStop, slot, 0, nullptr, true, sample); }
bool zek_host_score_at(const _NOTE* notes, uint16_t mvol, uint64_t sample)
{
    return postScore(notes, mvol, true, sample);
}
bool zek_host_mvol_at(uint16_t mvol, uint64_t sample) { return post(kMvol, 0, mvol, nullptr, true, sample); }
bool zek_host_fade_at(uint32_t samples, uint64_t sample) { return post(kFade, 0, samples, nullptr, true, sample); }
bool zek_host_pause_at(bool on, uint64_t sample) { return post(kPause, 0, on, nullptr, true, sample); }
bool zek_host_mute_at(bool on, uint64_t sample) { return post(kMute, 0, on, nullptr, true, sample); }
bool zek_host_loop_at(int slot, bool on, uint64_t sample) { return post(kLoop, slot, on, nullptr, true, sample); }

bool zek_host_cancel(uint32_t n) { return post(kCancel, 0, n, nullptr, false, 0); }

uint32_t zek_host_posted(void) { return queue.head.load(std::memory_order_relaxed); }

int zek_host_last_refusal(void) { return queue.refusal; }

uint32_t zek_host_taken(void) { return queue.tail.load(std::memory_order_acquire); }

bool zek_host_done(uint32_t n)
{
    if (int32_t(zek_host_taken() - n) < 0) return false;
    // Taken up, so over unless it waits in a place. A place shows the request
    // from before the tail passed it until it is over: the scan cannot miss it.
    for (const auto& h : held)
        if (h.load(std::memory_order_acquire) == (kHeld | n)) return false;
    return true;
}

bool zek_host_applied(uint32_t n)
{
    if (!zek_host_done(n)) return false;
    // Seen done, so a drop of n is seen too: it was stored before the release
    // that made n done.
    for (const auto& d : dropped)
        if (d.load(std::memory_order_relaxed) == (kHeld | n)) return false;
    return true;
}

void zek_host_render(uint8_t* buf, size_t size)
{
    const uint32_t taken = takeUp();
    const uint64_t total = size / 2;
    uint64_t done = 0;
    // Each stretch but the last ends where a timed request is due, a fade
    // reaches 0 or a score step sets the volume during one, or a loop ends.
    do {
        applyDue();
        const uint64_t n = stretch(total - done);
        const bool last = done + n == total;
        renderStretch(buf + 2 * done, last ? size - size_t(2 * done) : size_t(2 * n), n);
        done += n;
    } while (done < total);
    publish(taken);
}

bool zek_host_playing(int slot)
{
    if (slot < 0 || slot >= ZEK_SLOTS) return false;
    return (shown.playing[slot / 32].load(std::memory_order_relaxed) >> (slot % 32)) & 1;
}

bool zek_host_score_playing(void) { return shown.scorePlays.load(std::memory_order_relaxed); }
uint64_t zek_host_samples(void) { return shown.samples.load(std::memory_order_relaxed); }
uint64_t zek_host_game_samples(void) { return shown.game.load(std::memory_order_relaxed); }
uint64_t zek_host_score_samples(void) { return shown.score.load(std::memory_order_relaxed); }
uint32_t zek_host_started(void) { return shown.started.load(std::memory_order_relaxed); }

bool zek_host_shown_score(const _NOTE** notes, uint64_t* game, uint64_t* score)
{
    bool plays = false;
    // A render publishes in a moment; a few tries see one whole.
    for (int tries = 0; tries < 64; ++tries) {
        const uint32_t before = shown.seq.load(std::memory_order_acquire);
        *notes = shown.notes.load(std::memory_order_relaxed);
        *game = shown.game.load(std::memory_order_relaxed);
        *score = shown.score.load(std::memory_order_relaxed);
        plays = shown.scorePlays.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && shown.seq.load(std::memory_order_relaxed) == before) break;
    }
    return plays;
}

}  // extern "C"
