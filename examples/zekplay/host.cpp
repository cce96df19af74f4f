// The engine's globals and hooks as a game defines them, and the loaders
// that turn asset files into slot data and scores.
#include "host.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// ---- The engine's globals: the host owns them, all zero is a valid idle state.
_EFF _eff[256];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[85];
int16_t* TONE2[85];
int16_t* TONE3[85];
int16_t* TONE4[85];

namespace {

// A game usually starts effects from its game thread while the audio thread is
// inside zekbuf(). Every write to a slot's flag and pos, from either side,
// goes under this lock. Each hold is a few stores, so the audio thread never
// waits long.
std::mutex slot_lock;

}  // namespace

// ---- The engine's hooks. The engine calls them from inside zekbuf(), on the
// audio thread, and never stores into a slot's pos or flag itself.
extern "C" void eff_pos(_EFF* e, uint32_t pos)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    e->pos = pos;  // the engine reads pos back as soon as this returns
}

extern "C" void eff_flag(_EFF* e, uint16_t flag)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    // The engine read the flag at the start of the slot's turn. If the game
    // asked for a (re)start since then, keep that request rather than let the
    // engine's "ended" overwrite it: the next buffer takes it up.
    if (flag == 0 && e->flag > 1) return;
    e->flag = flag;
}

extern "C" int zem_getmute(void)
{
    // A game answers from its settings or its lifecycle (muted, in the
    // background). The example never mutes.
    return 0;
}

namespace zekplay_host {

void reset_engine()
{
    std::lock_guard<std::mutex> hold(slot_lock);
    std::memset(_eff, 0, sizeof _eff);
    std::memset(&_psg, 0, sizeof _psg);
    _pause = 0;
}

void load_slot(int slot, const std::vector<uint8_t>& samples)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    _EFF& e = _eff[slot];
    e.flag = 0;
    e.pos = 0;
    e.size = static_cast<uint32_t>(samples.size());
    // The engine only reads dat; the cast drops the const the engine's
    // record has no room for.
    e.dat = const_cast<uint8_t*>(samples.data());
}

void start_effect(int slot)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    _eff[slot].flag = 2;
}

void stop_effect(int slot)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    _eff[slot].flag = 0;
}

bool effect_busy(int slot)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    return _eff[slot].flag != 0;
}

void start_score(_NOTE* score, uint16_t mvol)
{
    // Between buffers the audio thread does not touch _psg; a game that
    // starts scores from another thread needs a lock around zekbuf() here.
    _psg.notes = score;
    _psg.nidx = 0;
    _psg.waitTime = 0;  // the next buffer asks the score for its first events
    _psg.mvol = mvol;
    _psg.fade = 0;
    _psg.fcnt = 0;
    _psg.play = 1;
}

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& err)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        err = "Could not open: " + path;
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        err = "Could not read: " + path;
        return false;
    }
    return true;
}

}  // namespace

bool load_effect(const std::string& path, std::vector<uint8_t>& samples, std::string& err)
{
    std::vector<uint8_t> file;
    if (!read_file(path, file, err)) return false;
    if (file.size() < 8 || std::memcmp(file.data(), "EFF", 4) != 0) {
        err = "Not a sound-effect file (no EFF tag): " + path;
        return false;
    }
    // The length is big-endian, the samples behind it little-endian.
    const uint32_t length = uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 |
                            uint32_t(file[6]) << 8 | uint32_t(file[7]);
    if (length != file.size() - 8) {
        err = "Sound-effect length " + std::to_string(length) + " does not match the " +
              std::to_string(file.size() - 8) + " bytes that follow it: " + path;
        return false;
    }
    // The engine mixes whole 16-bit samples and relies on an even size.
    if (length % 2 != 0) {
        err = "Sound-effect length " + std::to_string(length) +
              " is odd, not whole 16-bit samples: " + path;
        return false;
    }
    samples.assign(file.begin() + 8, file.end());
    return true;
}

bool check_score(const std::vector<_NOTE>& score, std::string& err)
{
    const size_t n = score.size();
    for (size_t i = 0; i < n; ++i) {
        const _NOTE& e = score[i];
        const bool channel_event = e.type == NOTE_ENV1 || e.type == NOTE_ENV2 || e.type == NOTE_VOL ||
                                   e.type == NOTE_KEYON || e.type == NOTE_KEYOFF ||
                                   e.type == NOTE_PDOWN;
        if (channel_event && e.op1 > 5) {
            err = "Score record " + std::to_string(i) + " names channel " + std::to_string(e.op1) +
                  " (channels are 0 to 5)";
            return false;
        }
        // A jump to val goes on at val + 1, which may be the closing wait.
        if (e.type == NOTE_JUMP && e.val + size_t(1) >= n) {
            err = "Score record " + std::to_string(i) + " jumps to " + std::to_string(e.val) +
                  ", outside the score";
            return false;
        }
    }
    if (n == 0 || score[n - 1].type != NOTE_WAIT || score[n - 1].val != 0) {
        err = "Score does not end with a wait of 0";
        return false;
    }
    // The walk has no branches, so following it from record 0 finds every
    // step the engine will ever take. A step that comes back to one of its own
    // records without a wait would keep the audio thread inside zekbuf().
    std::vector<char> step_start(n, 0);
    std::vector<size_t> seen_in_step(n, SIZE_MAX);
    size_t i = 0;
    for (size_t step = 0; !step_start[i]; ++step) {
        step_start[i] = 1;
        for (;;) {
            if (seen_in_step[i] == step) {
                err = "Score loops forever without a wait, through record " + std::to_string(i);
                return false;
            }
            seen_in_step[i] = step;
            const _NOTE& e = score[i];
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

bool load_score(const std::string& path, std::vector<_NOTE>& score, std::string& err)
{
    std::vector<uint8_t> file;
    if (!read_file(path, file, err)) return false;
    if (file.empty() || file.size() % 8 != 0) {
        err = "Score file is not a whole number of 8-byte records (" + std::to_string(file.size()) +
              " bytes): " + path;
        return false;
    }
    score.clear();
    for (size_t at = 0; at < file.size(); at += 8) {
        _NOTE e;
        e.type = file[at];
        e.op1 = file[at + 1];
        e.op2 = file[at + 2];
        e.op3 = file[at + 3];
        e.val = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                uint32_t(file[at + 7]) << 24;
        score.push_back(e);
    }
    score.push_back(_NOTE{NOTE_WAIT, 0, 0, 0, 0});
    if (!check_score(score, err)) {
        err += ": " + path;
        return false;
    }
    return true;
}

}  // namespace zekplay_host
