// SPDX-License-Identifier: Zlib
// The score compiler on arbitrary text. Whatever the text, compile() returns.
// With errors there is no score, and every error stands at a line and column
// inside the text with a one-line message, in order. Without, the score is one
// the engine can walk safely (channels 0 to 5, jumps inside the score, no loop
// without a wait), it ends with a wait of 0 and its waits add up to its length,
// and every record has an origin inside the text.
#include "check.h"
#include "mml.h"
#include "zekhost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zekfuzz::check;

// Whether line:col names a byte of the text or the end of its line.
bool inside(const std::vector<size_t>& lineLengths, int line, int col)
{
    return line >= 1 && size_t(line) <= lineLengths.size() && col >= 1 &&
           size_t(col) <= lineLengths[size_t(line) - 1] + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<size_t> lines(1, 0);
    for (char c : text) {
        if (c == '\n')
            lines.push_back(0);
        else
            ++lines.back();
    }

    const zek::mml::Score s = zek::mml::compile(text);

    if (!s.errors.empty()) {
        check(s.notes.empty() && s.origins.empty(), "a score made in spite of errors");
        for (size_t i = 0; i < s.errors.size(); ++i) {
            const zek::mml::Error& e = s.errors[i];
            check(inside(lines, e.line, e.col), "an error outside the text", zek::mml::format("in", e));
            check(!e.message.empty(), "an empty message");
            for (char c : e.message)
                check(c >= 0x20 && c < 0x7f, "a message that is not one printable line", e.message);
            if (i) {
                const zek::mml::Error& d = s.errors[i - 1];
                check(d.line < e.line || (d.line == e.line && d.col <= e.col), "errors out of order");
            }
        }
        return 0;
    }

    char why[256] = "";
    check(zek_check_score(s.notes.data(), uint32_t(s.notes.size()), why, sizeof why),
          "a score the engine cannot walk safely", why);
    check(s.origins.size() == s.notes.size(), "not one origin per record");
    const _NOTE& last = s.notes.back();
    check(last.type == NOTE_WAIT && last.val == 0, "the score does not end with a wait of 0");
    uint64_t waited = 0;
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const _NOTE& n = s.notes[i];
        const zek::mml::Origin& o = s.origins[i];
        if (n.type == NOTE_WAIT) waited += n.val;
        check(o.track >= -1 && o.track < ZEK_CHANNELS, "an origin outside the tracks");
        check(o.line == 0 || inside(lines, o.line, o.col), "an origin outside the text");
        check(n.type != NOTE_WAIT || n.val > 0 || i + 1 == s.notes.size(), "a wait of 0 before the end");
    }
    check(waited == s.length, "the waits do not add up to the length");
    const bool loops = s.notes.size() >= 2 && s.notes[s.notes.size() - 2].type == NOTE_JUMP;
    check(loops == (s.loop >= 0), "a loop without its jump, or a jump without a loop");
    check(!loops || uint64_t(s.loop) < s.length, "a loop without length");
    return 0;
}
