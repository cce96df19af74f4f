// SPDX-License-Identifier: Zlib
#include "wav.h"

#include "files.h"
#include "options.h"
#include "zekhost.h"

#include <vector>

namespace play {

namespace {

// The sizes are known only at the end: written first with 0, then again.
std::string_view header(uint8_t (&h)[ZEK_WAV_HEADER], uint32_t dataBytes)
{
    zek_wav_header(h, dataBytes);
    return std::string_view(reinterpret_cast<const char*>(h), sizeof h);
}

// The system's reason alone, after the words zekplay's message has already.
std::string reason(const std::string& why)
{
    const size_t at = why.find(": ");
    return at == std::string::npos ? why : why.substr(at + 2);
}

}  // namespace

int renderWav(Session& s, const std::string& path)
{
    zek::files::Output out;
    std::string why;
    if (!out.open(path, why)) return fail(3, "Could not open: " + path + " (" + reason(why) + ")");
    uint8_t h[ZEK_WAV_HEADER];
    bool ok = out.append(header(h, 0));
    std::vector<int16_t> buf(s.block);  // int16_t storage keeps the engine's samples aligned
    while (ok && !s.finished.load(std::memory_order_relaxed)) {
        postDue(s);                              // the game thread's turn
        const size_t n = render(s, buf.data());  // the audio output's turn: little-endian samples
        ok = out.append(std::string_view(reinterpret_cast<const char*>(buf.data()), n * 2));
    }
    if (ok) out.rewrite(0, header(h, uint32_t(s.rendered * 2)));
    // A cut-off WAV would pass for a short render: nothing but the whole
    // file replaces the old one.
    if (!out.commit(why)) return fail(3, "Could not write: " + path + " (" + reason(why) + ")");
    return 0;
}

}  // namespace play
