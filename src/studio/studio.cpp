// SPDX-License-Identifier: Zlib
// What the studio's pages call in the engine module (zekstudio-*.wasm): the
// score compiler for the editor, and zek::host for the audio worklet.
//
// One module, two instances. The page's instance compiles what is typed and
// follows the score that plays; the worklet's instance plays. The worklet is
// a game in one thread: its message handler takes the game's turn (hands
// over scores and effects, frees what the audio side has let go of) and each
// render quantum the audio's turn (zek_studio_render), as zekplay does offline.
// Both run on the worklet's thread, one after the other, never at once.
#include "mml.h"
#include "perform.h"
#include "zekhost.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMaxFrames = 4096;       // samples one zek_studio_render fills at most
constexpr int kKeySlots = 9;                // the slots the page's keys 1 to 9 play
constexpr int kShownSlots = kKeySlots + 1;  // ... and the Sounds panel's, after them
constexpr size_t kMaxBars = 20000;          // bar lines the piano roll is given at most

// The page's numbers (web/constants.js, which the build reads) are the
// contract's: a page that disagrees with its engine does not build.
static_assert(ZEK_STUDIO_JS_RATE == ZEK_RATE, "constants.js: RATE");
static_assert(ZEK_STUDIO_JS_CHANNELS == ZEK_CHANNELS, "constants.js: CHANNELS");
static_assert(ZEK_STUDIO_JS_SLOTS == ZEK_SLOTS, "constants.js: SLOTS");
static_assert(ZEK_STUDIO_JS_KEYS == ZEK_KEYS, "constants.js: KEYS");
static_assert(ZEK_STUDIO_JS_WAV_HEADER == ZEK_WAV_HEADER, "constants.js: WAV_HEADER");

// ---- The page's side: the compiler.

// The page has no files: an #include is an error that says where it works.
bool noFiles(const std::string&, std::string&, std::string& why)
{
    why = "the studio reads no files; zekmml reads it from the song's folder";
    return false;
}

struct Compiled {
    zek::mml::Score edited;    // the text as it was compiled last
    zek::mml::Score playing;   // what the worklet plays, for its lines
    std::string records;       // edited as a score file
    std::string text;          // the last text handed out: C source
    std::vector<double> bars;  // the sample of each bar line of the last zek_studio_bars
} compiled;

double quarters(const zek::mml::Quarters& q) { return double(q.whole) + double(q.num) / double(q.den); }

// The sample at which q quarters have passed, by the tempos in force.
double sampleAt(const std::vector<zek::mml::TimedTempo>& tempos, double q)
{
    double at = 0, from = 0, bpm = 120;
    for (const zek::mml::TimedTempo& t : tempos) {
        const double next = quarters(t.at);
        if (next >= q) break;
        at += (next - from) * 60.0 * ZEK_RATE / bpm;
        from = next;
        bpm = t.bpm;
    }
    return at + (q - from) * 60.0 * ZEK_RATE / bpm;
}

// ---- The worklet's side: the game's turn.

struct Handed {
    void* data;  // malloc'd, handed to the host
    uint32_t n;  // the request that replaced it; free once it is done
};

struct Game {
    _NOTE* score = nullptr;            // the score the host plays
    uint8_t* effects[ZEK_SLOTS] = {};  // each slot's samples
    std::vector<Handed> retired;       // replaced, maybe still read by the audio side
} game;

void retire(void* data)
{
    if (data != nullptr) game.retired.push_back(Handed{data, zek_host_posted()});
}

// Frees what the audio side no longer reads.
void collect()
{
    std::vector<Handed> keep;
    for (const Handed& h : game.retired) {
        if (zek_host_done(h.n))
            std::free(h.data);
        else
            keep.push_back(h);
    }
    game.retired.swap(keep);
}

// ---- The worklet's side: the audio's turn and what it shows.

struct Shown {
    alignas(16) int16_t buf[kMaxFrames];  // the last quantum, little-endian samples
    int16_t level[ZEK_CHANNELS];          // per channel, the highest envelope level since the last take
    uint32_t clipped;                     // samples at 32767 or -32768 since the start
} shown;

}  // namespace

extern "C" {

// ---- Page: compiling.

// Compiles size bytes of text; returns the number of errors.
int zek_studio_compile(const char* text, uint32_t size)
{
    compiled.edited = zek::mml::compile(std::string_view(text, size), "", noFiles);
    compiled.records = zek::mml::records(compiled.edited.notes);
    return int(compiled.edited.errors.size());
}

int zek_studio_error_line(int i) { return compiled.edited.errors[size_t(i)].line; }
int zek_studio_error_col(int i) { return compiled.edited.errors[size_t(i)].col; }
const char* zek_studio_error_message(int i) { return compiled.edited.errors[size_t(i)].message.c_str(); }

// The score file of the last compile (empty when it had errors).
const char* zek_studio_records(void) { return compiled.records.data(); }
uint32_t zek_studio_records_size(void) { return uint32_t(compiled.records.size()); }

// The samples to the end (or to the loop's end), and the loop point or -1.
uint32_t zek_studio_length(void) { return compiled.edited.length; }
double zek_studio_loop(void) { return double(compiled.edited.loop); }

// The C source zekmml --c writes for the last compile.
const char* zek_studio_c_source(const char* name, const char* input)
{
    compiled.text = zek::mml::cSource(name, input, compiled.edited.notes);
    return compiled.text.c_str();
}

// Why zekmml --c would refuse name as the C name of a score; "" if it takes it.
const char* zek_studio_c_name_problem(const char* name)
{
    static std::string problem;
    problem = zek::mml::cNameProblem(name);
    return problem.c_str();
}

// Where the record i of the last compile comes from: its line and column in
// the text (0: the compiler made it, or an included file did), and its track.
int zek_studio_origin_line(int i)
{
    const zek::mml::Origin& o = compiled.edited.origins[size_t(i)];
    return o.file == 0 ? o.line : 0;
}
int zek_studio_origin_col(int i) { return compiled.edited.origins[size_t(i)].col; }

// The bar lines of size bytes of text, by its #meter (4/4 until one) and the
// tempos of its first track that plays, up to where the last track ends (a
// loop's body once): returns how many (at most kMaxBars); zek_studio_bar
// gives each one's sample, rounded down.
int zek_studio_bars(const char* text, uint32_t size)
{
    const zek::mml::Performance p = zek::mml::perform(std::string_view(text, size), 1, "", noFiles);
    compiled.bars.clear();
    const double end = quarters(p.end);
    double at = 0, bar = 4;  // quarters: where the bars start, how long each is
    size_t next = 0;
    for (double q = 0; q < end && compiled.bars.size() < kMaxBars;) {
        while (next < p.meters.size() && quarters(p.meters[next].at) <= q) {
            at = q = quarters(p.meters[next].at);
            bar = 4.0 * p.meters[next].num / p.meters[next].den;
            ++next;
        }
        compiled.bars.push_back(sampleAt(p.tempos, q));
        const double following = at + bar * (std::floor((q - at) / bar + 1e-9) + 1);
        q = next < p.meters.size() ? std::min(following, quarters(p.meters[next].at)) : following;
    }
    return int(compiled.bars.size());
}

double zek_studio_bar(int i) { return std::floor(compiled.bars[size_t(i)]); }

// From now on zek_studio_playing_line follows the last compile.
void zek_studio_follow(void) { compiled.playing = compiled.edited; }

int zek_studio_playing_line(int32_t nidx, int track) { return zek::mml::playingLine(compiled.playing, nidx, track); }

// Of the last compile: the sample at which the first record made by the
// text at or after line and col (from 1) applies, the first time it does
// (a repeat's records apply more than once); -1 if no record comes after.
// A track's records come in its text's order, so this is where the text at
// the cursor begins to sound.
double zek_studio_time_at(int line, int col)
{
    const zek::mml::Score& score = compiled.edited;
    int bestLine = 0, bestCol = 0;
    double best = -1, now = 0;
    for (size_t i = 0; i < score.notes.size(); ++i) {
        const zek::mml::Origin& o = score.origins[i];
        const bool after = o.line > line || (o.line == line && o.col >= col);
        const bool nearer = bestLine == 0 || o.line < bestLine || (o.line == bestLine && o.col < bestCol);
        if (o.file == 0 && o.track >= 0 && o.line > 0 && after && nearer) {
            bestLine = o.line;
            bestCol = o.col;
            best = now;
        }
        if (score.notes[i].type == NOTE_WAIT) now += score.notes[i].val;
        if (score.notes[i].type == NOTE_JUMP) break;  // the loop's records all came once
    }
    return best;
}

// ---- Worklet, game's turn: requests to zek::host. Each returns false if the
// queue is full or memory runs out, having changed nothing.

// Engine idle with the tone tables filled. Before the first render only.
void zek_studio_reset(void)
{
    zek_tones_fill();
    zek_host_reset();
    shown = Shown{};
}

// A copy of count records to play from the start (null: stop the score),
// checked as a score file is.
bool zek_studio_score(const uint8_t* records, uint32_t count)
{
    collect();
    _NOTE* notes = nullptr;
    if (records != nullptr) {
        notes = static_cast<_NOTE*>(std::malloc(sizeof(_NOTE) * (count + 1)));
        if (notes == nullptr) return false;
        zek_score_records(records, count, notes);
        if (!zek_check_score(notes, count + 1, nullptr, 0) || !zek_host_score(notes, ZEK_START_MVOL)) {
            std::free(notes);
            return false;
        }
    } else if (!zek_host_score(nullptr, 0)) {
        return false;
    }
    retire(game.score);
    game.score = notes;
    return true;
}

// The score of the last zek_studio_score again from the start (for a loop
// around a score that ends); no copy, no allocation.
bool zek_studio_replay(void) { return game.score != nullptr && zek_host_score(game.score, ZEK_START_MVOL); }

// The score stops (the end of a part played); it stays kept. No allocation.
bool zek_studio_halt(void) { return zek_host_score(nullptr, 0); }

// A copy of size bytes of samples into slot, which stops.
bool zek_studio_effect(int slot, const uint8_t* samples, uint32_t size)
{
    collect();
    if (slot < 0 || slot >= ZEK_SLOTS) return false;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, samples, size);
    if (!zek_host_load(slot, copy, size)) {
        std::free(copy);
        return false;
    }
    retire(game.effects[slot]);
    game.effects[slot] = copy;
    return true;
}

// Starts slot from its first sample at the first quantum that begins at or
// after sample (0: the next one).
bool zek_studio_start(int slot, double sample)
{
    return sample <= 0 ? zek_host_start(slot) : zek_host_start_at(slot, uint64_t(sample));
}

// Silences every slot; false if a stop was refused (the others are still asked).
bool zek_studio_stop_effects(void)
{
    bool all = true;
    for (int slot = 0; slot < ZEK_SLOTS; ++slot)
        if (game.effects[slot] != nullptr && !zek_host_stop(slot)) all = false;
    return all;
}

// ---- Worklet, audio's turn.

// Renders frames samples (at most kMaxFrames) through zek_host_render and
// returns where they are. No allocation, no lock.
const int16_t* zek_studio_render(uint32_t frames)
{
    if (frames > kMaxFrames) frames = kMaxFrames;
    zek_host_render(reinterpret_cast<uint8_t*>(shown.buf), size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i)
        if (shown.buf[i] == 32767 || shown.buf[i] == -32768) ++shown.clipped;
    for (int ch = 0; ch < ZEK_CHANNELS; ++ch)
        if (_psg.wav[ch] > shown.level[ch]) shown.level[ch] = _psg.wav[ch];
    return shown.buf;
}

// The end of the memory in use (data, stack and heap): what a copy of the
// module's state must hold.
uint32_t zek_studio_used(void) { return uint32_t(reinterpret_cast<uintptr_t>(sbrk(0))); }

// What the last render left, for the page to show.
int32_t zek_studio_nidx(void) { return _psg.nidx; }
bool zek_studio_score_playing(void) { return zek_host_score_playing(); }
double zek_studio_samples(void) { return double(zek_host_samples()); }
uint32_t zek_studio_clipped(void) { return shown.clipped; }

// Bit i: slot i plays or waits to start, for the keys' slots and the Sounds panel's.
uint32_t zek_studio_effects_playing(void)
{
    uint32_t bits = 0;
    for (int slot = 0; slot < kShownSlots; ++slot) bits |= uint32_t(zek_host_playing(slot)) << slot;
    return bits;
}

// The highest level of channel ch since the last take, 0 to 100; starts over.
int zek_studio_take_level(int ch)
{
    const int level = shown.level[ch];
    shown.level[ch] = 0;
    return level;
}

// ---- Both: the WAV header of a render of dataBytes, as zekplay writes it.
const uint8_t* zek_studio_wav_header(uint32_t dataBytes)
{
    static uint8_t header[ZEK_WAV_HEADER];
    zek_wav_header(header, dataBytes);
    return header;
}

}  // extern "C"
