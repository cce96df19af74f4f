// SPDX-License-Identifier: Zlib
// zekmml's command line, run in this process: the files it writes (or leaves
// alone), what it says and its exit statuses.
#include "tool_test.h"
#include "mml.h"
#include "zekmml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zektest::Result;

// Calls the tool's entry function in this process through zektest::runTool, under the program name
// zekmml. The Result carries the exit status and the texts of standard output and standard error
// apart, which the tests compare exactly.
Result run(const std::vector<std::string>& args) { return zektest::runTool(zekmml, "zekmml", args); }

// Decodes a score file by hand: four single bytes for type, op1, op2 and op3, then val as 32 bits,
// lowest byte first. The val bytes 9D 08 00 00 give 0x89D, which is 2205. Bytes after the last
// whole record are dropped, so 12 bytes yield one record.
std::vector<_NOTE> records(const std::string& file)
{
    std::vector<_NOTE> out;
    for (size_t at = 0; at + 8 <= file.size(); at += 8) {
        // The bytes must be read as unsigned: where char is signed, 0x9D would widen to -99 and
        // set the upper bits of val.
        const unsigned char* r = reinterpret_cast<const unsigned char*>(file.data()) + at;
        // Shifting the bytes together gives the same val on a host of either byte order. The casts
        // come before the shifts because a plain byte would be promoted to int, where a top byte
        // of 128 or more does not fit after a shift by 24.
        out.push_back(_NOTE{r[0], r[1], r[2], r[3],
                            uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16 | uint32_t(r[7]) << 24});
    }
    return out;
}

// Compares the records field by field and in order; two empty lists are the same.
bool same(const std::vector<_NOTE>& a, const std::vector<_NOTE>& b)
{
    // Has to come first: the loop indexes b by the size of a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].op1 != b[i].op1 || a[i].op2 != b[i].op2 || a[i].op3 != b[i].op3 ||
            a[i].val != b[i].val)
            return false;
    return true;
}

// GoogleTest builds a new fixture object for each test. The files() counts below rely on the
// temporary folder being empty when a test starts.
class Tool : public zektest::TempDir {};

// The rest r4 on track B lasts as long as the two eighths c d on track A, so both tracks reach
// their loop point L at the same moment, and both loops are then one eighth long.
const char kSong[] = "ABC t150 l8\nA M20 q4 c d L e\nB v3 @2 r4 L >c ; comment\n";

TEST_F(Tool, WritesTheScoreAsLittleEndianRecords)
{
    writeText("song.mml", kSong);
    const Result r = run({path("song.mml"), path("song.score")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // The expected records come from the library's own compile of the same text, so this checks
    // how the tool writes a score, not what the compiler makes of the notes.
    EXPECT_TRUE(same(records(readText("song.score")), zek::mml::compile(kSong).notes));
    zektest::expectModeOfANewFile(path("song.score"));
    // The two are song.mml and song.score; a leftover working file would make it three.
    EXPECT_EQ(files(), 2u);
}

// Parses the generated C text back into records and compares them with the compiled score, so each
// value has to survive the trip through text.
TEST_F(Tool, WritesCSourceThatDefinesTheScore)
{
    writeText("song.mml", kSong);
    const Result r = run({"--c", "title_song", path("song.mml"), path("song.c")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string c = readText("song.c");
    EXPECT_NE(c.find("#include \"zemint.h\"\n"), std::string::npos) << c;
    // The newline in front pins the definition to the start of a line, so a static before const
    // would fail here.
    EXPECT_NE(c.find("\nconst _NOTE title_song[] = {\n"), std::string::npos) << c;
    // Every record back from its line.
    const std::map<std::string, uint8_t> types = {
        {"NOTE_ENV1", NOTE_ENV1},   {"NOTE_ENV2", NOTE_ENV2},     {"NOTE_VOL", NOTE_VOL},   {"NOTE_MVOL", NOTE_MVOL},
        {"NOTE_KEYON", NOTE_KEYON}, {"NOTE_KEYOFF", NOTE_KEYOFF}, {"NOTE_WAIT", NOTE_WAIT}, {"NOTE_PDOWN", NOTE_PDOWN},
        {"NOTE_JUMP", NOTE_JUMP},   {"NOTE_NOP", NOTE_NOP}};
    std::vector<_NOTE> back;
    std::istringstream lines(c);
    unsigned count = 0;
    for (std::string line; std::getline(lines, line);) {
        // Holds the 15 characters that the %15 in the scan below lets through, and the terminating
        // zero.
        char name[16];
        unsigned a, b, d, v;
        // A result of 5 means that the name and the four numbers were read; other lines of the
        // source stop the scan early and are passed over. A line such as {NOTE_WAIT, 0, 0, 0,
        // 2205u} gives v = 2205. types.at throws on a name missing from the map, which fails the
        // test instead of quietly adding a type 0.
        if (std::sscanf(line.c_str(), "    {%15[A-Z0-9_], %u, %u, %u, %uu},", name, &a, &b, &d, &v) == 5)
            back.push_back(_NOTE{types.at(name), uint8_t(a), uint8_t(b), uint8_t(d), v});
        // Leaves count alone on lines that do not match, so a source without its length line ends
        // with count 0 and fails against the score's size.
        std::sscanf(line.c_str(), "const uint32_t title_song_length = %u;", &count);
    }
    const std::vector<_NOTE> want = zek::mml::compile(kSong).notes;
    EXPECT_TRUE(same(back, want));
    EXPECT_EQ(count, want.size());
}

// One run has to report the faults of both tracks, with lines and columns counted from 1. In "A o9
// c" the error stands at column 4, on the number 9 and not on the o before it.
TEST_F(Tool, ListsEveryErrorAndLeavesTheOutputAsItWas)
{
    writeText("bad.mml", "A o9 c\nB x\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{path("bad.mml"), path("out")},
                                                 std::vector<std::string>{"--c", "s", path("bad.mml"), path("out")}}) {
        // Put back before each run, so that the second form is judged on its own and not on what
        // the first left behind.
        writeText("out", "old");
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, path("bad.mml") + ":1:4: error: octave 9 is out of range (1 to 8)\n" + path("bad.mml") +
                             ":2:3: error: unknown command 'x' (a drum letter needs its #drum line)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readText("out"), "old");
        EXPECT_EQ(files(), 2u);
    }
}

// The status tells the sides apart: 2 when an input cannot be opened or used, 3 when the output
// cannot be written.
TEST_F(Tool, FileFaultsAreOneLineEach)
{
    writeText("song.mml", kSong);
    // Twelve bytes are one record of 8 and half of another, so the size alone makes the file
    // unusable.
    writeText("odd.score", std::string(12, '\0'));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The folder "no" does not exist, so the second case compiles a good song and fails when it
    // comes to writing.
    const Case cases[] = {
        {{path("none.mml"), path("x.score")},
         2,
         path("none.mml") + ": error: cannot open: No such file or directory\n"},
        {{path("song.mml"), path("no/x.score")},
         3,
         path("no/x.score") + ": error: cannot write: No such file or directory\n"},
        {{"--dump", path("odd.score")},
         2,
         path("odd.score") + ": error: not a whole number of 8-byte records (12 bytes)\n"},
        {{"--dump", path("none.score")}, 2, path("none.score") + ": error: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // The two are song.mml and odd.score, both written above, so x.score was not created either.
    EXPECT_EQ(files(), 2u);  // no temporary file left behind
}

// Status 1 stands for a faulty command line. The same usage text goes to standard error after a
// fault, and to standard output with status 0 when --help asks for it.
TEST_F(Tool, CommandLineFaultsShowTheUsage)
{
    const std::string usage =
        "usage: zekmml input.mml output.score | zekmml --c NAME input.mml output.c |\n"
        "       zekmml --h NAME input.mml output.h | zekmml --midi [--loops N] input.mml output.mid |\n"
        "       zekmml --dump input.score [input.mml] | zekmml --levels input.mml   (output - is stdout)\n"
        "       --depfile FILE first: FILE lists the files a compile read, as a Makefile rule for build tools\n";
    // Wrong counts of arguments, an unknown option, --loop in place of --loops, and --depfile with
    // nothing to compile or together with --levels or --midi, which do not take it.
    const std::vector<std::string> cases[] = {
        {},
        {"a.mml"},
        {"a.mml", "b", "c"},
        {"--dump"},
        {"--c", "s", "a.mml"},
        {"-x", "b"},
        {"--levels"},
        {"--levels", "a", "b"},
        {"--dump", "a", "b", "c"},
        {"--midi", "a.mml"},
        {"--midi", "--loop", "2", "a.mml", "b.mid"},
        {"--depfile", "d"},
        {"--depfile", "d", "a.mml"},
        {"--depfile", "d", "--levels", "a.mml"},
        {"--depfile", "d", "--midi", "a.mml", "b.mid"},
    };
    for (const std::vector<std::string>& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(r.out, "");
    }
    // The form is right and just the value is bad, so the answer is one line with the range and
    // the value instead of the usage. 0 lies just below the lowest number taken.
    const Result loops = run({"--midi", "--loops", "0", "a.mml", "a.mid"});
    EXPECT_EQ(loops.status, 1);
    EXPECT_EQ(loops.err, "zekmml: error: --loops takes a number from 1 to 999, not '0'\n");
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(files(), 0u);
}

// Names that would not compile, or would clash with what C, C++ or the
// included headers declare, are usage faults: nothing is read or written.
TEST_F(Tool, NamesThatCannotNameAScoreInCAreRefused)
{
    // The four reasons a name can be refused; each case below is paired with the one reason it
    // must get.
    const std::string cName = "NAME must be a C name (letters, digits, _)";
    const std::string length = "NAME must be 1 to 56 characters long";
    const std::string reserved = "NAME must not start or end with _ nor hold __ (C keeps such names for itself)";
    const std::string taken = "NAME is taken by C, C++ or the headers the file includes";
    // The empty name counts as a wrong length, not as bad characters, and 57 is one past the
    // limit. In the taken group, class is a C++ keyword, unix is a macro that some compilers
    // predefine, and song_t falls under the _t ending that POSIX keeps for itself. The name int8,
    // without that ending, is accepted in the compile test further down.
    const std::pair<std::string, std::string> cases[] = {
        {"9lives", cName},
        {"title-song", cName},
        {"caf\xc3\xa9", cName},
        {"", length},
        {std::string(57, 'a'), length},
        {"_Foo", reserved},
        {"_tune", reserved},
        {"a__b", reserved},
        {"song_", reserved},
        {"int", taken},
        {"static_assert", taken},
        {"class", taken},
        {"unix", taken},
        {"NULL", taken},
        {"uint8_t", taken},
        {"song_t", taken},
        {"INT8_MAX", taken},
        {"UINT64_C", taken},
        {"SIZE_MAX", taken},
        {"NOTE_KEYON", taken},
        {"ZEK_RATE", taken},
        {"TONE1", taken},
        {"zekbuf", taken},
        {"eff_pos", taken},
    };
    for (const auto& [name, why] : cases) {
        // The source and the header define and declare the same name, so both modes must refuse it
        // with the same words.
        for (const char* mode : {"--c", "--h"}) {
            SCOPED_TRACE(std::string(mode) + " " + name);
            // a.mml does not exist. A missing input would give status 2, so status 1 shows that
            // the name is checked before the input is opened.
            const Result r = run({mode, name, path("a.mml"), path("a.c")});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "zekmml: error: " + why + ", not '" + name + "'\n");
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(files(), 0u);
}

// Each output form sent to - must match what the library builds for the same song, byte for byte,
// with nothing added to standard output.
TEST_F(Tool, DashIsStandardOutput)
{
    writeText("song.mml", kSong);
    const zek::mml::Score s = zek::mml::compile(kSong);
    const Result score = run({path("song.mml"), "-"});
    EXPECT_EQ(score.status, 0);
    // This is the library's encoder, from _NOTE records to bytes; the records function at the top
    // of this file goes the other way.
    EXPECT_EQ(score.out, zek::mml::records(s.notes));
    const Result c = run({"--c", "song", path("song.mml"), "-"});
    EXPECT_EQ(c.status, 0);
    // The input path is passed just as it stood on the command line, because the tool hands the
    // same path to cSource.
    EXPECT_EQ(c.out, zek::mml::cSource("song", path("song.mml"), s.notes));
    const Result h = run({"--h", "song", path("song.mml"), "-"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, zek::mml::cHeader("song", path("song.mml")));
    EXPECT_EQ(score.err + c.err + h.err, "");
    EXPECT_EQ(files(), 1u);  // song.mml alone: no file named -
}

// The writer takes any record: a type it has no name for goes out as its number.
TEST(CSource, RecordsOfUnknownTypeAreWrittenAsNumbers)
{
    const std::string c = zek::mml::cSource("s", "in.mml", {_NOTE{0, 1, 2, 3, 4}, _NOTE{200, 0, 0, 0, 7}});
    // The search text runs on to the closing brace, so the two records must be neighbours and the
    // last ones in the array.
    EXPECT_NE(c.find("\n    {0, 1, 2, 3, 4u},\n    {200, 0, 0, 0, 7u},\n};\n"), std::string::npos) << c;
}

#ifdef ZEK_C_COMPILER
// The source and the declaration compile as C, and the declaration as C++,
// for the shortest and the longest names taken: a C game that includes the
// header links the source and finds the score whole.
TEST_F(Tool, CSourceAndDeclarationCompileAndLink)
{
    writeText("song.mml", kSong);
    // Hides the decoding function of the same name for the rest of this test.
    const size_t records = zek::mml::compile(kSong).notes.size();
    // One character is the shortest name and 56 the longest. The fourth name is also 56 long: L,
    // 54 zeros and z. With _length added, the longest names make identifiers of 63 characters.
    for (const std::string& name : {std::string("s"), std::string("title_song"), std::string(56, 'x'),
                                    "L" + std::string(54, '0') + "z", std::string("int8")}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run({"--c", name, path("song.mml"), path("score.c")}).status, 0);
        ASSERT_EQ(run({"--h", name, path("song.mml"), path("score.h")}).status, 0);
        // Including the header twice shows that a second inclusion does no harm. For the name s
        // the program returns 0 if s_length equals the compiled count and s[s_length - 1] is a
        // NOTE_WAIT, the record a score ends with; otherwise it returns 1.
        writeText("main.c", "#include \"score.h\"\n#include \"score.h\"\n"
                            "int main(void) { return " +
                                name + "_length == " + std::to_string(records) + " && " + name + "[" + name +
                                "_length - 1].type == NOTE_WAIT ? 0 : 1; }\n");
        // With -Werror a mere warning about the generated text fails the test. The -I folder is
        // where the compiler looks for zemint.h.
        const std::string flags = " -Wall -Wextra -Werror -I" + std::string(ZEK_ZEMINT_DIR) + " ";
        const std::string c = std::string(ZEK_C_COMPILER) + " -std=c11 -pedantic" + flags + path("main.c") + " " +
                              path("score.c") + " -o " + path("game") + " 2>&1";
        // Must stop the test on failure: the game built for the name before would still be in the
        // folder and would run in place of this one.
        ASSERT_EQ(std::system(c.c_str()), 0) << c;
        EXPECT_EQ(std::system(path("game").c_str()), 0);
        // The option -x c++ has main.c read as C++ despite its ending, and -fsyntax-only stops
        // before linking, so this checks the header alone.
        const std::string cxx =
            std::string(ZEK_CXX_COMPILER) + " -std=c++17 -fsyntax-only -x c++" + flags + path("main.c") + " 2>&1";
        EXPECT_EQ(std::system(cxx.c_str()), 0) << cxx;
    }
}
#endif

TEST_F(Tool, DumpListsEveryRecordWithItsTimeAndLine)
{
    // At t150 an eighth lasts 0.2 s, which is 4410 samples at 22050 a second, and q4 holds the key
    // for half of it, 2205. E10 is 10 ms, or 220.5 samples, shown as 221; P12 is 22050 / 12 =
    // 1837.5, shown as 1838.
    writeText("song.mml", "#tones square noise saw soft\nA t150 l8 q4 M20 c L P12 @2 E10,0 d");
    ASSERT_EQ(run({path("song.mml"), path("song.score")}).status, 0);
    // Records count from 0 and the heading is not one of them. The loop point is a record itself,
    // number 10, which makes the jump number 19. The line column shows - for settings that no line
    // of the text gave, such as the starting volume.
    const std::string records = "    sample    seconds  ch  line  event\n"
                                "         0     0.0000   -     1  tone sets: @1 square, @2 noise, @3 saw, @4 soft\n"
                                "         0     0.0000   -     2  master volume 20\n"
                                "         0     0.0000   A     -  volume 5\n"
                                "         0     0.0000   A     -  attack 0 samples\n"
                                "         0     0.0000   A     -  release 0 samples\n"
                                "         0     0.0000   A     -  pitch-down off\n"
                                "         0     0.0000   A     2  key on 36 (o4 c), @1 square\n"
                                "         0     0.0000   -     -  wait 2205\n"
                                "      2205     0.1000   A     2  key off\n"
                                "      2205     0.1000   -     -  wait 2205\n"
                                "      4410     0.2000   -     -  loop point (record 19 jumps back here)\n"
                                "      4410     0.2000   A     -  volume 5\n"
                                "      4410     0.2000   A     2  attack 221 samples\n"
                                "      4410     0.2000   A     2  release 0 samples\n"
                                "      4410     0.2000   A     2  pitch-down a key every 1838 samples\n"
                                "      4410     0.2000   A     2  key on 38 (o4 d), @2 noise\n"
                                "      4410     0.2000   -     -  wait 2205\n"
                                "      6615     0.3000   A     2  key off\n"
                                "      6615     0.3000   -     -  wait 2205\n"
                                "      8820     0.4000   -     -  jump to record 10 (sample 4410)\n"
                                "      8820     0.4000   -     -  end\n";
    const Result lines = run({"--dump", path("song.score"), path("song.mml")});
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.err, "");
    EXPECT_EQ(lines.out, records);
    // Without the text, no lines.
    std::string bare = records;
    // Search text and replacement are both 12 characters, so the columns stay aligned. Each loop
    // ends because a replaced spot no longer matches.
    for (size_t at; (at = bare.find("   A     2  ")) != std::string::npos;) bare.replace(at, 12, "   A     -  ");
    for (size_t at; (at = bare.find("   -     1  ")) != std::string::npos;) bare.replace(at, 12, "   -     -  ");
    for (size_t at; (at = bare.find("   -     2  ")) != std::string::npos;) bare.replace(at, 12, "   -     -  ");
    EXPECT_EQ(run({"--dump", path("song.score")}).out, bare);
}

// Two mix-ups are caught: a song's text given as the score, and a score listed beside a text it
// was not compiled from, whose line numbers would be wrong.
TEST_F(Tool, DumpTellsATextFromAScoreFile)
{
    writeText("song.mml", "A c d\n");
    writeText("other.mml", "A c e\n");
    ASSERT_EQ(run({path("song.mml"), path("song.score")}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The two songs differ in their last note alone, d against e, and that is enough for the dump
    // to be refused.
    const Case cases[] = {
        {{"--dump", path("song.mml")},
         path("song.mml") + ": error: text, not a score file: compile it first (zekmml " + path("song.mml") +
             " song.score), then dump that\n"},
        {{"--dump", path("song.score"), path("other.mml")},
         path("song.score") + ": error: not what " + path("other.mml") +
             " compiles to now: compile it again to see its lines\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tool, IncludesAreReadFromTheIncludingFilesFolder)
{
    std::filesystem::create_directories(path("parts"));
    writeText("song.mml", "#include \"parts/drums.mml\"\nA l8 k s\n");
    // snare.mml is named without a folder and lies in parts, so this include works only if it is
    // looked up beside drums.mml and not beside song.mml.
    writeText("parts/drums.mml", "#include \"snare.mml\" ; beside this file\n#drum k @2 o2 c16\n");
    writeText("parts/snare.mml", "#drum s @4 o6 c16\n");
    ASSERT_EQ(run({path("song.mml"), path("song.score")}).status, 0);
    // The includes define s before k, while the single text has k first; the records must come out
    // the same.
    EXPECT_TRUE(same(records(readText("song.score")),
                     zek::mml::compile("#drum k @2 o2 c16\n#drum s @4 o6 c16\nA l8 k s\n").notes));
    // Errors stand in the file and at the line that includes.
    writeText("parts/snare.mml", "#drum s @4 o6 c16 r\n#include \"../song.mml\"\n#include \"gone.mml\"\n");
    const Result r = run({path("song.mml"), path("song.score")});
    EXPECT_EQ(r.status, 2);
    // Cuts the 8 characters of "song.mml" off the path, which leaves the folder with its
    // separator, and adds the included file's place in it.
    const std::string snare = path("song.mml").substr(0, path("song.mml").size() - 8) + "parts/snare.mml";
    EXPECT_EQ(r.err, snare + ":1:19: error: r has no place in a drum, which takes @ o < > v E P % and one note\n" +
                         snare +
                         ":2:1: error: \"../song.mml\" is being read already: the files include each other in a "
                         "circle\n" +
                         snare + ":3:1: error: cannot include \"gone.mml\": cannot open: No such file or directory\n");
}

// What a build tool reads to compile the song again when an included file
// changes: every file read, in each form of output; a failed compile leaves
// the last rule as it was.
TEST_F(Tool, DepfileNamesEveryFileTheCompileRead)
{
    // The space in this folder's name and the # in the drum file's are there on purpose: a
    // Makefile rule would take them for a separator and the start of a comment.
    std::filesystem::create_directories(path("my parts"));
    writeText("song.mml", "#include \"my parts/drums.mml\"\nA l8 k s\n");
    writeText("my parts/drums.mml", "#include \"snare#1.mml\"\n#drum k @2 o2 c16\n");
    writeText("my parts/snare#1.mml", "#drum s @4 o6 c16\n");
    const auto escaped = [](std::string p) {
        for (size_t at = 0; (at = p.find_first_of(" #", at)) != std::string::npos; at += 2) p.insert(at, "\\");
        return p;
    };
    // One file to a line, each line but the last continued by a backslash, in the order the
    // compile opens them: the song, the file it includes, then the file that one includes.
    const std::string inputs = " \\\n  " + escaped(path("song.mml")) + " \\\n  " + escaped(path("my parts/drums.mml")) +
                               " \\\n  " + escaped(path("my parts/snare#1.mml")) + "\n";
    const std::vector<std::string> forms[] = {{path("song.mml"), path("out")},
                                              {"--c", "song", path("song.mml"), path("out")},
                                              {"--h", "song", path("song.mml"), path("out")}};
    for (const std::vector<std::string>& form : forms) {
        // The --depfile pair has to stand before the form's own arguments.
        std::vector<std::string> args = {"--depfile", path("out.d")};
        args.insert(args.end(), form.begin(), form.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(readText("out.d"), escaped(path("out")) + ":" + inputs);
    }
    // Make reads $ as the start of a variable, so the rule must hold it doubled. The escaped
    // helper does not do that, which is why $$ is spelled out in the expected text.
    writeText("$.mml", "A c\n");
    ASSERT_EQ(run({"--depfile", path("out.d"), path("$.mml"), path("out")}).status, 0);
    EXPECT_EQ(readText("out.d"), escaped(path("out")) + ": \\\n  " + path("$$.mml") + "\n");
    // The same song now fails to compile. The rule from the run before must stay, or the build
    // tool would lose track of which files to watch for the correction.
    writeText("$.mml", "A x\n");
    EXPECT_EQ(run({"--depfile", path("out.d"), path("$.mml"), path("out")}).status, 2);
    EXPECT_EQ(readText("out.d"), escaped(path("out")) + ": \\\n  " + path("$$.mml") + "\n");
}

TEST_F(Tool, LevelsGivesEachTracksPeakAndTheMixsHeadroom)
{
    // Six tracks at the default volume: the mix peaks just below full scale.
    writeText("six.mml", "ABCDEF l1 c e\n");
    const Result r = run({"--levels", path("six.mml")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, path("six.mml") + ": 4.00 s at master volume 16\n"
                                       "track    peak    dBFS\n"
                                       "A        5120   -16.1\n"
                                       "B        5120   -16.1\n"
                                       "C        5120   -16.1\n"
                                       "D        5120   -16.1\n"
                                       "E        5120   -16.1\n"
                                       "F        5120   -16.1\n"
                                       "mix     30720    -0.6  headroom 0.6 dB\n");
    // Two tracks in step at v31 add up to more than a 16-bit sample holds, so the mix line must
    // give the count of clipped samples in place of the headroom.
    writeText("loud.mml", "AB v31 c\n");
    EXPECT_NE(run({"--levels", path("loud.mml")}).out.find("  no headroom: 10763 samples clipped\n"),
              std::string::npos);
}

}  // namespace
