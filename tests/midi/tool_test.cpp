// SPDX-License-Identifier: Zlib
// zekmidi's command line and zekmml --midi, run in this process: the file
// they write (or leave alone), what they say on standard error and their exit
// statuses.
#include "tool_test.h"
#include "midi.h"
#include "smf.h"
#include "smf_bytes.h"
#include "zekmidi.h"
#include "zekmml.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace smfbytes;
using zektest::Result;

// Runs zekmidi with its own name put in as the first argument and checks what holds for every
// conversion, good or failed: no file descriptor stays open and standard output stays empty. A
// case that expects text on standard output, as --help does, has to call zektest::run itself.
Result run(const std::vector<std::string>& args)
{
    std::vector<std::string> line = {"zekmidi"};
    line.insert(line.end(), args.begin(), args.end());
    const Result r = zektest::run(zekmidi, line);
    EXPECT_EQ(r.descriptorsLeft, 0);
    EXPECT_EQ(r.out, "");
    return r;
}

// The tests count directory entries to catch stray files, so each count relies on the directory
// starting out empty.
class Tool : public zektest::TempDir {
protected:
    // A file that cannot be read comes back as "(none)", so a comparison with the expected
    // contents fails with a readable message instead of dereferencing an empty optional.
    std::string read(const std::string& name) const
    {
        const std::optional<zektest::Bytes> b = zektest::readFile(path(name));
        return b ? std::string(b->begin(), b->end()) : std::string("(none)");
    }
    void write(const std::string& name, const std::string& bytes) const
    {
        zektest::writeFile(path(name), zektest::Bytes(bytes.begin(), bytes.end()));
    }
    // Counts the entries directly in the directory, without descending; a subdirectory or a pipe
    // counts as one, like a file.
    size_t files() const
    {
        namespace fs = std::filesystem;
        return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
};

// Seven notes at once in one track, and a pitch bend.
const std::string kChord =
    header(0, 1, 96) + track(on(0, 0, 60) + on(0, 0, 62) + on(0, 0, 64) + on(0, 0, 65) + on(0, 0, 67) + on(0, 0, 69) +
                             on(0, 0, 71) + delta(0) + raw({0xE0, 0, 0x60}) + off(96, 0, 60));

TEST_F(Tool, WritesTheTextAndTellsEveryWarningOnStandardError)
{
    write("in.mid", kChord);
    const Result r = run({"--grid", "8", path("in.mid"), path("out.mml")});
    EXPECT_EQ(r.status, 0);
    zek::midi::Options o;
    o.grid = 8;
    // The text names its source without the directory, while the messages on standard error carry
    // the path as it was given.
    o.source = "in.mid";
    const zek::midi::Conversion c = zek::midi::convert(kChord, o);
    EXPECT_EQ(read("out.mml"), c.text);
    EXPECT_NE(c.text.find("; converted by zekmidi from in.mid\n"), std::string::npos) << c.text;
    std::string want;
    for (const std::string& w : c.warnings) want += path("in.mid") + ": warning: " + w + "\n";
    // The velocity of 100 gives 7.25 * (100 / 127)^2, about 4.5, which comes out as v4; six of the
    // seven notes sound, and 6 * 4 is the 24 stated. This line follows all the warnings, and the
    // comparison below is exact, so the order counts.
    want += path("in.mid") + ": peak -2.5 dB of full scale (v 24 at once, v = 7.25 (velocity / 127)^2)\n";
    EXPECT_EQ(r.err, want);
    EXPECT_NE(r.err.find(": warning: bar 1 beat 1: D4 of channel 1 dropped: no track is free (six notes sound)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 pitch bend left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": warning: 1 note dropped in all, in bar 1: no track was free for them\n"),
              std::string::npos);
    // A file renamed into place keeps the mode it was created with, so the mode is checked as well
    // as the contents.
    zektest::expectModeOfANewFile(path("out.mml"));
    EXPECT_EQ(files(), 2u);
}

TEST_F(Tool, WritesIntoAPipeAsItIs)
{
    // A pipe (or a device, as /dev/stdout) is written directly: no temporary
    // file beside it, no rename over it.
    write("in.mid", kChord);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // The reading end is opened first, and with O_NONBLOCK, because a plain open would wait for a
    // writer that only starts later in this same process. Nothing is read until run returns, so
    // the converted text has to fit in the pipe's buffer.
    const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Result r = run({path("in.mid"), path("pipe")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got;
    char buf[4096];
    // The bytes stay in the pipe after the writer closes it, as long as this reader is open; then
    // read returns 0 and the loop ends. The :: is needed because the fixture's own read hides the
    // system call.
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(reader);
    zek::midi::Options o;
    o.source = "in.mid";
    EXPECT_EQ(got, zek::midi::convert(kChord, o).text);
    struct stat st;
    // A rename over the path would have left a regular file here.
    ASSERT_EQ(stat(path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files(), 2u);
}

TEST_F(Tool, BadInputWritesNothing)
{
    write("out.mml", "old");
    write("wav.mid", "RIFF\x24\0\0\0WAVEfmt ");
    // The header takes 14 bytes and the track's chunk header 8, so a cut at 30 leaves 8 of the 40
    // bytes the track announces. The error points at byte 18, where that length is stored.
    write("cut.mid", kChord.substr(0, 30));
    const std::pair<const char*, std::string> cases[] = {
        {"none.mid", ": error: cannot open: No such file or directory\n"},
        {"wav.mid", ": error: byte 0: expected 'MThd', the start of a Standard MIDI File, found 'RIFF'\n"},
        {"cut.mid", ": error: byte 18: track 1 says 40 bytes: expected the file to hold them, it ends 8 bytes on\n"},
    };
    // Status 2 stands for input that cannot be used; the earlier output must survive it unchanged.
    for (const auto& [in, err] : cases) {
        const Result r = run({path(in), path("out.mml")});
        EXPECT_EQ(r.status, 2) << in;
        EXPECT_EQ(r.err, path(in) + err);
        EXPECT_EQ(read("out.mml"), "old");
    }
    EXPECT_EQ(files(), 3u);
}

TEST_F(Tool, OutputNotWritten)
{
    write("in.mid", kChord);
    std::filesystem::create_directory(path("dir"));
    // Two ways to fail with good input: the parent directory does not exist, or the target is
    // itself a directory. Both give status 3, apart from the 2 of bad input.
    for (const std::string& out : {path("no/out.mml"), path("dir")}) {
        const Result r = run({path("in.mid"), out});
        EXPECT_EQ(r.status, 3) << out;
        EXPECT_NE(r.err.find(out + ": error: cannot write: "), std::string::npos) << r.err;
    }
    EXPECT_EQ(files(), 2u);  // no temporary file left behind
}

TEST_F(Tool, CommandLineFaults)
{
    const std::string usage =
        "usage: zekmidi [--grid N] [--drums] [--map A=SRC,...] [--headroom DB] [--verbose] input.mid output.mml\n";
    // Each case pairs the arguments with the message expected before the usage line; too few files
    // gives the usage alone. The ends of the ranges are probed from just outside: 0 and 193 for
    // the grid, -1 and 13 for the headroom. On the command line only the word off turns headroom
    // off, although Options holds -1 for it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ""},
        {{"a.mid"}, ""},
        {{"a.mid", "b", "c"}, "zekmidi: error: more than two files\n"},
        {{"--grid", "0", "a.mid", "b"}, "zekmidi: error: --grid takes a number from 1 to 192, not '0'\n"},
        {{"--grid", "193", "a.mid", "b"}, "zekmidi: error: --grid takes a number from 1 to 192, not '193'\n"},
        {{"--grid", "16x", "a.mid", "b"}, "zekmidi: error: --grid takes a number from 1 to 192, not '16x'\n"},
        {{"a.mid", "b", "--grid"}, "zekmidi: error: --grid needs a value\n"},
        {{"--map", "A=1,A=2", "a.mid", "b"}, "zekmidi: error: --map: A is mapped twice\n"},
        {{"--map", "A=1+", "a.mid", "b"}, "zekmidi: error: --map: 'A=1+' has no number after the '='\n"},
        {{"--loud", "a.mid", "b"}, "zekmidi: error: unknown option --loud\n"},
        {{"--headroom", "13", "a.mid", "b"}, "zekmidi: error: --headroom takes dB from 0 to 12, or off, not '13'\n"},
        {{"--headroom", "-1", "a.mid", "b"}, "zekmidi: error: --headroom takes dB from 0 to 12, or off, not '-1'\n"},
        {{"a.mid", "b", "--headroom"}, "zekmidi: error: --headroom needs a value\n"},
    };
    for (const auto& [args, says] : cases) {
        std::vector<std::string> line = {"zekmidi"};
        line.insert(line.end(), args.begin(), args.end());
        const zektest::Result r = zektest::run(zekmidi, line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, says + usage);
        EXPECT_EQ(r.out, "");
    }
    // Help that was asked for is no fault: status 0, and the usage goes to standard output instead
    // of standard error.
    const zektest::Result help = zektest::run(zekmidi, {"zekmidi", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    EXPECT_NE(help.out.find("--grid N"), std::string::npos);
    EXPECT_EQ(files(), 0u);
}

TEST_F(Tool, ZekmmlWritesMidi)
{
    write("song.mml", "AB t150 M20\nA l8 c d e f\nB o2 c2\n");
    write("bad.mml", "A o9 c\n");
    write("old.mid", "old");
    zektest::Result r = zektest::run(zekmml, {"zekmml", "--midi", path("song.mml"), path("song.mid")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // M20 in the score causes this one warning, and a warning leaves the status at 0.
    EXPECT_EQ(r.err, path("song.mml") + ": warning: the master volume (M) left out: a MIDI file has no place for it\n");
    zek::midi::Song s;
    zek::midi::ReadError e;
    ASSERT_TRUE(zek::midi::read(read("song.mid"), s, e)) << e.what;
    EXPECT_EQ(s.notes.size(), 5u);
    EXPECT_EQ(s.names, (std::vector<std::string>{"song.mml", "A", "B"}));

    r = zektest::run(zekmml, {"zekmml", "--midi", "--loops", "3", path("bad.mml"), path("old.mid")});
    EXPECT_EQ(r.status, 2);
    // Line and column count from 1: in "A o9 c" column 4 is the 9, not the o before it.
    EXPECT_EQ(r.err, path("bad.mml") + ":1:4: error: octave 9 is out of range (1 to 8)\n");
    EXPECT_EQ(read("old.mid"), "old");
    r = zektest::run(zekmml, {"zekmml", "--midi", path("song.mml"), path("no/song.mid")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(path("no/song.mid") + ": error: cannot write: "), std::string::npos) << r.err;

    // What zekmidi would refuse is not written: an error, exit 2, the old file kept.
    std::string busy = "A t240 l64 L";
    // 200 notes in the loop, played 999 times, make 199800, over the note limit. As 64ths they
    // last only about 12488 quarter notes, so the length limit is not what stops them.
    for (int i = 0; i < 200; ++i) busy += " c";
    // 999 * 11 = 10989 whole notes are 43956 quarter notes, over the length limit, while the
    // number of notes stays well under 100000.
    write("long.mml", "A t255 [[c1]999]11\n");
    write("busy.mml", busy + "\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"zekmml", "--midi", path("long.mml"), path("old.mid")},
         path("long.mml") + ": error: the music would last 43956 quarter notes, more than the 40000 zekmidi reads "
                            "(fewer --loops, or a shorter song)\n"},
        {{"zekmml", "--midi", "--loops", "999", path("busy.mml"), path("old.mid")},
         path("busy.mml") + ": error: the MIDI file would hold 199800 notes, more than the 100000 zekmidi reads\n"},
    };
    for (const auto& [line, says] : refused) {
        r = zektest::run(zekmml, line);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, says);
        EXPECT_EQ(read("old.mid"), "old");
    }
    // The four scores, song.mid and old.mid: the refused and failed runs added nothing.
    EXPECT_EQ(files(), 6u);
}

}  // namespace
