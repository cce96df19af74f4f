// SPDX-License-Identifier: Zlib
// A compiled score as the files zekmml writes: raw records, C source and its
// declaration.
#include "mml.h"

#include <algorithm>
#include <string>

namespace zek::mml {

namespace {

const char* typeName(uint8_t type)
{
    static const char* const kNames[] = {nullptr,      "NOTE_ENV1",  "NOTE_ENV2",   "NOTE_VOL",
                                         "NOTE_MVOL",  "NOTE_KEYON", "NOTE_KEYOFF", "NOTE_WAIT",
                                         "NOTE_PDOWN", "NOTE_JUMP",  "NOTE_NOP"};
    return type >= 1 && type <= NOTE_NOP ? kNames[type] : nullptr;
}

// Words a compiler takes for its own: the keywords of C17, C23 and C++ (a C++
// game includes the declaration too), and the macros GCC and clang predefine
// without an underscore; then what zemint.h and the standard headers it
// includes declare, beside the families headerName() knows.
constexpr std::string_view kTaken =
    " alignas alignof auto bool break case char const constexpr continue default do double else enum "
    "extern false float for goto if inline int long nullptr register restrict return short signed sizeof "
    "static static_assert struct switch thread_local true typedef typeof typeof_unqual union unsigned "
    "void volatile while and and_eq asm bitand bitor catch class co_await co_return co_yield compl "
    "concept const_cast consteval constinit decltype delete dynamic_cast explicit export friend mutable "
    "namespace new noexcept not not_eq operator or or_eq private protected public reinterpret_cast "
    "requires static_cast template this throw try typeid typename using virtual xor xor_eq linux unix "
    "i386 NULL offsetof unreachable TONE1 TONE2 TONE3 TONE4 eff_pos eff_flag zem_getmute zekbuf ZEMINT_H ";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether a name is one the headers may define: stdint.h's limits and
// constants (INT..._MAX, SIZE_MAX and the like), what POSIX keeps for types
// (..._t), zemint.h's prefixes.
bool headerName(std::string_view name)
{
    const bool limit = endsWith(name, "_MAX") || endsWith(name, "_MIN") || endsWith(name, "_WIDTH");
    for (const char* family : {"INT", "UINT", "PTRDIFF_", "SIZE_", "SIG_ATOMIC_", "WCHAR_", "WINT_"})
        if (startsWith(name, family) && (limit || endsWith(name, "_C"))) return true;
    return endsWith(name, "_t") || startsWith(name, "NOTE_") || startsWith(name, "ZEK_");
}

// The name's file comment: the input's last path component, where nothing can
// end the comment early.
std::string fileComment(const std::string& name, const std::string& input, const char* what)
{
    std::string from = input.substr(input.find_last_of('/') + 1);
    for (size_t at; (at = from.find("*/")) != std::string::npos;) from.replace(at, 2, "* /");
    return "/* " + name + ": " + what + ", compiled by zekmml from " + from + ". */\n";
}

std::string declarations(const std::string& name)
{
    return "extern const _NOTE " + name + "[];\nextern const uint32_t " + name + "_length; /* records */\n";
}

}  // namespace

std::string cNameProblem(std::string_view name)
{
    if (name.empty() || name.size() > kMaxCName)
        return "NAME must be 1 to " + std::to_string(kMaxCName) + " characters long";
    const auto cChar = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if ((name[0] >= '0' && name[0] <= '9') || !std::all_of(name.begin(), name.end(), cChar))
        return "NAME must be a C name (letters, digits, _)";
    if (name[0] == '_' || name.find("__") != std::string_view::npos || name.back() == '_')
        return "NAME must not start or end with _ nor hold __ (C keeps such names for itself)";
    if (kTaken.find(" " + std::string(name) + " ") != std::string_view::npos || headerName(name))
        return "NAME is taken by C, C++ or the headers the file includes";
    return "";
}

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
    std::string out = fileComment(name, input, "a zek score") + "#include \"zemint.h\"\n\n" + declarations(name) +
                      "\nconst _NOTE " + name + "[] = {\n";
    for (const _NOTE& n : notes) {
        const char* type = typeName(n.type);
        out += "    {" + (type ? std::string(type) : std::to_string(n.type)) + ", " + std::to_string(n.op1) + ", " +
               std::to_string(n.op2) + ", " + std::to_string(n.op3) + ", " + std::to_string(n.val) + "u},\n";
    }
    return out + "};\nconst uint32_t " + name + "_length = " + std::to_string(notes.size()) + "; /* records */\n";
}

std::string cHeader(const std::string& name, const std::string& input)
{
    const std::string guard = "ZEK_SCORE_" + name + "_H";
    return fileComment(name, input, "the declaration of a zek score") + "#ifndef " + guard + "\n#define " + guard +
           "\n\n#include \"zemint.h\"\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
           "/* The score's records, the last a wait of 0, for zek_host_score. The engine\n"
           " * only reads a score: a game that sets _psg.notes itself may cast the const away. */\n" +
           declarations(name) + "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

}  // namespace zek::mml
