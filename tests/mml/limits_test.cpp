// SPDX-License-Identifier: Zlib
// Texts made at the compiler's limits, and past them: the largest text, the
// deepest macros, includes and repeats, the most records, and texts that
// would take time with the square of their size done naively. Each compiles
// into a score the engine can walk, or ends in the errors it should, at most
// the first 100 and a count. (The suite's time limit is what holds the time.)
#include "checks.h"
#include "mml.h"
#include "zekhost.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace zekscore;

namespace {

std::string repeated(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t k = 0; k < n; ++k) out += s;
    return out;
}

// Macros m0 to m<n>, each using the next, the last a note, m0 played.
std::string macroChain(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k) s += "#macro m" + std::to_string(k) + " $m" + std::to_string(k + 1) + "\n";
    return s + "#macro m" + std::to_string(n) + " c\nA $m0\n";
}

// Files f0.mml to f<n>.mml, each including the next (`copies` times), the last a note.
zek::mml::ReadFile fileChain(int n, int copies)
{
    return [n, copies](const std::string& path, std::string& text, std::string& why) {
        const size_t at = path.rfind('f');
        const int k = at == std::string::npos ? -1 : std::atoi(path.c_str() + at + 1);
        if (k < 0 || k > n) {
            why = "no such file";
            return false;
        }
        text = k == n ? "A c16 x\n" : repeated("#include \"f" + std::to_string(k + 1) + ".mml\"\n", size_t(copies));
        return true;
    };
}

struct Case {
    const char* what;
    std::function<std::string()> text;
    zek::mml::ReadFile read;
    std::string first;  // the first error, "" for none
    size_t errors;
};

TEST(Limits, TextsAtEveryLimitCompileOrEndInTheirErrors)
{
    const size_t text = zek::mml::kMaxText;
    const Case cases[] = {
        {"the largest text", [&] { return "A c\n;" + std::string(text - 5, 'x'); }, nullptr, "", 0},
        {"a byte more", [&] { return "A c\n;" + std::string(text - 4, 'x'); }, nullptr,
         "2:1048573: the text goes on past 1 MiB", 1},
        {"the largest text of notes", [&] { return "A l64 " + std::string(text - 6, 'c'); }, nullptr,
         "1:1000006: the piece plays more than 1000000 commands", 1},
        {"macros 16 deep", [] { return macroChain(15); }, nullptr, "", 0},
        {"macros 17 deep", [] { return macroChain(16); }, nullptr,
         "16:12: macros nested more than 16 deep: $m16 would be the 17th", 1},
        {"45,000 macros in a chain", [] { return macroChain(45000); }, nullptr,
         "16:12: macros nested more than 16 deep: $m16 would be the 17th", 1},
        {"30,000 macros, each used",
         [] {
             std::string s;
             for (int k = 0; k < 30000; ++k) s += "#macro m" + std::to_string(k) + " c64\n";
             for (int k = 0; k < 30000; ++k) s += "A $m" + std::to_string(k) + "\n";
             return s;
         },
         nullptr, "", 0},
        {"includes 16 deep", [] { return std::string("#include \"f0.mml\"\n"); }, fileChain(15, 1),
         "1:7: unknown command 'x' (a drum letter needs its #drum line)", 1},
        {"includes 17 deep", [] { return std::string("#include \"f0.mml\"\n"); }, fileChain(16, 1),
         "1:1: includes nested more than 16 deep", 1},
        // Two includes of the next file in each: the copies of the one error
        // counted, until the copies reach 1 MiB and each include after says so.
        {"a diamond of includes", [] { return std::string("#include \"f0.mml\"\n"); }, fileChain(15, 2),
         "1:7: unknown command 'x' (a drum letter needs its #drum line) (22803 more times after this)", 9},
        {"repeats 349,000 deep", [&] { return "A " + repeated("[", 349000) + "c" + repeated("]1", 349000); }, nullptr,
         "", 0},
        {"500,000 unclosed repeats", [] { return "A " + repeated("[", 500000); }, nullptr, "1:3: [ without ]", 101},
        {"the most records", [] { return std::string("#env e 1 [0 100]\nA %e t1 v10 c1 c1"); }, nullptr, "", 0},
        {"a macro that uses itself everywhere",
         [] { return "#macro r " + repeated("$r ", 120000) + "\nA " + repeated("$r ", 120000); }, nullptr,
         "1:10: macro $r uses itself (16 more times after this)", 101},
        {"ties after a long wait", [] { return "A c " + repeated("[", 150000) + repeated("o4^", 100000); }, nullptr,
         "1:5: [ without ]", 101},
        {"volumes before a tie", [] { return "A c " + repeated("v1 ", 300000) + "^4"; }, nullptr, "", 0},
        {"tempo changes", [] { return "A " + repeated("t120 ", 200000) + "c"; }, nullptr, "", 0},
        {"tempo changes between notes", [] { return "A " + repeated("t120 c192 t121 c192 ", 40000); }, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string t = c.text();
        ASSERT_LE(t.size(), text + 1);
        const Score s = compile(t, "song.mml", c.read);
        EXPECT_EQ(s.errors.size(), c.errors);
        if (s.errors.empty()) {
            std::string why;
            EXPECT_TRUE(engineSafe(s.notes, why)) << why;
            EXPECT_LE(s.notes.size(), size_t(ZEK_SCORE_MAX));
            continue;
        }
        const zek::mml::Error& e = s.errors[0];
        EXPECT_EQ(std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.message, c.first);
        if (s.errors.size() > 100) {
            EXPECT_NE(s.errors.back().message.find("more errors from here on"), std::string::npos);
        }
    }
}

}  // namespace
