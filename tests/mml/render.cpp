// SPDX-License-Identifier: Zlib
#include "render.h"

#include "zekhost.h"

#include <algorithm>

namespace {

std::vector<_NOTE> playing;  // the score the engine walks, alive while it does

void start(const std::vector<_NOTE>& score)
{
    zek_tones_fill();
    zek_host_reset();
    playing = score;
    zek_host_score(playing.data(), 16);
}

// Renders `n` samples into out (if given) in buffers of up to 4096 samples.
void run(size_t n, int16_t* out)
{
    int16_t buf[4096];
    for (size_t done = 0; done < n;) {
        const size_t k = std::min(n - done, sizeof buf / sizeof buf[0]);
        zek_host_render(reinterpret_cast<uint8_t*>(buf), 2 * k);
        if (out) std::copy(buf, buf + k, out + done);
        done += k;
    }
}

}  // namespace

std::vector<int16_t> render(const std::vector<_NOTE>& score, size_t samples)
{
    start(score);
    std::vector<int16_t> out(samples);
    run(samples, out.data());
    return out;
}

std::vector<std::array<int16_t, ZEK_CHANNELS>> levels(const std::vector<_NOTE>& score, size_t from, size_t to)
{
    start(score);
    run(from, nullptr);
    std::vector<std::array<int16_t, ZEK_CHANNELS>> out;
    for (size_t k = from; k < to; ++k) {
        const bool wasParked = _psg.waitTime == 0;  // or not yet started
        run(1, nullptr);
        std::array<int16_t, ZEK_CHANNELS> l;
        std::copy(_psg.wav, _psg.wav + 6, l.begin());
        if (wasParked && _psg.waitTime == 0) l.fill(0);  // the score asked, got its end, played nothing
        out.push_back(l);
    }
    return out;
}

// Each channel's state after the samples through each of `at`, less ahead,
// in order. A score's events for a sample apply once the sample before it
// has been rendered: with ahead 1, the state sample k plays with.
template <typename Read>
std::vector<std::array<int, ZEK_CHANNELS>> sampled(const std::vector<_NOTE>& score, const std::vector<size_t>& at,
                                                   Read read, size_t ahead = 0)
{
    start(score);
    std::vector<std::array<int, ZEK_CHANNELS>> out;
    size_t now = 0;
    for (size_t k : at) {
        run(k + 1 - ahead - now, nullptr);  // through sample k - ahead
        now = k + 1 - ahead;
        std::array<int, ZEK_CHANNELS> row;
        for (int c = 0; c < ZEK_CHANNELS; ++c) row[size_t(c)] = read(_psg.ch[c]);
        out.push_back(row);
    }
    return out;
}

std::vector<std::array<int, ZEK_CHANNELS>> keys(const std::vector<_NOTE>& score, const std::vector<size_t>& at)
{
    return sampled(score, at, [](const _PSGCH& ch) { return int(ch.toneK); });
}

std::vector<std::array<int, ZEK_CHANNELS>> volumes(const std::vector<_NOTE>& score, const std::vector<size_t>& at)
{
    return sampled(
        score, at, [](const _PSGCH& ch) { return int(ch.vol); }, size_t(1));
}

std::vector<std::array<int, ZEK_CHANNELS>> toneSets(const std::vector<_NOTE>& score, const std::vector<size_t>& at)
{
    // Every set's waveform of each key, as zek_tones_use points TONE1 at it.
    std::vector<std::vector<int16_t*>> sets;
    zek_tones_fill();
    for (uint8_t set = 1; set <= ZEK_TONE_SETS; ++set) {
        const uint8_t one[4] = {set, set, set, set};
        zek_tones_use(one);
        sets.emplace_back(TONE1, TONE1 + ZEK_KEYS);
    }
    return sampled(score, at, [&](const _PSGCH& ch) {
        for (size_t set = 0; set < sets.size(); ++set)
            for (int16_t* w : sets[set])
                if (w == ch.tone) return int(set + 1);
        return 0;
    });
}

bool engineSafe(const std::vector<_NOTE>& score, std::string& why)
{
    char err[256];
    const bool safe = zek_check_score(score.data(), uint32_t(score.size()), err, sizeof err);
    if (!safe) why = err;
    return safe;
}
