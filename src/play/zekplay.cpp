// SPDX-License-Identifier: Zlib
// zekplay: what a game's audio side does, through zek::host. It loads
// sound-effect files and a score, starts effects at given times, renders one
// buffer at a time the way an audio output asks, and writes the buffers to a
// WAV file or plays them through the audio device.
#include "zekplay.h"

#include "demo.h"
#include "effect.h"
#include "files.h"
#include "live.h"
#include "options.h"
#include "session.h"
#include "wav.h"
#include "zekhost.h"
#include "zekmml.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace play;

namespace {

constexpr double kDefaultLimit = 120.0;

uint64_t toSamples(double seconds) { return uint64_t(std::llround(seconds * ZEK_RATE)); }

// Every input, read and checked before any output is touched.
struct Assets {
    std::unique_ptr<_NOTE, FreeDeleter> loaded;  // a score file
    zek::mml::Score compiled;                    // or a text score, the demo's among them
    uint64_t fadeAt = UINT64_MAX;                // the demo's own fade
    uint32_t fadeLength = 0;
    const _NOTE* score = nullptr;  // what plays; null: none
    Effects effects;
    std::vector<const uint8_t*> data;  // the effects' samples ...
    std::vector<uint32_t> sizes;       // ... and their sizes, as loaded
};

bool isMml(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".mml") == 0; }

// A compiled score goes through the same safety check as a score file.
int checkCompiled(const std::string& name, Assets& a)
{
    char err[256];
    const std::vector<_NOTE>& notes = a.compiled.notes;
    if (!zek_check_score(notes.data(), uint32_t(notes.size()), err, sizeof err))
        return fail(2, std::string(err) + ": " + name);
    a.score = notes.data();
    return 0;
}

int loadDemo(Assets& a)
{
    Demo demo = demoScore();
    for (const zek::mml::Error& e : demo.score.errors)
        std::fprintf(stderr, "%s\n", zek::mml::format(kDemoName, e).c_str());
    if (!demo.score.errors.empty()) return 2;
    a.compiled = std::move(demo.score);
    a.fadeAt = demo.fadeAt;
    a.fadeLength = demo.fadeLength;
    return checkCompiled(kDemoName, a);
}

// A path ending in .mml is a text score, compiled here; any other a score file.
int loadScore(const Options& o, Assets& a)
{
    if (o.scorePath.empty()) return loadDemo(a);
    if (isMml(o.scorePath)) {
        if (const int status = zekmmlCompile(o.scorePath, a.compiled)) return status;
        return checkCompiled(o.scorePath, a);
    }
    char err[8192];
    uint32_t count = 0;
    a.loaded.reset(zek_load_score(o.scorePath.c_str(), &count, err, sizeof err));
    if (!a.loaded) return fail(2, err);
    a.score = a.loaded.get();
    return 0;
}

int load(const Options& o, Assets& a)
{
    if (!o.noScore)
        if (const int status = loadScore(o, a)) return status;
    for (const EffectArg& e : o.effects) {
        uint32_t size = 0;
        std::string lines;
        Owned samples = loadEffect(e.path, size, lines);
        if (!samples) {
            std::fprintf(stderr, "%s\n", lines.c_str());
            return 2;
        }
        a.data.push_back(samples.get());
        a.sizes.push_back(size);
        a.effects.paths.push_back(e.path);
        a.effects.data.push_back(std::move(samples));
    }
    return 0;
}

// The WAV must not replace a file the run reads.
int refuseInputs(const Options& o, const Assets& a)
{
    std::vector<std::string> inputs = a.compiled.files;
    if (!o.scorePath.empty()) inputs.push_back(o.scorePath);
    for (const EffectArg& e : o.effects) inputs.push_back(e.path);
    for (const std::string& in : inputs)
        if (zek::files::same(o.out, in)) return fail(2, o.out + ": " + zek::files::isTheInput(in));
    return 0;
}

void planFrom(const Options& o, const Assets& a, Session& s)
{
    s.block = o.buffer / 2;
    s.runToEnd = o.seconds < 0.0 && !o.keys;
    if (o.seconds > 0.0)
        s.limit = toSamples(o.seconds);
    else if (!o.keys)
        s.limit = toSamples(kDefaultLimit);
    // An audition's keys never wait long behind a timed request.
    if (o.keys) s.lookahead = std::max<uint64_t>(2 * s.block, ZEK_RATE / 10);
    std::vector<std::vector<uint64_t>> starts;
    for (const EffectArg& e : o.effects) {
        starts.emplace_back();
        for (double t : e.times) starts.back().push_back(toSamples(t));
    }
    uint64_t fadeAt = UINT64_MAX;
    if (o.fadeAt >= 0.0) {
        fadeAt = toSamples(o.fadeAt);
        s.fadeLength = uint32_t(toSamples(o.fadeLength));
    } else {
        fadeAt = a.fadeAt;
        s.fadeLength = a.fadeLength;
    }
    plan(s, starts, fadeAt);
}

void summary(const Session& s, const std::string& name, bool limited)
{
    char level[64];
    if (s.peak == 0)
        std::snprintf(level, sizeof level, "peak 0 (silence)");
    else
        std::snprintf(level, sizeof level, "peak %d (%.1f dBFS)", s.peak, 20.0 * std::log10(s.peak / 32768.0));
    std::printf("%s: %.2f s, %s, %" PRIu64 " samples clipped%s\n", name.c_str(), double(s.rendered) / ZEK_RATE, level,
                s.clipped, limited ? " (stopped at the 120 s limit; --seconds sets the length)" : "");
}

}  // namespace

int zekplay(int argc, char** argv)
{
    Options o;
    if (const int status = parse(argc, argv, o)) return status;
    if (o.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (o.live && !liveBuiltIn()) return fail(1, "Live playback is not built in (zekplay was built without SDL2)");
    if (o.keys && !stdinIsTerminal())
        return fail(1, "--keys reads keys from a terminal, and standard input is not one");

    Assets a;
    if (const int status = load(o, a)) return status;
    if (!o.live)
        if (const int status = refuseInputs(o, a)) return status;
    Session s;
    planFrom(o, a, s);
    zek_tones_fill();
    begin(s, a.data, a.sizes, a.score, ZEK_START_MVOL);
    const int status = o.live ? playLive(s, o.keys ? &a.effects : nullptr) : renderWav(s, o.out);
    if (status != 0 && status != 130) return status;
    summary(s, o.live ? "live" : o.out, s.runToEnd && !s.ended);
    return status;
}
