// SPDX-License-Identifier: Zlib
// The score compiler on arbitrary text. Whatever the text, compile() returns.
// With errors there is no score, and every error stands at a line and column
// inside the text it names, with a one-line message, none the same as one of the 8 before it, at most 100
// and a count. Without, the score is one the engine can walk safely (channels 0
// to 5, jumps inside the score, no loop without a wait), it ends with a wait of
// 0 and its waits add up to its length, and every record has an origin inside
// the text it names.
//
// Files to include come from the input itself, never from the file system:
// the parts after each line "%%" are the files in/1.mml, in/2.mml, ...; the
// text before the first such line is in/song.mml, which compile() reads.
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

constexpr char kFolder[] = "in/";

struct Text {
    std::string path;
    std::string_view text;
    std::vector<size_t> lines;  // the length of each line
};

Text text(std::string path, std::string_view t)
{
    Text out{std::move(path), t, std::vector<size_t>(1, 0)};
    for (char c : t) {
        if (c == '\n')
            out.lines.push_back(0);
        else
            ++out.lines.back();
    }
    return out;
}

// The input cut at its "%%" lines: [0] the song, then files 1, 2, ...
std::vector<Text> files(std::string_view input)
{
    std::vector<Text> out;
    const std::string_view cut = "\n%%\n";
    for (size_t from = 0;;) {
        const size_t at = input.find(cut, from);
        const std::string name = out.empty() ? "song" : std::to_string(out.size());
        out.push_back(text(kFolder + name + ".mml", input.substr(from, at == std::string_view::npos ? at : at - from)));
        if (at == std::string_view::npos) return out;
        from = at + cut.size();
    }
}

// Whether line:col names a byte of the text or the end of its line.
bool inside(const std::vector<size_t>& lineLengths, int line, int col)
{
    return line >= 1 && size_t(line) <= lineLengths.size() && col >= 1 &&
           size_t(col) <= lineLengths[size_t(line) - 1] + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<Text> parts = files(std::string_view(reinterpret_cast<const char*>(data), size));
    const zek::mml::ReadFile read = [&](const std::string& path, std::string& out, std::string& why) {
        for (size_t k = 1; k < parts.size(); ++k)
            if (parts[k].path == path) {
                out = std::string(parts[k].text);
                return true;
            }
        why = "no such file";
        return false;
    };
    auto named = [&](const std::string& path) -> const Text* {
        for (const Text& t : parts)
            if (t.path == path) return &t;
        return nullptr;
    };

    const zek::mml::Score s = zek::mml::compile(parts[0].text, parts[0].path, read);

    if (!s.errors.empty()) {
        check(s.notes.empty() && s.origins.empty(), "a score made in spite of errors");
        check(s.errors.size() <= 101, "more than the first 100 errors and a count");
        for (size_t i = 0; i < s.errors.size(); ++i) {
            const zek::mml::Error& e = s.errors[i];
            const Text* t = named(e.file.empty() ? parts[0].path : e.file);
            check(t != nullptr, "an error in a file that was never read", e.file);
            check(inside(t->lines, e.line, e.col), "an error outside the text", zek::mml::format("in", e));
            check(!e.message.empty(), "an empty message");
            for (char c : e.message)
                check(c >= 0x20 && c < 0x7f, "a message that is not one printable line", e.message);
            for (size_t k = 0; k < i && k < 8; ++k) {
                const zek::mml::Error& d = s.errors[i - 1 - k];
                check(d.file != e.file || d.line != e.line || d.col != e.col || d.message != e.message,
                      "an error reported twice", e.message);
            }
        }
        return 0;
    }

    char why[256] = "";
    check(zek_check_score(s.notes.data(), uint32_t(s.notes.size()), why, sizeof why),
          "a score the engine cannot walk safely", why);
    check(s.notes.size() <= ZEK_SCORE_MAX, "more records than a score file holds");
    check(s.origins.size() == s.notes.size(), "not one origin per record");
    const _NOTE& last = s.notes.back();
    check(last.type == NOTE_WAIT && last.val == 0, "the score does not end with a wait of 0");
    uint64_t waited = 0;
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const _NOTE& n = s.notes[i];
        const zek::mml::Origin& o = s.origins[i];
        if (n.type == NOTE_WAIT) waited += n.val;
        check(o.track >= -1 && o.track < ZEK_CHANNELS, "an origin outside the tracks");
        check(o.file >= 0 && size_t(o.file) < s.files.size(), "an origin in no file");
        const Text* t = o.line ? named(s.files[size_t(o.file)]) : nullptr;
        check(o.line == 0 || (t && inside(t->lines, o.line, o.col)), "an origin outside the text");
        check(n.type != NOTE_WAIT || n.val > 0 || i + 1 == s.notes.size(), "a wait of 0 before the end");
        check(n.type != NOTE_NOP || n.op1 != ZEK_TONES_MARK || i == 0, "tone sets named past the first record");
    }
    uint8_t sets[4];
    check(zek_tones_named(s.notes.data(), sets) == (s.notes[0].type == NOTE_NOP && s.notes[0].op1 == ZEK_TONES_MARK),
          "tone sets the host cannot read");
    check(waited == s.length, "the waits do not add up to the length");
    const bool loops = s.notes.size() >= 2 && s.notes[s.notes.size() - 2].type == NOTE_JUMP;
    check(loops == (s.loop >= 0), "a loop without its jump, or a jump without a loop");
    check(!loops || uint64_t(s.loop) < s.length, "a loop without length");
    return 0;
}
