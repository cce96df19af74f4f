// SPDX-License-Identifier: Zlib
// libpng reports errors by a longjmp out of its calls. The functions that set
// the jump point (decode, encode) and the callbacks it can pass through hold
// only trivially destructible locals, so the jump skips no destructor; what
// must outlive it lives in the caller's frame.
#include "pngfile.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace zek::chr {

namespace {

// The callbacks' view of the input, and the last error libpng reported.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
    char message[160];
};

struct Sink {
    std::vector<uint8_t>* out;
    bool full;  // an append failed for want of memory
    char message[160];
};

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    char* to = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(to, 160, "%s", message);
    png_longjmp(png, 1);
}

// Warnings (a doubtful colour profile, a misplaced optional chunk) say
// nothing about the palette or the indices.
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep to, size_t n)
{
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->size - s->at) png_error(png, "the file ends early");
    std::memcpy(to, s->data + s->at, n);
    s->at += n;
}

void onWrite(png_structp png, png_bytep from, size_t n)
{
    Sink* s = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        s->out->insert(s->out->end(), from, from + n);
    } catch (...) {
        s->full = true;
    }
    if (s->full) png_error(png, "out of memory");
}

void onFlush(png_structp) {}

// What decode() takes out of a file, kept in the caller's frame.
struct Raw {
    PngFault stop;
    png_uint_32 width, height;
    int type;
    int depth;
    int entries;
    png_color plte[256];
    int alphas;
    uint8_t alpha[256];
    uint8_t pixels[kMaxSide * kMaxSide];        // indices
    uint8_t rgba[kMaxSide * kMaxSide * 4 * 2];  // or red, green, blue, alpha, 8 or 16 bits each
    png_bytep rows[kMaxSide];
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// What the chunks before the pixels say that libpng does not: an animation,
// and a tRNS longer than the palette, which libpng drops whole. Damage is
// left to libpng, which reads the same chunks after this.
struct Chunks {
    bool animated = false;
    uint32_t frames = 0;
    size_t plte = 0;            // palette entries
    std::vector<uint8_t> trns;  // the tRNS chunk's bytes
};

Chunks scan(const uint8_t* data, size_t size)
{
    Chunks c;
    for (size_t at = 8; at + 8 <= size;) {
        const uint32_t n = be32(data + at);
        const uint8_t* type = data + at + 4;
        if (n > size - at - 8 || std::memcmp(type, "IDAT", 4) == 0) break;
        const uint8_t* body = data + at + 8;
        if (std::memcmp(type, "acTL", 4) == 0 && n >= 4) c.animated = true, c.frames = be32(body);
        if (std::memcmp(type, "PLTE", 4) == 0) c.plte = n / 3;
        if (std::memcmp(type, "tRNS", 4) == 0) c.trns.assign(body, body + n);
        at += size_t(n) + 12;
    }
    return c;
}

// False when libpng reported an error (in the source's message).
bool decode(png_structp png, png_infop info, Raw& raw)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // A damaged chunk is damage, whichever chunk it is: libpng would only
    // warn about an optional one and drop it.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Any size passes libpng, so that a large picture is told apart from a
    // damaged one; the pixels are not read before the size is checked.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    int depth = 0;
    png_get_IHDR(png, info, &raw.width, &raw.height, &depth, &raw.type, nullptr, nullptr, nullptr);
    raw.depth = depth;
    if (raw.width > png_uint_32(kMaxSide) || raw.height > png_uint_32(kMaxSide)) {
        raw.stop = PngFault::kTooLarge;
        return true;
    }
    if (raw.type != PNG_COLOR_TYPE_PALETTE) {
        // Every kind as red, green, blue and alpha at its own depth (8 or 16).
        png_set_expand(png);  // grey below 8 bits to 8, a tRNS colour key to alpha
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t stride = size_t(raw.width) * (depth == 16 ? 8 : 4);
        for (png_uint_32 y = 0; y < raw.height; ++y) raw.rows[y] = raw.rgba + y * stride;
        png_read_image(png, raw.rows);
        png_read_end(png, nullptr);
        return true;
    }
    png_colorp plte = nullptr;
    if (!png_get_PLTE(png, info, &plte, &raw.entries)) png_error(png, "no palette");
    std::memcpy(raw.plte, plte, sizeof(png_color) * size_t(raw.entries));
    png_bytep alpha = nullptr;
    if (png_get_tRNS(png, info, &alpha, &raw.alphas, nullptr) && alpha)
        std::memcpy(raw.alpha, alpha, size_t(raw.alphas = std::min(raw.alphas, 256)));
    png_set_packing(png);  // 1, 2 and 4 bits to a byte each, indices unchanged
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    for (png_uint_32 y = 0; y < raw.height; ++y) raw.rows[y] = raw.pixels + y * raw.width;
    png_read_image(png, raw.rows);
    png_read_end(png, nullptr);  // the chunks after the pixels, to the end mark, with their checksums
    return true;
}

const char* typeName(int type)
{
    switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey with alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "unknown";
    }
}

PngRead fault(PngFault f, std::string why)
{
    PngRead r;
    r.fault = f;
    r.why = std::move(why);
    return r;
}

// A grey or RGB picture's colours as a palette in the order they first
// appear; alpha 0 is one colour whatever the rest says.
PngRead fromColours(const Raw& raw)
{
    const bool wide = raw.depth == 16;
    const size_t n = size_t(raw.width) * raw.height;
    std::map<uint32_t, int> index;  // red << 16 | green << 8 | blue, or kClear
    const uint32_t kClear = 1u << 24;
    PngRead r;
    r.indexed = false;
    Picture& p = r.picture;
    p.width = int(raw.width);
    p.height = int(raw.height);
    p.pixels.resize(n);
    bool partial[256] = {};
    for (size_t i = 0; i < n; ++i) {
        uint32_t c[4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t* s = raw.rgba + (wide ? 8 : 4) * i + (wide ? 2 : 1) * size_t(k);
            if (wide && s[0] != s[1])
                return fault(PngFault::kNotIndexed, std::string("not an indexed PNG: its pixels are ") +
                                                        typeName(raw.type) +
                                                        " at 16 bits a sample, which 8 bits do not hold exactly; "
                                                        "save it at 8 bits or with a palette (indexed colour)");
            c[k] = s[0];
        }
        const uint32_t key = c[3] == 0 ? kClear : c[0] << 16 | c[1] << 8 | c[2];
        const auto found = index.emplace(key, int(index.size()));
        const int e = found.first->second;
        if (e > 255) continue;  // counted, to say how many there are
        p.pixels[i] = uint8_t(e);
        if (found.second) {
            p.palette[4 * e] = uint8_t(c[2]);
            p.palette[4 * e + 1] = uint8_t(c[1]);
            p.palette[4 * e + 2] = uint8_t(c[0]);
            if (key == kClear) r.clear.push_back(e);
        }
        if (c[3] < 255) partial[e] = true;
    }
    if (index.size() > 256)
        return fault(PngFault::kNotIndexed, std::string("not an indexed PNG: its pixels are ") + typeName(raw.type) +
                                                " of " + std::to_string(index.size()) +
                                                " colours, more than the 256 a palette holds; save it with a "
                                                "palette of at most 256 (indexed colour)");
    r.entries = int(index.size());
    for (int e = 0; e < r.entries; ++e)
        if (partial[e]) r.transparent.push_back(e);
    return r;
}

}  // namespace

PngRead fromPng(const uint8_t* data, size_t size)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return fault(PngFault::kBroken, "not a PNG file (it does not begin with the PNG signature)");
    const Chunks chunks = scan(data, size);
    if (chunks.animated)
        return fault(PngFault::kAnimated, "an animated PNG (" + std::to_string(chunks.frames) +
                                              " frames): zekchr reads one picture; export the frames as "
                                              "pictures of their own, or side by side as one sheet");
    Source source{data, size, 0, ""};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source.message, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    auto raw = std::make_unique<Raw>();
    const bool started = info != nullptr;
    bool ok = false;
    if (started) {
        png_set_read_fn(png, &source, onRead);
        ok = decode(png, info, *raw);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (!started) return fault(PngFault::kBroken, "libpng could not start (out of memory)");
    if (!ok) return fault(PngFault::kBroken, std::string("damaged PNG: ") + source.message);

    if (raw->stop == PngFault::kTooLarge)
        return fault(raw->stop,
                     std::to_string(raw->width) + " x " + std::to_string(raw->height) + " is larger than 256 x 256");
    if (raw->type != PNG_COLOR_TYPE_PALETTE) return fromColours(*raw);

    PngRead r;
    r.entries = raw->entries;
    Picture& p = r.picture;
    p.width = int(raw->width);
    p.height = int(raw->height);
    for (int e = 0; e < raw->entries; ++e) {
        p.palette[4 * e] = raw->plte[e].blue;
        p.palette[4 * e + 1] = raw->plte[e].green;
        p.palette[4 * e + 2] = raw->plte[e].red;
    }
    if (raw->alphas == 0 && chunks.trns.size() > size_t(raw->entries) && chunks.plte == size_t(raw->entries)) {
        // libpng dropped a tRNS longer than the palette: its first entries
        // still say what the picture meant.
        r.longTrns = int(chunks.trns.size()) - raw->entries;
        raw->alphas = raw->entries;
        std::memcpy(raw->alpha, chunks.trns.data(), size_t(raw->entries));
    }
    for (int e = 0; e < raw->alphas; ++e) {
        if (raw->alpha[e] < 255) r.transparent.push_back(e);
        if (raw->alpha[e] == 0) r.clear.push_back(e);
    }
    p.pixels.assign(raw->pixels, raw->pixels + raw->width * raw->height);
    bool seen[256] = {};
    for (uint8_t i : p.pixels) seen[i] = true;
    for (int e = raw->entries; e < 256; ++e)
        if (seen[e]) r.beyond.push_back(e);
    return r;
}

namespace {

bool encode(png_structp png, png_infop info, const Canvas& canvas, const png_color (&plte)[256], int transparent)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, 256);
    png_byte alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    if (transparent >= 0 && transparent < 256) {
        alpha[transparent] = 0;
        png_set_tRNS(png, info, alpha, transparent + 1, nullptr);
    }
    png_write_info(png, info);
    for (int y = 0; y < canvas.height; ++y) png_write_row(png, canvas.pixels.data() + size_t(y) * size_t(canvas.width));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool toPng(const Canvas& canvas, const uint8_t (&palette)[kPaletteBytes], std::vector<uint8_t>& out, std::string& why,
           int transparent)
{
    png_color plte[256];
    for (int e = 0; e < 256; ++e) plte[e] = {palette[4 * e + 2], palette[4 * e + 1], palette[4 * e]};
    out.clear();
    Sink sink{&out, false, ""};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink.message, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool started = info != nullptr;
    bool ok = false;
    if (started) {
        png_set_write_fn(png, &sink, onWrite, onFlush);
        ok = encode(png, info, canvas, plte, transparent);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) why = started ? std::string(sink.message) : "libpng could not start (out of memory)";
    return ok;
}

}  // namespace zek::chr
