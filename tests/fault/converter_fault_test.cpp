// Faults of the machine and of the file system under both converters: every
// test here also checks that the run released what it took (no descriptor
// left open; leaks are LeakSanitizer's in the sanitized build).
#include "tool_run.h"
#include "zekbmp.h"
#include "zekwav.h"

#include <dirent.h>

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
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

struct Converter {
    const char* name;
    Routine routine;
    Bytes (*valid)();        // a small file that converts
    int openOutputStep;      // the status of an output that does not open
    int allocationStep;      // the status of a buffer that cannot be allocated
    Bytes (*unallocatable)(); // a file announcing 2^32 - 1 bytes
    // Status and message of an input cut to n bytes (n below the valid size).
    std::pair<int, const char*> (*truncated)(size_t n);
};

Bytes validWav()
{
    Bytes b(44 + 8);
    putTag(b, 0, "RIFF");
    put32(b, 4, 36 + 8);
    putTag(b, 8, "WAVE");
    putTag(b, 12, "fmt ");
    put32(b, 16, 16);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put32(b, 24, 22050);
    put32(b, 28, 44100);
    put16(b, 32, 2);
    put16(b, 34, 16);
    putTag(b, 36, "data");
    put32(b, 40, 8);
    for (size_t i = 44; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i);
    return b;
}

Bytes hugeWav()
{
    Bytes b = validWav();
    put32(b, 40, 0xFFFFFFFFu);
    return b;
}

std::pair<int, const char*> truncatedWav(size_t n)
{
    if (n < 44) return {3, "ERROR: Invalid file header.\n"};
    return {13, "ERROR: Could not read PCM data.\n"};
}

// 5 x 3 pixels: rows of 5 stored 8 bytes apart, 24 bytes of pixel data.
Bytes validBmp()
{
    Bytes b(1078 + 24);
    putTag(b, 0, "BM", 2);
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 1078);
    put32(b, 14, 40);
    put32(b, 18, 5);
    put32(b, 22, 3);
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 34, 24);
    for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 3);
    return b;
}

Bytes hugeBmp()
{
    Bytes b = validBmp();
    put32(b, 34, 0xFFFFFFFFu);
    return b;
}

std::pair<int, const char*> truncatedBmp(size_t n)
{
    if (n < 14) return {3, "ERROR: Invalid file header.\n"};
    if (n < 54) return {5, "ERROR: Invalid file header.\n"};
    if (n < 1078) return {10, "ERROR: Could not read pallete data.\n"};
    return {11, "ERROR: Could not read graphic data.\n"};
}

const Converter kConverters[] = {
    {"zekwav", zekwav, validWav, 14, 12, hugeWav, truncatedWav},
    {"zekbmp", zekbmp, validBmp, 12, 9, hugeBmp, truncatedBmp},
};

void PrintTo(const Converter& c, std::ostream* os) { *os << c.name; }

std::string nameOf(const ::testing::TestParamInfo<Converter>& info) { return info.param.name; }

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
    writeFile(path("in"), GetParam().valid());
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
    writeFile(path("in"), GetParam().valid());
    Result r = convert(path("in"), "/dev/full");
    EXPECT_EQ(r.status, GetParam().openOutputStep + 1);
    EXPECT_EQ(r.err.rfind("ERROR: Could not write ", 0), 0u) << r.err;
}

// Every prefix of a valid file through its headers and its last 32 bytes,
// so every header boundary among them: the step that runs out of bytes
// fails, and no output file appears.
TEST_P(Fault, EveryTruncationFailsAtTheStepThatRunsShort)
{
    const Bytes whole = GetParam().valid();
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
    writeFile(path("in"), c.unallocatable());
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
