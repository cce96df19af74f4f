// SPDX-License-Identifier: Zlib
// zekmml --levels: how loud each track of a song plays and how much room the
// mix leaves, from renders through the engine as zekplay makes them.
#include "zekhost.h"
#include "zekmml.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMaxRender = uint64_t(ZEK_RATE) * 600;  // samples rendered at most: ten minutes

struct Level {
    int peak = 0;
    uint64_t clipped = 0;
};

// Renders the score from its start for `samples` at the host's starting
// master volume.
Level render(const std::vector<_NOTE>& notes, uint64_t samples)
{
    zek_host_reset();
    zek_host_score(notes.data(), ZEK_START_MVOL);
    Level l;
    int16_t buf[4096];
    for (uint64_t done = 0; done < samples;) {
        const size_t n = size_t(std::min<uint64_t>(samples - done, sizeof buf / sizeof buf[0]));
        zek_host_render(reinterpret_cast<uint8_t*>(buf), 2 * n);
        for (size_t i = 0; i < n; ++i) {
            l.peak = std::max(l.peak, std::abs(int(buf[i])));
            l.clipped += buf[i] == 32767 || buf[i] == -32768;
        }
        done += n;
    }
    zek_host_score(nullptr, 0);
    zek_host_render(reinterpret_cast<uint8_t*>(buf), 2);  // the host lets go of notes
    return l;
}

std::string decibels(int peak)
{
    if (peak == 0) return "silent";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", 20.0 * std::log10(peak / 32768.0));
    return b;
}

}  // namespace

int zekmmlLevels(const std::string& path)
{
    zek::mml::Score score;
    if (const int status = zekmmlCompile(path, score)) return status;
    // The intro and the loop twice over, for what sounds on across its seam.
    const uint64_t length = score.loop >= 0 ? 2 * uint64_t(score.length) - uint64_t(score.loop) : score.length;
    const uint64_t samples = std::min(length, kMaxRender);
    zek_tones_fill();
    Level tracks[ZEK_CHANNELS];
    for (int t = 0; t < ZEK_CHANNELS; ++t) {
        // The track alone: the others' notes never start.
        std::vector<_NOTE> alone = score.notes;
        bool plays = false;
        for (_NOTE& n : alone) {
            if (n.type != NOTE_KEYON) continue;
            plays = plays || n.op1 == t;
            if (n.op1 != t) n = _NOTE{NOTE_NOP, 0, 0, 0, 0};
        }
        if (plays) tracks[t] = render(alone, samples);
    }
    const Level mix = render(score.notes, samples);
    std::printf("%s: %.2f s at master volume %d%s\n", path.c_str(), double(samples) / ZEK_RATE, ZEK_START_MVOL,
                samples < length ? " (the first ten minutes)" : "");
    std::printf("%-6s %6s %7s\n", "track", "peak", "dBFS");
    for (int t = 0; t < ZEK_CHANNELS; ++t)
        std::printf("%-6c %6d %7s\n", 'A' + t, tracks[t].peak, decibels(tracks[t].peak).c_str());
    char room[96];
    if (mix.clipped)
        std::snprintf(room, sizeof room, "no headroom: %" PRIu64 " samples clipped", mix.clipped);
    else if (mix.peak == 0)
        std::snprintf(room, sizeof room, "silent");
    else
        std::snprintf(room, sizeof room, "headroom %.1f dB", -20.0 * std::log10(mix.peak / 32768.0));
    std::printf("%-6s %6d %7s  %s\n", "mix", mix.peak, decibels(mix.peak).c_str(), room);
    return 0;
}
