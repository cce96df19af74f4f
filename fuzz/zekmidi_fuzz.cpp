// SPDX-License-Identifier: Zlib
// The MIDI reader and the conversion to MML on arbitrary bytes. The first
// byte picks the options (bits 0-2 the grid, 0: chosen from the file; bit 3 --drums, bits 4-5 a --map),
// the rest is the file. Whatever the bytes, convert() returns. A refused file
// has one printable line naming a byte inside it (or none), and no text. An
// accepted one gives text that the score compiler takes without an error
// (unless a warning says it is too large for it: text, commands, time), into a
// score the engine can walk, and warnings of one printable line each, the
// dropped notes counted; that text performed and written as MIDI again holds
// every note the score plays; the file read is written again and reads back
// with as many notes.
#include "check.h"
#include "from_score.h"
#include "midi.h"
#include "mml.h"
#include "perform.h"
#include "smf.h"
#include "zekhost.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using zekfuzz::check;

void printable(const std::string& line, const char* what)
{
    check(!line.empty(), what, "empty");
    for (char c : line) check(c >= 0x20 && c < 0x7f, what, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const int kGrids[8] = {0, 12, 24, 48, 64, 192, 1, 7};  // 0: chosen from the file
    static const char* const kMaps[4] = {"", "A=1,B=2,C=c10", "F=t2,E=2,D=c1", "A=c10,B=c10,C=3"};
    zek::midi::Options o;
    o.grid = kGrids[data[0] & 7];
    o.drums = data[0] & 8;
    std::string why;
    check(zek::midi::parseMap(kMaps[data[0] >> 4 & 3], o.map, why) || !(data[0] >> 4 & 3), "a map refused", why);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const zek::midi::Conversion c = zek::midi::convert(bytes, o);
    if (!c.ok) {
        printable(c.error.what, "an error that is not one printable line");
        check(c.error.offset == SIZE_MAX || c.error.offset <= bytes.size(), "an error past the end of the file");
        check(c.text.empty() && c.warnings.empty(), "text or warnings with an error");
        return 0;
    }
    size_t dropped = 0;
    bool tooLarge = false;  // for the score compiler: warned
    for (const std::string& w : c.warnings) {
        printable(w, "a warning that is not one printable line");
        dropped += w.find(" dropped: no track is free") != std::string::npos;
        const size_t more = w.find(" more notes dropped not listed");  // the rest of them, counted
        if (more != std::string::npos) dropped += std::stoul(w.substr(0, more));
        tooLarge = tooLarge || w.find("cut the song in parts") != std::string::npos;
    }
    check(dropped == c.dropped, "dropped notes not counted as warned");
    check(tooLarge || c.text.size() <= zek::mml::kMaxText, "text too long for the compiler, not warned");

    if (!tooLarge) {
        const zek::mml::Score s = zek::mml::compile(c.text);
        std::string errors;
        for (const auto& e : s.errors) errors += zek::mml::format("out", e) + "\n";
        check(s.errors.empty(), "text the score compiler refuses", errors + c.text);
        char err[256] = "";
        check(zek_check_score(s.notes.data(), uint32_t(s.notes.size()), err, sizeof err),
              "a score the engine cannot walk safely", err);
        // And back to MIDI: every note the score plays is in the file.
        const zek::mml::Performance p = zek::mml::perform(c.text, 1);
        check(p.errors.empty(), "perform refuses what compile took");
        size_t keyOns = 0;
        for (const _NOTE& n : s.notes) keyOns += n.type == NOTE_KEYON;
        check(p.notes.size() == keyOns, "perform lists other notes than the score plays");
        zek::midi::Song back;
        zek::midi::ReadError e;
        const zek::midi::Written w = zek::midi::fromScore(p, "out.mml");
        if (w.error.empty()) {  // else past a limit of the reader, and so not written
            check(zek::midi::read(w.bytes, back, e), "fromScore writes a bad file", e.what);
            check(back.notes.size() == keyOns, "notes lost on the way back to MIDI");
        }
    }

    zek::midi::Song song, again;
    zek::midi::ReadError e;
    check(zek::midi::read(bytes, song, e), "read refuses what convert took");
    check(zek::midi::read(zek::midi::write(song), again, e), "the file written again does not read", e.what);
    check(again.notes.size() == song.notes.size(), "notes lost in writing the file again");
    return 0;
}
