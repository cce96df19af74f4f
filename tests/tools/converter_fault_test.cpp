// SPDX-License-Identifier: Zlib
// What both converters share beyond the format of their input, each kind of
// failure one table run over zekwav and zekbmp: the command line, inputs and
// outputs that do not open, refused writes, memory that cannot be had, inputs
// that end early. The input is a file written by a real tool; what the run
// must leave is worked out from a clean conversion of it. Every run must also
// close what it opened (leaks are LeakSanitizer's in the sanitized build).
#include "tool_test.h"
#include "zekbmp.h"
#include "zekwav.h"
#include "zemint.h"

#include <sys/stat.h>

using namespace zektest;

#if defined(ZEK_ASAN)
// An announced length that the machine cannot hold must end in the
// allocation step here too, where address-space limits would break the
// sanitizer's own mappings: allocations above 1 GiB fail instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1024"; }
#endif

namespace {

// The file-size limit lets `limit` bytes of the output through.
struct RefusedWrite {
    rlim_t limit;
    int status;
    const char* err;
};

struct Converter {
    const char* name;
    Routine routine;
    const char* usage;
    const char* fixture;  // a file written by a real tool, which converts
    size_t sizeField;     // where its header announces the bytes to hold
    int allocationStep;   // the status of a buffer that cannot be allocated
    int openOutputStep;   // the status of an output that does not open
    // Status and message of the fixture cut to n bytes.
    std::pair<int, const char*> (*truncated)(size_t n);
    std::vector<RefusedWrite> refusedWrites;  // the first: no byte taken
};

std::pair<int, const char*> truncatedWav(size_t n)
{
    if (n < ZEK_WAV_HEADER) return {3, "ERROR: Invalid file header.\n"};
    return {13, "ERROR: Could not read PCM data.\n"};
}

std::pair<int, const char*> truncatedBmp(size_t n)
{
    if (n < 14) return {3, "ERROR: Invalid file header.\n"};
    if (n < 54) return {5, "ERROR: Invalid file header.\n"};
    if (n < 1078) return {10, "ERROR: Could not read pallete data.\n"};
    return {11, "ERROR: Could not read graphic data.\n"};
}

const char* const kWavTag = "ERROR: Could not write header.\n";
const char* const kWavSize = "ERROR: Could not write size.\n";
const char* const kWavData = "ERROR: Could not write data.\n";
const char* const kBmpHead = "ERROR: Could not write size data.\n";
const char* const kBmpPalette = "ERROR: Could not write palette data.\n";
const char* const kBmpRows = "ERROR: Could not write graphic data.\n";

const Converter kConverters[] = {
    {"zekwav",
     zekwav,
     "usage: zekwav input(wav) output(pcm)\n",
     "sox-tone.wav",
     40,
     12,
     14,
     truncatedWav,
     // tag, length, then the samples in one write
     {{0, 15, kWavTag}, {2, 15, kWavTag}, {4, 16, kWavSize}, {6, 16, kWavSize}, {8, 16, kWavData}, {13, 16, kWavData}}},
    {"zekbmp",
     zekbmp,
     "usage: zekbmp input(bmp) output(chr)\n",
     "netpbm-6x4.bmp",
     34,
     9,
     12,
     truncatedBmp,
     // head, palette, then one write per 6-pixel row: the first short row ends the run
     {{0, 13, kBmpHead},
      {3, 13, kBmpHead},
      {4, 14, kBmpPalette},
      {1027, 14, kBmpPalette},
      {1028, 15, kBmpRows},
      {1028 + 6 + 2, 15, kBmpRows},
      {1028 + 12, 15, kBmpRows}}},
};

void PrintTo(const Converter& c, std::ostream* os) { *os << c.name; }

std::string nameOf(const ::testing::TestParamInfo<Converter>& info) { return info.param.name; }

class ConverterFault : public TempDir, public ::testing::WithParamInterface<Converter> {
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        auto b = readFile(std::string(ZEK_TOOLS_FIXTURES) + "/" + GetParam().fixture);
        ASSERT_TRUE(b) << GetParam().fixture;
        fixture_ = *b;
        writeFile(path("in"), fixture_);
        clean_ = convert({path("in"), path("clean")});
        ASSERT_EQ(clean_.status, 0) << clean_.err;
        cleanFile_ = *readFile(path("clean"));
    }

    // The converter with these arguments after its name; every run must
    // close what it opened.
    Result convert(std::vector<std::string> args, const Limits& limits = {})
    {
        args.insert(args.begin(), GetParam().name);
        Result r = run(GetParam().routine, args, limits);
        EXPECT_EQ(r.descriptorsLeft, 0) << "a run left a descriptor open";
        return r;
    }

    Bytes fixture_;    // the input file "in"
    Result clean_;     // its conversion
    Bytes cleanFile_;  // and the file that wrote
};

TEST_P(ConverterFault, FewerThanTwoArgumentsPrintUsageAndMoreAreIgnored)
{
    const Converter& c = GetParam();
    for (const auto& args : {std::vector<std::string>{}, {c.name}, {c.name, path("in")}}) {
        SCOPED_TRACE(args.size());
        Result r = run(c.routine, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.usage);
    }
    for (const auto& extra : {std::vector<std::string>{path("third")}, {path("third"), "-v"}}) {
        std::vector<std::string> args = {path("in"), path("out")};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = convert(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, clean_.out);
        EXPECT_EQ(readFile(path("out")), cleanFile_);
        EXPECT_FALSE(readFile(path("third")));
    }
}

TEST_P(ConverterFault, InputsThatDoNotOpenOrReadCreateNoOutput)
{
    // A directory opens for reading on POSIX systems; the first read fails.
    ASSERT_EQ(mkdir(path("dir.in").c_str(), 0700), 0);
    struct Case {
        std::string in;
        int status;
        std::string err;
    };
    for (const Case& k : {Case{path("no such.in"), 2, "ERROR: Could not open: " + path("no such.in") + "\n"},
                          Case{path("dir.in"), 3, "ERROR: Invalid file header.\n"}}) {
        SCOPED_TRACE(k.in);
        Result r = convert({k.in, path("out")});
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, k.err);
        expectFile(path("out"), std::nullopt);
    }
}

// The output is opened once the whole input is read and checked: a path that
// does not open fails after everything that can be told about the input.
TEST_P(ConverterFault, OutputsThatDoNotOpenNameTheirPath)
{
    ASSERT_EQ(mkdir(path("dir.out").c_str(), 0700), 0);
    for (const std::string& out : {path("dir.out"), path("missing/out")}) {
        SCOPED_TRACE(out);
        Result r = convert({path("in"), out});
        EXPECT_EQ(r.status, GetParam().openOutputStep);
        EXPECT_EQ(r.out, clean_.out);
        EXPECT_EQ(r.err, "ERROR: Could not open: " + out + "\n");
    }
    expectFile(path("missing/out"), std::nullopt);

    // An input that ends early is found first.
    writeFile(path("short"), cut(fixture_, fixture_.size() - 1));
    Result r = convert({path("short"), path("missing/out")});
    EXPECT_EQ(r.status, GetParam().truncated(fixture_.size() - 1).first);
}

TEST_P(ConverterFault, FailureBeforeOpeningLeavesAnExistingOutputUntouched)
{
    const Bytes old = {'o', 'l', 'd'};
    for (size_t n : {size_t(10), fixture_.size() - 1}) {
        SCOPED_TRACE(n);
        writeFile(path("out"), old);
        writeFile(path("short"), cut(fixture_, n));
        EXPECT_EQ(convert({path("short"), path("out")}).status, GetParam().truncated(n).first);
        EXPECT_EQ(readFile(path("out")), old);
    }

    // A success replaces a longer file whole.
    writeFile(path("out"), Bytes(cleanFile_.size() + 100, 'x'));
    EXPECT_EQ(convert({path("in"), path("out")}).status, 0);
    EXPECT_EQ(readFile(path("out")), cleanFile_);
}

// Each write is checked where it is issued, and what reached the file before
// a refusal stays there.
TEST_P(ConverterFault, RefusedWritesFailAtTheirStepAndKeepWhatArrived)
{
    const Converter& c = GetParam();
    if (access("/dev/full", W_OK) == 0) {
        Result r = convert({path("in"), "/dev/full"});
        EXPECT_EQ(r.status, c.refusedWrites[0].status);
        EXPECT_EQ(r.err, c.refusedWrites[0].err);
    }
    for (const RefusedWrite& w : c.refusedWrites) {
        SCOPED_TRACE(w.limit);
        std::remove(path("out").c_str());
        Result r = convert({path("in"), path("out")}, Limits{w.limit, std::nullopt});
        EXPECT_EQ(r.status, w.status);
        EXPECT_EQ(r.err, w.err);
        EXPECT_EQ(r.out, clean_.out);
        EXPECT_EQ(readFile(path("out")), Bytes(cleanFile_.begin(), cleanFile_.begin() + long(w.limit)));
    }
}

// 2^32 - 1 announced bytes: a 32-bit process cannot hold them at all, a
// 64-bit one is run under an address-space limit (or, sanitized, with
// allocations above 1 GiB refused).
TEST_P(ConverterFault, AnnouncedSizeBeyondTheMachineFailsToAllocate)
{
    const Converter& c = GetParam();
    writeFile(path("in"), with(fixture_, [&c](Bytes& b) { put32(b, c.sizeField, 0xFFFFFFFFu); }));
#if defined(ZEK_ASAN)
    Result r = convert({path("in"), path("out")});
#else
    Result r = convert({path("in"), path("out")}, allocationFails());
#endif
    EXPECT_EQ(r.status, c.allocationStep);
    EXPECT_EQ(r.err, "ERROR: Memory allocation error.\n");
    // zekwav reports the header before; only the length line differs.
    std::string out = clean_.out;
    if (!out.empty()) out.replace(out.rfind(" - PCM: "), std::string::npos, " - PCM: -1byte\n");
    EXPECT_EQ(r.out, out);
    expectFile(path("out"), std::nullopt);
}

// Every prefix of the file through its headers and its last 32 bytes, so every
// header boundary among them: the step that runs out of bytes fails, and no
// output file appears.
TEST_P(ConverterFault, EveryTruncationFailsAtTheStepThatRunsShort)
{
    const size_t size = fixture_.size();
    for (size_t n = 0; n < size; n = n + 1 == 64 && size > 96 ? size - 32 : n + 1) {
        SCOPED_TRACE(n);
        writeFile(path("short"), cut(fixture_, n));
        Result r = convert({path("short"), path("out")});
        const auto expected = GetParam().truncated(n);
        ASSERT_EQ(r.status, expected.first);
        ASSERT_EQ(r.err, expected.second);
        ASSERT_FALSE(readFile(path("out")));
    }
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterFault, ::testing::ValuesIn(kConverters), nameOf);

}  // namespace
