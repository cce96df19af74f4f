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

std::vector<std::array<int, ZEK_CHANNELS>> keys(const std::vector<_NOTE>& score, const std::vector<size_t>& at)
{
    start(score);
    std::vector<std::array<int, ZEK_CHANNELS>> out;
    size_t now = 0;
    for (size_t k : at) {
        run(k + 1 - now, nullptr);  // through sample k
        now = k + 1;
        std::array<int, ZEK_CHANNELS> key;
        for (size_t c = 0; c < ZEK_CHANNELS; ++c) key[c] = _psg.ch[c].toneK;
        out.push_back(key);
    }
    return out;
}

bool engineSafe(const std::vector<_NOTE>& score, std::string& why)
{
    char err[256];
    const bool safe = zek_check_score(score.data(), uint32_t(score.size()), err, sizeof err);
    if (!safe) why = err;
    return safe;
}
