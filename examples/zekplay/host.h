// The audio side of a game that links the zek engine: the engine's globals
// and hooks, the tone tables, and loading of sound-effect files and scores.
// A game copies this file and host.cpp / tones.cpp and calls zekbuf() from
// its audio output.
#ifndef ZEKPLAY_HOST_H
#define ZEKPLAY_HOST_H

#include "zemint.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zekplay_host {

constexpr int kRate = 22050;       // output samples per second
constexpr int kKeys = 85;          // keys per tone table set: C1 (key 0) to C8 (key 84)
constexpr int kTonePeak = 64;      // waveform amplitude; vol x mvol x 64 is a channel's peak
constexpr uint16_t kStartMvol = 16;  // master volume before a score sets its own

// Equal-tempered pitch of a key: key 45 is A4 at 440 Hz.
double key_frequency(int key);

// Fills TONE1 (square), TONE2 (triangle), TONE3 (sawtooth) and TONE4 (a soft,
// nearly sine wave). Built once per process; later calls return at once.
void build_tone_tables();

// Checks a sound-effect file written by zekwav and returns its samples.
// On failure, err holds a one-line reason that names the path.
bool load_effect(const std::string& path, std::vector<uint8_t>& samples, std::string& err);

// Reads a score file of raw 8-byte records (type, op1, op2, op3, val as
// 32-bit little-endian) and checks that the engine can walk it safely: a
// whole number of records, channels 0 to 5, jumps inside the score and no
// jump loop without a wait. A closing wait of 0 is added, so a score that
// runs off its last record ends there instead of reading past it.
bool load_score(const std::string& path, std::vector<_NOTE>& score, std::string& err);
bool check_score(const std::vector<_NOTE>& score, std::string& err);

// Engine state back to idle: no score, every slot idle, not paused.
void reset_engine();

// Points slot at samples (which must outlive the slot's use) without starting it.
void load_slot(int slot, const std::vector<uint8_t>& samples);

// Called by the game thread. The engine takes the request up at the start of
// its next buffer, and the effect sounds from that buffer's first sample.
void start_effect(int slot);
void stop_effect(int slot);
bool effect_busy(int slot);  // playing or waiting to start

// Starts score (which must end with a parking wait and outlive its use) at its
// first record, with the master volume at mvol.
void start_score(_NOTE* score, uint16_t mvol);

// The built-in demo: a short tune that loops its second half, and the point
// where the host starts fading it out.
struct Demo {
    std::vector<_NOTE> score;
    uint32_t fade_at;      // sample at which the host starts the fade
    uint32_t fade_length;  // samples the fade takes from the demo's master volume to 0
};
Demo demo_score();

}  // namespace zekplay_host

#endif
