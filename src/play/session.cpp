// SPDX-License-Identifier: Zlib
#include "session.h"

#include "zekhost.h"

#include <algorithm>
#include <cstdlib>

namespace play {

// Schedules effect starts and a fade on exact samples and renders the session block by block
// through the host. plan sorts the events, begin loads the host and posts the first of them, then
// postDue and render take turns, on one thread or two. The posting side tells the rendering side
// through lastStart and startsPosted when the last start is out, and render reports the end
// through finished.
void plan(Session& s, const std::vector<std::vector<uint64_t>>& starts, uint64_t fadeAt)
{
    // Timed requests land on their own sample, whatever the buffer size.
    s.events.clear();
    for (size_t slot = 0; slot < starts.size(); ++slot)
        for (uint64_t t : starts[slot]) s.events.push_back(Timed{t, int(slot)});
    // Slot -1 sorts a fade ahead of effect starts on the same sample.
    if (fadeAt != UINT64_MAX) s.events.push_back(Timed{fadeAt, -1});
    auto key = [](const Timed& e) { return std::make_pair(e.at, e.slot); };
    std::sort(s.events.begin(), s.events.end(), [&](const Timed& a, const Timed& b) { return key(a) < key(b); });
    // unique drops only neighbours, so it relies on the sort: a slot given times 1,1 keeps one
    // start at 22050.
    s.events.erase(
        std::unique(s.events.begin(), s.events.end(), [&](const Timed& a, const Timed& b) { return key(a) == key(b); }),
        s.events.end());
    s.startsEnd = 0;
    for (size_t i = 0; i < s.events.size(); ++i)
        if (s.events[i].slot >= 0) s.startsEnd = i + 1;
    s.effects = int(starts.size());
}

void begin(Session& s, const std::vector<const uint8_t*>& data, const std::vector<uint32_t>& sizes, const _NOTE* score,
           uint16_t mvol)
{
    zek_host_reset();
    // An empty queue takes the 256 slots and the score with room to spare.
    for (size_t slot = 0; slot < data.size(); ++slot) zek_host_load(int(slot), data[slot], sizes[slot]);
    if (score != nullptr) zek_host_score(score, mvol);
    s.next = 0;
    // Must precede postDue, which may set the flag to true. With no starts postDue would never set
    // it, and over() would wait forever.
    s.startsPosted.store(s.startsEnd == 0, std::memory_order_release);
    postDue(s);
}

void postDue(Session& s)
{
    const uint64_t now = zek_host_samples();
    // Saturates, since now plus the default lookahead of UINT64_MAX would wrap to a time already
    // past.
    const uint64_t horizon = s.lookahead > UINT64_MAX - now ? UINT64_MAX : now + s.lookahead;
    for (; s.next < s.events.size() && s.events[s.next].at <= horizon; ++s.next) {
        const Timed& e = s.events[s.next];
        if (!(e.slot < 0 ? zek_host_fade_at(s.fadeLength, e.at) : zek_host_start_at(e.slot, e.at))) return;
        if (s.next + 1 == s.startsEnd) {
            // Stored before the flag's release, so over(), which acquires the flag first, reads
            // the final number.
            s.lastStart.store(zek_host_posted(), std::memory_order_relaxed);
            s.startsPosted.store(true, std::memory_order_release);
        }
    }
}

namespace {

// Over once every start has been taken up and played out, and the score has
// parked or stands at volume 0.
bool over(const Session& s)
{
    if (zek_host_score_playing()) return false;
    if (!s.startsPosted.load(std::memory_order_acquire)) return false;
    // A start not yet taken up leaves its slot silent, so the playing test alone could end the
    // session too early.
    if (!zek_host_done(s.lastStart.load(std::memory_order_relaxed))) return false;
    for (int slot = 0; slot < s.effects; ++slot)
        if (zek_host_playing(slot)) return false;
    return true;
}

}  // namespace

size_t render(Session& s, int16_t* buf)
{
    if (s.finished.load(std::memory_order_relaxed)) return 0;
    if (s.rendered >= s.limit) {
        s.finished.store(true, std::memory_order_release);
        return 0;
    }
    // The last block may be short: a limit of 5000 with blocks of 2048 gives 2048, 2048 and 904.
    const size_t n = size_t(std::min<uint64_t>(s.block, s.limit - s.rendered));
    zek_host_render(reinterpret_cast<uint8_t*>(buf), n * 2);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buf);
    int peak = 0;
    for (size_t k = 0; k < n; ++k) {
        const int v = int16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);  // the engine's samples are little-endian
        if (v == 32767 || v == -32768) ++s.clipped;
        peak = std::max(peak, std::abs(v));
    }
    s.peak = std::max(s.peak, peak);
    s.meter.store(peak, std::memory_order_relaxed);
    s.rendered += n;
    if (s.runToEnd && over(s)) s.ended = true;
    if (s.ended || s.rendered >= s.limit) s.finished.store(true, std::memory_order_release);
    return n;
}

}  // namespace play
