// SPDX-License-Identifier: Zlib
// The sound-effect library on arbitrary input. Bytes that begin with a zero
// byte fill a recipe's values directly (each into its range), so that the
// synthesis meets every corner of the ranges; any other bytes are recipe
// text. Whatever the input, the reader and the synthesis return. With
// errors, every error stands at a line and column inside the text with a
// one-line message, in order. A recipe without errors passes the check,
// reads back the same from its written text, mutates into one that passes
// too, and renders: no more samples than its length and at most
// ZEK_SFX_SAMPLES_MAX, the same with 32-bit and 64-bit inner loops, starting
// at 0 unless it loops, and its loudest sample (or its RMS, with
// volume_of = rms) at the recipe's volume, or silence.
#include "check.h"
#include "sfx_plan.h"
#include "zeksfx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zekfuzz::check;

// Whether line:col names a byte of the text or the end of its line.
bool inside(const std::vector<size_t>& lineLengths, int line, int col)
{
    return line >= 1 && size_t(line) <= lineLengths.size() && col >= 1 &&
           size_t(col) <= lineLengths[size_t(line) - 1] + 1;
}

void checkErrors(const uint8_t* data, size_t size, int count)
{
    std::vector<size_t> lines(1, 0);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.push_back(0);
        else
            ++lines.back();
    }
    ZekSfxRecipe r;
    std::vector<ZekSfxError> errors(static_cast<size_t>(count));
    check(zek_sfx_parse(reinterpret_cast<const char*>(data), size, &r, errors.data(), count) == count,
          "another count of errors the second time");
    for (size_t i = 0; i < errors.size(); ++i) {
        const ZekSfxError& e = errors[i];
        const std::string where = std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.message;
        check(inside(lines, e.line, e.col), "an error outside the text", where);
        check(e.message[0] != 0, "an empty message");
        for (const char* c = e.message; *c; ++c)
            check(*c >= 0x20 && *c < 0x7f, "a message that is not one line", where);
        if (i) {
            const ZekSfxError& d = errors[i - 1];
            check(d.line < e.line || (d.line == e.line && d.col <= e.col), "errors out of order", where);
        }
    }
}

// Each value into its range; the times within half a second, to keep runs short.
ZekSfxRecipe recipeOfBytes(const uint8_t* data, size_t size)
{
    ZekSfxRecipe r;
    zek_sfx_defaults(&r);
    for (int i = 0; i < ZEK_SFX_PARAMS && size_t(8 * i + 8) <= size; ++i) {
        uint64_t v = 0;
        for (int b = 0; b < 8; ++b) v |= uint64_t(data[8 * i + b]) << (8 * b);
        const ZekSfxParam* p = zek_sfx_param(i);
        const bool time = i == ZEK_SFX_ATTACK || i == ZEK_SFX_SUSTAIN || i == ZEK_SFX_DECAY;
        const uint64_t span = uint64_t(time ? 50000 : p->max - p->min) + 1;
        r.value[i] = p->min + int64_t(v % span);
    }
    return r;
}

template <typename Wide> std::vector<int16_t> render(const ZekSfxRecipe& r, uint32_t length)
{
    std::vector<int16_t> out(length);
    std::vector<int32_t> work(length);
    const uint32_t n = zek::sfx::renderAs<Wide>(r, out.data(), work.data());
    check(n <= length, "more samples than the length");
    out.resize(n);
    return out;
}

// A recipe straight from bytes may fail the check (a min_frequency above
// the frequency, no length); it renders all the same.
void checkRecipe(const ZekSfxRecipe& r, bool read)
{
    ZekSfxError e;
    const bool passes = zek_sfx_check(&r, &e) == 0;
    check(passes || !read, "a recipe read without errors fails the check", e.message);
    char text[ZEK_SFX_WRITE_MAX];
    const size_t n = zek_sfx_write(&r, "comment", text, sizeof text);
    check(n < sizeof text, "a written recipe longer than ZEK_SFX_WRITE_MAX");
    if (passes) {
        ZekSfxRecipe back;
        check(zek_sfx_parse(text, n, &back, &e, 1) == 0, "a written recipe that does not read", text);
        check(std::memcmp(&back, &r, sizeof r) == 0, "a written recipe that reads back otherwise", text);
        ZekSfxRecipe mutated = r;
        zek_sfx_mutate(&mutated, uint32_t(n));
        check(zek_sfx_check(&mutated, &e) == 0, "a mutation that fails the check", e.message);
    }

    const uint32_t length = zek_sfx_length(&r);
    check(length <= ZEK_SFX_SAMPLES_MAX, "longer than ZEK_SFX_SAMPLES_MAX");
    const std::vector<int16_t> s = render<int64_t>(r, length);
    check(s == render<int32_t>(r, length), "32-bit and 64-bit loops disagree", text);
    if (s.empty()) return;
    const bool loop = r.value[ZEK_SFX_LOOP] != 0;
    check(s[0] == 0 || loop, "a first sample that is not 0", text);
    int loudest = 0;
    double squares = 0;
    for (int16_t v : s) {
        loudest = std::max(loudest, std::abs(int(v)));
        squares += double(v) * v;
    }
    if (loudest == 0) return;
    const double volume = 32767 * std::pow(10.0, double(r.value[ZEK_SFX_VOLUME]) / 2000);
    if (r.value[ZEK_SFX_VOLUME_OF] == ZEK_SFX_PEAK) {
        check(std::abs(loudest - volume) <= 1, "a loudest sample that is not the volume", text);
        return;
    }
    // By RMS: the volume, or less with the loudest sample at full scale.
    const double rms = std::sqrt(squares / double(s.size()));
    check(loudest < 32768, "a sample beyond full scale", text);
    check(std::abs(rms - volume) <= 0.01 * volume + 1 || (rms < volume && loudest >= 32766),
          "an RMS that is not the volume", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 0) {
        checkRecipe(recipeOfBytes(data + 1, size - 1), false);
        return 0;
    }
    ZekSfxRecipe r;
    const int count = zek_sfx_parse(reinterpret_cast<const char*>(data), size, &r, nullptr, 0);
    if (count > 0)
        checkErrors(data, size, count);
    else
        checkRecipe(r, true);
    return 0;
}
