// SPDX-License-Identifier: Zlib
#include "wav.h"

#include "options.h"
#include "zekhost.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace play {

namespace {

// The sizes are known only at the end: written first with 0, then again.
bool writeHeader(FILE* f, uint32_t dataBytes)
{
    uint8_t h[ZEK_WAV_HEADER];
    zek_wav_header(h, dataBytes);
    return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

}  // namespace

int renderWav(Session& s, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return fail(3, "Could not open: " + path);
    bool failed = !writeHeader(out, 0);
    std::vector<int16_t> buf(s.block);  // int16_t storage keeps the engine's samples aligned
    while (!failed && !s.finished.load(std::memory_order_relaxed)) {
        postDue(s);                              // the game thread's turn
        const size_t n = render(s, buf.data());  // the audio output's turn: little-endian samples
        failed = std::fwrite(buf.data(), 1, n * 2, out) != n * 2;
    }
    if (!failed) failed = std::fseek(out, 0, SEEK_SET) != 0 || !writeHeader(out, uint32_t(s.rendered * 2));
    if (std::fclose(out) != 0) failed = true;
    if (failed) {
        // A cut-off WAV would pass for a short render. Only a file goes,
        // never a device the output was pointed at.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
        return fail(3, "Could not write: " + path);
    }
    return 0;
}

}  // namespace play
