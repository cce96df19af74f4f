// SPDX-License-Identifier: Zlib
// A compiled score as the files zekmml writes: raw records and C source.
#include "mml.h"

#include <cinttypes>
#include <cstdio>

namespace zek::mml {

namespace {

const char* typeName(uint8_t type)
{
    static const char* const kNames[] = {nullptr,      "NOTE_ENV1",  "NOTE_ENV2",   "NOTE_VOL",
                                         "NOTE_MVOL",  "NOTE_KEYON", "NOTE_KEYOFF", "NOTE_WAIT",
                                         "NOTE_PDOWN", "NOTE_JUMP",  "NOTE_NOP"};
    return type >= 1 && type <= NOTE_NOP ? kNames[type] : nullptr;
}

}  // namespace

std::string records(const std::vector<_NOTE>& notes)
{
    std::string out;
    for (const _NOTE& n : notes) {
        const char r[8] = {char(n.type), char(n.op1),      char(n.op2),       char(n.op3),
                           char(n.val),  char(n.val >> 8), char(n.val >> 16), char(n.val >> 24)};
        out.append(r, 8);
    }
    return out;
}

std::string cSource(const std::string& name, const std::string& input, const std::vector<_NOTE>& notes)
{
    std::string from = input.substr(input.find_last_of('/') + 1);
    for (size_t at; (at = from.find("*/")) != std::string::npos;) from.replace(at, 2, "* /");
    std::string out = "/* " + name + ": a zek score, compiled by zekmml from " + from + ". */\n" +
                      "#include \"zemint.h\"\n\n_NOTE " + name + "[] = {\n";
    char line[96];
    for (const _NOTE& n : notes) {
        std::snprintf(line, sizeof line, "    {%s, %u, %u, %u, %" PRIu32 "u},\n", typeName(n.type), n.op1, n.op2, n.op3,
                      n.val);
        out += line;
    }
    std::snprintf(line, sizeof line, "const uint32_t %s_length = %zu; /* records */\n", name.c_str(), notes.size());
    return out + "};\n" + line;
}

}  // namespace zek::mml
