// SPDX-License-Identifier: Zlib
// zekplay --live --keys: effects on keys 1 to 9 for a sound designer, with
// one status line: time, the effects that play, a peak meter.
#include "live.h"

#include "effect.h"
#include "zekhost.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace play {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onSignal(int sig) { caught = sig; }

// Ctrl-C, Ctrl-\, a hang-up or a kill end the audition through the main
// loop, which restores the terminal; poll() returns early for them.
class Signals {
public:
    Signals()
    {
        caught = 0;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~Signals()
    {
        for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &old_[i], nullptr);
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

private:
    static constexpr int kCount = 4;
    static constexpr int kSignals[kCount] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    struct sigaction old_[kCount];
};

// Keys one at a time and unechoed, Ctrl-Z off (a stopped audition would leave
// the terminal raw); the settings as they were once this goes.
class RawTerminal {
public:
    RawTerminal()
    {
        if (tcgetattr(0, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE;
        active_ = tcsetattr(0, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (active_) tcsetattr(0, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

void showStatus(const Session& s, bool paused)
{
    std::string fx;
    for (int slot = 0; slot < std::min(s.effects, 9); ++slot) fx += zek_host_playing(slot) ? char('1' + slot) : '.';
    const int peak = s.meter.load(std::memory_order_relaxed);
    const double db = peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -60.0;
    const int cells = std::max(0, std::min(20, int((db + 60.0) / 3.0)));
    char level[16] = "silent";
    if (peak > 0) std::snprintf(level, sizeof level, "%.1f dBFS", db);
    std::printf("\r%8.2f s  fx %s  %s  [%s%s] %s\x1b[K", double(zek_host_samples()) / ZEK_RATE,
                fx.empty() ? "none" : fx.c_str(), paused ? "paused" : "      ", std::string(size_t(cells), '#').c_str(),
                std::string(size_t(20 - cells), ' ').c_str(), level);
    std::fflush(stdout);
}

// Samples a reload replaced, kept until the host has applied the reload.
struct Retired {
    Owned data;
    uint32_t request;  // the reload's number
};

// Reads every effect file again into its slot (a recipe is synthesized
// again); a file that fails keeps its old samples, and says why above the
// status line.
void reload(Effects& fx, std::vector<Retired>& retired)
{
    for (size_t slot = 0; slot < fx.paths.size(); ++slot) {
        uint32_t size = 0;
        std::string lines;
        Owned fresh = loadEffect(fx.paths[slot], size, lines);
        if (!fresh) {
            for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 5)
                lines.replace(at, 1, "\x1b[K\n\r");
            std::printf("\r%s\x1b[K\n", lines.c_str());
        } else if (!zek_host_load(int(slot), fresh.get(), size)) {
            std::printf("\rThe request queue is full; not reloaded: %s\x1b[K\n", fx.paths[slot].c_str());
        } else {
            retired.push_back(Retired{std::move(fx.data[slot]), zek_host_posted()});
            fx.data[slot] = std::move(fresh);
        }
    }
}

}  // namespace

int audition(Session& s, const std::atomic<bool>& drained, Effects& effects)
{
    Signals signals;
    RawTerminal terminal;
    std::printf("keys 1-%d start effects, r reloads them, space pauses, q quits\n",
                std::max(1, std::min(s.effects, 9)));
    std::vector<Retired> retired;
    bool paused = false;
    bool quit = false;
    auto shown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (!quit && caught == 0 && !drained.load(std::memory_order_acquire)) {
        postDue(s);
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 20) > 0) {
            char keys[32];
            const ssize_t n = read(0, keys, sizeof keys);
            quit = n == 0;  // the terminal is gone
            for (ssize_t i = 0; i < n; ++i) {
                const char k = keys[i];
                if (k == 'q' || k == 'Q') quit = true;
                if (k == 'r' || k == 'R') reload(effects, retired);
                if (k == ' ' && zek_host_pause(!paused)) paused = !paused;
                if (k >= '1' && k <= '9' && k - '1' < s.effects) zek_host_start(k - '1');
            }
        }
        // Free what the audio side no longer reads.
        retired.erase(
            std::remove_if(retired.begin(), retired.end(), [](const Retired& r) { return zek_host_done(r.request); }),
            retired.end());
        const auto now = std::chrono::steady_clock::now();
        if (now - shown >= std::chrono::milliseconds(100)) {
            showStatus(s, paused);
            shown = now;
        }
    }
    showStatus(s, paused);
    std::printf("\n");
    return caught != 0 ? 130 : 0;
}

}  // namespace play
