// SPDX-License-Identifier: Zlib
// How every zek tool treats the files it writes, one table over all of them:
// an output that is the input (by name, through a symbolic link, through a
// hard link) is refused before anything is written; a symbolic link is
// written through to its target; an existing output keeps its mode and its
// other hard links; and, for the tools that read text, a UTF-8 byte-order
// mark at the start is read as nothing.
#include "tool.h"
#include "tool_test.h"
#include "zekbmp.h"
#include "zekmidi.h"
#include "zekmml.h"
#include "zekwav.h"
#if ZEK_TEST_ZEKCHR
#include "zekchr.h"
#endif
#if ZEK_TEST_ZEKPLAY
#include "zekplay.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

using namespace zektest;

namespace {

const char kSong[] = "A t150 l8 o4 c e g > c\n";
const char kBadSong[] = "A t150 c x\n";  // an error at line 1, column 10

struct Tool {
    const char* name;
    Routine routine;
    const char* input;   // the input's name in the test's folder
    const char* output;  // the output's name
    // The arguments for input and output paths (the tool's name is added).
    std::vector<std::string> (*args)(const std::string& in, const std::string& out);
    int sameFileStatus;  // the status of an output that is the input
    bool text;           // the input is text, and a byte-order mark is read as nothing
    bool whole;          // a failed write leaves the old file (zekwav and zekbmp leave what they wrote)
};

std::vector<std::string> plain(const std::string& in, const std::string& out) { return {in, out}; }
std::vector<std::string> score(const std::string& in, const std::string& out) { return {"-s", in, out}; }

const Tool kTools[] = {
    {"zekwav", zekwav, "in.wav", "out.eff", plain, zek::wav::kOpenOutput, false, false},
    {"zekbmp", zekbmp, "in.bmp", "out.chr", plain, zek::bmp::kOpenOutput, false, false},
#if ZEK_TEST_ZEKCHR
    {"zekchr", zekchr, "in.chr", "out.png", plain, 2, false, true},
#endif
    {"zekmml", zekmml, "in.mml", "out.score", plain, 2, true, true},
    {"zekmidi", zekmidi, "in.mid", "out.mml", plain, 2, false, true},
    {"zeksfx", zeksfx, "in.sfx", "out.eff", plain, 2, true, true},
#if ZEK_TEST_ZEKPLAY
    {"zekplay", zekplay, "in.mml", "out.wav", score, 2, true, true},
#endif
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.name; }

std::string nameOf(const ::testing::TestParamInfo<Tool>& info) { return info.param.name; }

class ToolFiles : public TempDir, public ::testing::WithParamInterface<Tool> {
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        const Tool& t = GetParam();
        const std::string in = path(t.input);
        const std::string fixtures = ZEK_TOOLS_FIXTURES;
        const std::string name = t.name;
        int made = 0;  // the status of the run that made the input
        if (name == "zekwav") writeFile(in, *readFile(fixtures + "/sox-tone.wav"));
        if (name == "zekbmp") writeFile(in, *readFile(fixtures + "/pil-7x5.bmp"));
        if (name == "zekchr") made = runTool(zekbmp, "zekbmp", {fixtures + "/pil-7x5.bmp", in}).status;
        if (name == "zekmml" || name == "zekplay") writeText(t.input, kSong);
        if (name == "zekmidi") {
            writeText("song.mml", kSong);
            made = runTool(zekmml, "zekmml", {"--midi", path("song.mml"), in}).status;
        }
        if (name == "zeksfx") made = runTool(zeksfx, "zeksfx", {"--preset", "coin", "--seed", "3", in}).status;
        ASSERT_EQ(made, 0);
        input_ = *readFile(in);
        const Result r = convert(in, path("clean"));
        ASSERT_EQ(r.status, 0) << r.err;
        clean_ = *readFile(path("clean"));
    }

    Result convert(const std::string& in, const std::string& out)
    {
        std::vector<std::string> args = GetParam().args(in, out);
        return runTool(GetParam().routine, GetParam().name, args);
    }

    Bytes input_;  // the input's bytes
    Bytes clean_;  // what a plain run writes
};

TEST_P(ToolFiles, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten)
{
    const Tool& t = GetParam();
    const std::string in = path(t.input);
    ASSERT_EQ(symlink(t.input, path("link").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), path("hard").c_str()), 0);
    const size_t before = files();
    for (const std::string& out : {in, path("link"), path("hard"), dir_ + "/./" + t.input}) {
        SCOPED_TRACE(out);
        const Result r = convert(in, out);
        EXPECT_EQ(r.status, t.sameFileStatus);
        if (t.sameFileStatus != 2)
            EXPECT_EQ(r.err, "ERROR: Could not open: " + out + "\n");  // as an output that does not open
        else
            EXPECT_NE(r.err.find("this is the input"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(readFile(in), input_);
    }
    EXPECT_EQ(files(), before);  // no temporary file
}

TEST_P(ToolFiles, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0700), 0);
    writeText("real/target", "old");
    ASSERT_EQ(symlink("real/target", path("link").c_str()), 0);
    ASSERT_EQ(symlink("link", path("link2").c_str()), 0);
    const Result r = convert(path(GetParam().input), path("link2"));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(path("link2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(path("real/target")), clean_);

    // A link to nothing yet makes the file it names.
    ASSERT_EQ(symlink("real/new", path("dangling").c_str()), 0);
    EXPECT_EQ(convert(path(GetParam().input), path("dangling")).status, 0);
    EXPECT_EQ(readFile(path("real/new")), clean_);
}

TEST_P(ToolFiles, AnExistingOutputKeepsItsModeAndItsHardLinks)
{
    writeText("out", "an older file, longer than some outputs: " + std::string(3000, 'x'));
    ASSERT_EQ(chmod(path("out").c_str(), 0640), 0);
    ASSERT_EQ(link(path("out").c_str(), path("other name").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(path("out").c_str(), &before), 0);
    const Result r = convert(path(GetParam().input), path("out"));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(stat(path("out").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readFile(path("out")), clean_);
    EXPECT_EQ(readFile(path("other name")), clean_);
}

// A write the system refuses (here a file-size limit) leaves the old file as
// it was, no temporary file beside it, and says why in one error line.
class ToolWhole : public ToolFiles {};

TEST_P(ToolWhole, AFailedWriteKeepsTheOldFile)
{
    writeText("out", "old");
    const size_t before = files();
    std::vector<std::string> args = GetParam().args(path(GetParam().input), path("out"));
    args.insert(args.begin(), GetParam().name);
    const Result r = run(GetParam().routine, args, Limits{16, std::nullopt});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    size_t errors = 0;  // zekplay's lines say ERROR:, the text tools' error:
    for (const char* tag : {"error: ", "ERROR: "})
        for (size_t at = r.err.find(tag); at != std::string::npos; at = r.err.find(tag, at + 1)) ++errors;
    EXPECT_EQ(errors, 1u) << r.err;
    EXPECT_EQ(readText("out"), "old");
    EXPECT_EQ(files(), before);
}

// The tools that read text.
class ToolText : public ToolFiles {};

std::vector<Tool> toolsWhere(bool Tool::*flag)
{
    std::vector<Tool> some;
    for (const Tool& t : kTools)
        if (t.*flag) some.push_back(t);
    return some;
}

// The mark is read as nothing: the same output, and an error at the same
// line and column as without it.
TEST_P(ToolText, AByteOrderMarkIsReadAsNothing)
{
    const Tool& t = GetParam();
    Bytes marked = {0xEF, 0xBB, 0xBF};
    marked.insert(marked.end(), input_.begin(), input_.end());
    writeFile(path(std::string("marked") + t.input), marked);
    Result r = convert(path(std::string("marked") + t.input), path("marked.out"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("marked.out")), clean_);

    if (std::string(t.input) != "in.mml") return;
    writeText("bad.mml", kBadSong);
    writeText("markedbad.mml", std::string("\xEF\xBB\xBF") + kBadSong);
    const Result plainError = convert(path("bad.mml"), path("x.out"));
    r = convert(path("markedbad.mml"), path("x.out"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(plainError.err.find("bad.mml:1:10: error: "), std::string::npos) << plainError.err;
    EXPECT_EQ(r.err.substr(r.err.find(':')), plainError.err.substr(plainError.err.find(':')));
}

INSTANTIATE_TEST_SUITE_P(All, ToolFiles, ::testing::ValuesIn(kTools), nameOf);
INSTANTIATE_TEST_SUITE_P(Text, ToolText, ::testing::ValuesIn(toolsWhere(&Tool::text)), nameOf);
// zekwav and zekbmp keep what reached the file, as their step chains say.
INSTANTIATE_TEST_SUITE_P(Whole, ToolWhole, ::testing::ValuesIn(toolsWhere(&Tool::whole)), nameOf);

}  // namespace
