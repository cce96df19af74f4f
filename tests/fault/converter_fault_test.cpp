// Faults of the machine and of the file system under both converters: every
// test here also checks that the run released what it took (no descriptor
// left open; leaks are LeakSanitizer's in the sanitized build).
#include "tool_run.h"
#include "zekbmp.h"
#include "zekwav.h"

#include <sys/stat.h>

using namespace zektest;

#if defined(ZEK_ASAN)
// An announced length that the machine cannot hold must end in the
// allocation step here too, where address-space limits would break the
// sanitizer's own mappings: allocations above 1 GiB fail instead.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}
#endif

namespace {

int openDescriptors()
{
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}

struct Converter {
    const char* name;
    Routine routine;
    const char* fixture;   // a file written by a real tool, which converts
    size_t sizeField;      // where its header announces the bytes to hold
    int allocationStep;    // the status of a buffer that cannot be allocated
    int openOutputStep;    // the status of an output that does not open
    // Status and message of the fixture cut to n bytes.
    std::pair<int, const char*> (*truncated)(size_t n);
};

std::pair<int, const char*> truncatedWav(size_t n)
{
    if (n < 44) return {3, "ERROR: Invalid file header.\n"};
    return {13, "ERROR: Could not read PCM data.\n"};
}

std::pair<int, const char*> truncatedBmp(size_t n)
{
    if (n < 14) return {3, "ERROR: Invalid file header.\n"};
    if (n < 54) return {5, "ERROR: Invalid file header.\n"};
    if (n < 1078) return {10, "ERROR: Could not read pallete data.\n"};
    return {11, "ERROR: Could not read graphic data.\n"};
}

const Converter kConverters[] = {
    {"zekwav", zekwav, "sox-tone.wav", 40, 12, 14, truncatedWav},
    {"zekbmp", zekbmp, "netpbm-6x4.bmp", 34, 9, 12, truncatedBmp},
};

void PrintTo(const Converter& c, std::ostream* os) { *os << c.name; }

std::string nameOf(const ::testing::TestParamInfo<Converter>& info) { return info.param.name; }

Bytes fixture(const Converter& c)
{
    auto b = readFile(std::string(ZEK_TOOLS_FIXTURES) + "/" + c.fixture);
    EXPECT_TRUE(b) << c.fixture;
    return b ? *b : Bytes();
}

class Fault : public TempDir, public ::testing::WithParamInterface<Converter> {
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        descriptors_ = openDescriptors();
    }
    void TearDown() override
    {
        EXPECT_EQ(openDescriptors(), descriptors_) << "a run left a descriptor open";
        TempDir::TearDown();
    }

    Result convert(const std::string& in, const std::string& out)
    {
        const Converter& c = GetParam();
        return run(c.routine, {c.name, in, out});
    }

    int descriptors_ = 0;
};

TEST_P(Fault, InputThatIsADirectoryIsRefusedBeforeAnyOutput)
{
    // A directory opens for reading on POSIX systems; the first read fails.
    ASSERT_EQ(mkdir(path("dir.in").c_str(), 0700), 0);
    Result r = convert(path("dir.in"), path("out"));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ERROR: Invalid file header.\n");
    expectFile(path("out"), std::nullopt);
}

TEST_P(Fault, OutputsThatDoNotOpenNameTheirPath)
{
    writeFile(path("in"), fixture(GetParam()));
    ASSERT_EQ(mkdir(path("dir.out").c_str(), 0700), 0);
    for (const std::string& out : {path("dir.out"), path("missing/out")}) {
        SCOPED_TRACE(out);
        Result r = convert(path("in"), out);
        EXPECT_EQ(r.status, GetParam().openOutputStep);
        EXPECT_EQ(r.err, "ERROR: Could not open: " + out + "\n");
    }
    expectFile(path("missing/out"), std::nullopt);
}

TEST_P(Fault, MissingInputNamesItsPath)
{
    Result r = convert(path("missing.in"), path("out"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERROR: Could not open: " + path("missing.in") + "\n");
    expectFile(path("out"), std::nullopt);
}

TEST_P(Fault, FullDeviceIsAFailureNotASuccess)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    writeFile(path("in"), fixture(GetParam()));
    Result r = convert(path("in"), "/dev/full");
    EXPECT_EQ(r.status, GetParam().openOutputStep + 1);
    EXPECT_EQ(r.err.rfind("ERROR: Could not write ", 0), 0u) << r.err;
}

// Every prefix of a valid file through its headers and its last 32 bytes,
// so every header boundary among them: the step that runs out of bytes
// fails, and no output file appears.
TEST_P(Fault, EveryTruncationFailsAtTheStepThatRunsShort)
{
    const Bytes whole = fixture(GetParam());
    for (size_t n = 0; n < whole.size(); n = n + 1 == 64 && whole.size() > 96 ? whole.size() - 32 : n + 1) {
        SCOPED_TRACE(n);
        writeFile(path("in"), cut(whole, n));
        Result r = convert(path("in"), path("out"));
        const auto expected = GetParam().truncated(n);
        ASSERT_EQ(r.status, expected.first);
        ASSERT_EQ(r.err, expected.second);
        ASSERT_FALSE(readFile(path("out")));
    }
    writeFile(path("in"), whole);
    EXPECT_EQ(convert(path("in"), path("out")).status, 0);
}

// 2^32 - 1 announced bytes: a 32-bit process cannot hold them at all, a
// 64-bit one is run under an address-space limit (or, sanitized, with
// allocations above 1 GiB refused).
TEST_P(Fault, AnnouncedSizeBeyondTheMachineFailsToAllocate)
{
    const Converter& c = GetParam();
    writeFile(path("in"), with(fixture(c), [&c](Bytes& b) { put32(b, c.sizeField, 0xFFFFFFFFu); }));
    Result r;
#if defined(ZEK_ASAN)
    r = run(c.routine, {c.name, path("in"), path("out")});
    // The sanitizer notes the refusal on standard error first.
    const size_t note = r.err.find("WARNING: AddressSanitizer failed to allocate");
    if (note != std::string::npos) r.err.erase(0, r.err.find('\n', note) + 1);
#else
    r = runLimited(c.routine, {c.name, path("in"), path("out")}, allocationFails());
#endif
    EXPECT_EQ(r.status, c.allocationStep);
    EXPECT_EQ(r.err, "ERROR: Memory allocation error.\n");
    expectFile(path("out"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Converters, Fault, ::testing::ValuesIn(kConverters), nameOf);

} // namespace
