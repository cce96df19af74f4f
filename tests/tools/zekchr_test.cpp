// SPDX-License-Identifier: Zlib
// zekchr's command line and --info, which need no PNG library.
#include "chr_files.h"
#include "zekchr.h"

#include <tuple>

using namespace zektest;

namespace {

// Runs the zekchr routine in-process on small files built in memory, and compares its status and
// both output streams with exact or leading text. Two tables drive most of it: one of wrong
// command lines, one of files with the report that --info should print for each. Each table row
// runs as its own test in a fresh folder, where the input is written first and the routine is then
// called on its path. The plain tests between and after them cover messages and statuses that need
// no input file.
class ZekchrUsage : public TempDir, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Every wrong command line: status 1, one line on standard error, nothing
// read or written.
TEST_P(ZekchrUsage, OneLineAndStatus1)
{
    // The input exists, so a refusal of a row that names it cannot come from a missing file, which
    // would give status 2.
    writeFile(path("in.chr"), chrFile(2, 2, {0, 1, 2, 3}));
    std::vector<std::string> args{"zekchr"};
    // A dot marks a file name, which is moved into the test's folder: in.chr becomes a full path,
    // while --scale, 17 and 4x4 pass through unchanged. A new row must therefore keep dots out of
    // its option values.
    for (const std::string& a : GetParam()) args.push_back(a.find('.') != std::string::npos ? path(a) : a);
    const Result r = run(zekchr, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Two openings are accepted: the usage line, or an error that goes straight on to name an
    // option.
    EXPECT_TRUE(r.err.rfind("usage: zekchr ", 0) == 0 || r.err.rfind("zekchr: error: --", 0) == 0) << r.err;
    // A row has to call its output out.png for this check to bear on it.
    EXPECT_FALSE(readFile(path("out.png")));
}

// The values sit just outside what is accepted where there is a range, such as 0 and 17 for a
// scale of 1 to 16. The first row is the program name alone. The rows have no names, so gtest
// numbers them, and inserting one shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ZekchrUsage,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"in.chr"},
                      std::vector<std::string>{"in.chr", "out.png", "third.png"}, std::vector<std::string>{"--info"},
                      std::vector<std::string>{"--info", "in.chr", "out.png"},
                      std::vector<std::string>{"--from-png", "in.chr"},
                      std::vector<std::string>{"--from-png", "--info", "in.chr", "out.png"},
                      std::vector<std::string>{"--from-png", "--sheet", "in.chr", "out.png"},
                      std::vector<std::string>{"--info", "--scale", "2", "in.chr"},
                      std::vector<std::string>{"--scale", "0", "in.chr", "out.png"},
                      std::vector<std::string>{"--scale", "17", "in.chr", "out.png"},
                      std::vector<std::string>{"--scale", "2x", "in.chr", "out.png"},
                      std::vector<std::string>{"--scale", "-1", "in.chr", "out.png"},
                      std::vector<std::string>{"in.chr", "out.png", "--scale"},
                      std::vector<std::string>{"--scales", "2", "in.chr", "out.png"},
                      std::vector<std::string>{"-x", "in.chr", "out.png"},
                      std::vector<std::string>{"--frame", "4x4", "in.chr", "out.png"},
                      std::vector<std::string>{"--sheet", "--frame", "0x4", "in.chr", "out.png"},
                      std::vector<std::string>{"--sheet", "--frame", "4", "in.chr", "out.png"},
                      std::vector<std::string>{"--from-png", "--remap", "in.png", "out.chr"},
                      std::vector<std::string>{"--palette", "m.chr", "in.chr", "out.png"},
                      std::vector<std::string>{"--info", "--remap", "--palette", "m.chr", "in.chr"},
                      std::vector<std::string>{"--info", "--split", "2x2", "in.chr"},
                      std::vector<std::string>{"--split", "2x2", "--scale", "2", "in.chr", "o.chr"},
                      std::vector<std::string>{"--transparent", "256", "in.chr", "out.png"},
                      std::vector<std::string>{"--transparent", "in.chr", "out.png"},
                      std::vector<std::string>{"--from-png", "--sheet", "in.png", "out.chr"}));

// Neither file exists, and the complaint is still about the option, so the arguments are checked
// before the input is opened.
TEST(ZekchrScale, SaysWhatItTakes)
{
    EXPECT_EQ(run(zekchr, {"zekchr", "--scale", "17", "a.chr", "b.png"}).err,
              "zekchr: error: --scale takes a whole number from 1 to 16, not '17'\n");
    // With nothing after the option there is no value to quote, so the message ends without the
    // "not '17'" part.
    EXPECT_EQ(run(zekchr, {"zekchr", "a.chr", "b.png", "--scale"}).err,
              "zekchr: error: --scale takes a whole number from 1 to 16\n");
}

// Usage that was asked for goes to standard output with status 0; a wrong command line gets its
// text on standard error with status 1.
TEST(ZekchrHelp, UsageOnStandardOutput)
{
    const Result r = run(zekchr, {"zekchr", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: zekchr ", 0), 0u);
    EXPECT_EQ(r.err, "");
}

struct InfoCase {
    const char* name;
    Bytes file;
    int status;
    // Compared whole, so a change of wording or spacing in the report has to be made here too.
    std::string out;  // the whole report
    // Empty means that standard error must stay empty.
    std::string err;  // after the path
};

// gtest finds this by argument type, so it must stay in the same namespace as InfoCase. The table
// gives no name generator, which makes this the place where a failing row shows its name.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class ZekchrInfo : public TempDir, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(ZekchrInfo, Report)
{
    const InfoCase& c = GetParam();
    writeFile(path("in.chr"), c.file);
    const Result r = run(zekchr, {"zekchr", "--info", path("in.chr")});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // The folder's name differs from run to run, so the table holds only the text after the path,
    // and the prefix and line end are added here.
    EXPECT_EQ(r.err, c.err.empty() ? "" : path("in.chr") + ": error: " + c.err + "\n");
}

// Entries 0 and 3 black (0 unused), 1 = 2 = 5 red, 4 green and unused, 6
// green, so the used duplicates are 1 2 5 and nothing else.
Bytes faulty()
{
    // Eight pixels use six entries, as 1 and 7 occur twice. Both 7s come last, so cutting two
    // bytes from the file removes that entry from the picture altogether. The length is 4 + 1024 +
    // 8 = 1036.
    Bytes f = chrFile(4, 2, {1, 2, 3, 5, 6, 1, 7, 7});
    setEntry(f, 0, 0);
    setEntry(f, 3, 0);
    setEntry(f, 1, 0xff0000);
    setEntry(f, 2, 0xff0000);
    // Same colour as entry 6, but no pixel uses it, so 6 must not be reported as a duplicate.
    setEntry(f, 4, 0x00ff00);
    setEntry(f, 5, 0xff0000);
    setEntry(f, 6, 0x00ff00);
    setEntry(f, 7, 0x000001);  // nearly black is not black
    return f;
}

// The part of the report that does not depend on the file's length, shared by the intact file and
// the one with a byte too many. Neighbouring entries are joined into ranges: 1, 2 and 5 print as
// 1-2 5.
const char* const kFaultyBody = "entries used: 6 (1-3 5-7)\n"
                                "used but black: 3\n"
                                "used and duplicated: 1-2 5 (#ff0000)\n";

// A wrong length still gives a report as well as the error and status 4, as long as the four head
// bytes are there: head_only prints a size, three_bytes prints nothing. The expected lengths are
// 1028 plus width times height, so 256 x 256 takes 66564.
INSTANTIATE_TEST_SUITE_P(
    Files, ZekchrInfo,
    ::testing::Values(
        InfoCase{"clean", chrFile(3, 1, {9, 10, 11}), 0,
                 "size: 3 x 1\nlength: 1031 bytes, as the head says\nentries used: 3 (9-11)\n"
                 "used but black: none\nused and duplicated: none\n",
                 ""},
        InfoCase{"black_and_duplicates", faulty(), 0,
                 std::string("size: 4 x 2\nlength: 1036 bytes, as the head says\n") + kFaultyBody, ""},
        InfoCase{"every_entry", chrFile(256, 256, {}), 0,
                 "size: 256 x 256\nlength: 66564 bytes, as the head says\nentries used: 256 (0-255)\n"
                 "used but black: none\nused and duplicated: none\n",
                 ""},
        // Two groups, in the order of their first entry.
        InfoCase{"two_groups",
                 with(chrFile(4, 1, {7, 200, 3, 9}),
                      [](Bytes& b) {
                          // The pixels name 7 and 200 first, yet the group 3 9 is printed first
                          // because 3 is the lower entry.
                          setEntry(b, 3, 0x123456);
                          setEntry(b, 7, 0x00ff00);
                          setEntry(b, 9, 0x123456);
                          setEntry(b, 200, 0x00ff00);
                      }),
                 0,
                 "size: 4 x 1\nlength: 1032 bytes, as the head says\nentries used: 4 (3 7 9 200)\n"
                 "used but black: none\nused and duplicated: 3 9 (#123456); 7 200 (#00ff00)\n",
                 ""},
        InfoCase{"one_byte_too_many", with(faulty(), [](Bytes& b) { b.push_back(1); }), 4,
                 std::string("size: 4 x 2\nlength: 1037 bytes, the head says 1036 (1 too many)\n") + kFaultyBody,
                 "1037 bytes, but the head's 4 x 2 picture takes 1036"},
        // Missing pixels are not counted as used: entry 7 goes, and with it
        // nothing else changes.
        InfoCase{"two_pixels_missing", cut(faulty(), 1034), 4,
                 "size: 4 x 2\nlength: 1034 bytes, the head says 1036 (2 missing)\n"
                 "entries used: 5 (1-3 5-6)\nused but black: 3\nused and duplicated: 1-2 5 (#ff0000)\n",
                 "1034 bytes, but the head's 4 x 2 picture takes 1036"},
        InfoCase{"head_only", cut(faulty(), 4), 4,
                 "size: 4 x 2\nlength: 4 bytes, the head says 1036 (1032 missing)\nentries used: 0\n"
                 "used but black: none\nused and duplicated: none\n",
                 "4 bytes, but the head's 4 x 2 picture takes 1036"},
        InfoCase{"three_bytes", cut(faulty(), 3), 4, "",
                 "not a character-graphics file (it does not begin with SZ and the size)"},
        InfoCase{"empty", Bytes{}, 4, "", "not a character-graphics file (it does not begin with SZ and the size)"},
        InfoCase{"lower_case_tag", with(faulty(), [](Bytes& b) { b[1] = 'z'; }), 4, "",
                 "not a character-graphics file (it does not begin with SZ and the size)"}));

// The path is relative and used as given, so the message repeats it unchanged. Status 2 tells a
// file that cannot be opened from one with wrong contents, which is 4.
TEST(ZekchrInfoInput, MissingFileIsStatus2)
{
    const Result r = run(zekchr, {"zekchr", "--info", "no/such.chr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "no/such.chr: error: cannot open: No such file or directory\n");
}

}  // namespace
