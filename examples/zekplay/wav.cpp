#include "wav.h"

#include "options.h"
#include "zektones.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace play {

namespace {

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The canonical 44-byte header: RIFF, a 16-byte fmt chunk, then data.
bool write_header(FILE* f, uint32_t data_bytes)
{
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);              // PCM
    put16(h + 22, 1);              // mono
    put32(h + 24, ZEK_RATE);
    put32(h + 28, 2 * ZEK_RATE);   // bytes per second
    put16(h + 32, 2);              // bytes per sample frame
    put16(h + 34, 16);             // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

}  // namespace

int render_wav(Session& s, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return fail(3, "Could not open: " + path);
    bool failed = !write_header(out, 0);
    std::vector<int16_t> buf(s.block);  // int16_t storage keeps the engine's samples aligned
    while (!failed && !s.finished.load(std::memory_order_relaxed)) {
        post_due(s);                          // the game thread's turn
        const size_t n = render(s, buf.data());  // the audio output's turn: little-endian samples
        failed = std::fwrite(buf.data(), 1, n * 2, out) != n * 2;
    }
    // The sizes in the header are known only now.
    if (!failed) failed = std::fseek(out, 0, SEEK_SET) != 0 || !write_header(out, uint32_t(s.rendered * 2));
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
