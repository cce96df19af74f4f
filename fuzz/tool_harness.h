// SPDX-License-Identifier: Zlib
// Driver of the converter fuzz targets: builds the command line that the
// first input byte picks, runs the converter routine through the shared
// in-process runner (tests/support/tool_run.h) on a scratch directory, and
// compares what it did with what the target's model of the step chain says.
// On every run: no file descriptor left open.
#ifndef ZEK_FUZZ_TOOL_HARNESS_H
#define ZEK_FUZZ_TOOL_HARNESS_H

#include "check.h"
#include "tool_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The converters allocate whatever size a header announces, up to 4 GiB.
// Here an allocation above 64 MiB fails as it would on a small device, which
// keeps runs fast (no gigabytes of shadow memory to poison) and makes the
// allocation failure of the step chain reachable.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace zekfuzz {

// Announced sizes from here on may fail to allocate (see above).
constexpr uint64_t kAllocLimit = uint64_t(1) << 26;

// The command line a run gets. The first input byte picks it; most values
// give the plain "prog input output" form, so mutations of the file itself
// dominate.
enum class Mode {
    kNormal,
    kNoArgs,
    kOneArg,
    kExtraArg,
    kMissingInput,
    kOutputInMissingDir,
    kOutputIsDir,
    kOutputFull,
    kOutputLimited  // the file system takes only the first limitOf(n) bytes of the output
};

inline Mode modeOf(uint8_t b)
{
    if (b < 0xc0) return Mode::kNormal;
    switch (b & 7) {
    case 0: return Mode::kNoArgs;
    case 1: return Mode::kOneArg;
    case 2: return Mode::kExtraArg;
    case 3: return Mode::kMissingInput;
    case 4: return Mode::kOutputInMissingDir;
    case 5: return Mode::kOutputIsDir;
    case 6: return Mode::kOutputFull;
    default: return Mode::kOutputLimited;
    }
}

// The file-size limit of an OutputLimited run on an input of n bytes: a few
// bytes, or a few past the 1028-byte head of a character-graphics file.
inline size_t limitOf(size_t n) { return (n / 2) % 24 + (n % 2 ? 1028 : 0); }

struct Run : zektest::Result {
    bool produced = false;  // the output path exists afterwards
    std::vector<uint8_t> file;
    std::string inPath, outPath;
};

// The scratch directory of this process, removed with its files at exit.
struct Scratch {
    std::string dir;
    Scratch()
    {
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/zekfuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) fail("mkdtemp");
        dir = buf.data();
        mkdir((dir + "/adir").c_str(), 0700);
    }
    ~Scratch()
    {
        for (const char* f : {"/in", "/out"}) std::remove((dir + f).c_str());
        rmdir((dir + "/adir").c_str());
        rmdir(dir.c_str());
    }
};

inline const std::string& scratch()
{
    static const Scratch s;
    return s.dir;
}

// Runs routine(argc, argv) with the given input bytes in the way `mode` says.
inline Run runTool(int (*routine)(int, char**), const char* prog, Mode mode, const uint8_t* data, size_t size)
{
    const std::string& dir = scratch();
    Run r;
    r.inPath = dir + "/in";
    r.outPath = dir + "/out";

    if (mode == Mode::kMissingInput)
        r.inPath = dir + "/missing/in";
    else if (!zektest::writeBytes(r.inPath, data, size))
        fail("writing the input");
    if (mode == Mode::kOutputInMissingDir) r.outPath = dir + "/missing/out";
    if (mode == Mode::kOutputIsDir) r.outPath = dir + "/adir";
    if (mode == Mode::kOutputFull) r.outPath = "/dev/full";
    std::remove((dir + "/out").c_str());

    std::vector<std::string> args{prog, r.inPath, r.outPath};
    if (mode == Mode::kNoArgs) args.resize(1);
    if (mode == Mode::kOneArg) args.resize(2);
    if (mode == Mode::kExtraArg) args.push_back("extra");
    zektest::Limits limits;
    if (mode == Mode::kOutputLimited) limits.fileSize = limitOf(size);

    static_cast<zektest::Result&>(r) = zektest::run(routine, args, limits);
    check(r.descriptorsLeft == 0, "a file descriptor was left open",
          std::to_string(r.descriptorsLeft) + " more after the run than before");

    if (mode != Mode::kOutputFull && mode != Mode::kOutputIsDir) {
        if (auto f = zektest::readFile(dir + "/out")) {
            r.produced = true;
            r.file = std::move(*f);
        }
    }
    return r;
}

// What a run must have done, as a model of the converter tells it.
struct Expect {
    int status;
    std::string err;            // the failure line, or empty
    std::string out;            // standard output
    std::vector<uint8_t> file;  // the output file of a successful run
};

// The one failure line, or nothing on success.
inline void checkMessages(const Run& r, const std::string& expectedErr)
{
    if (r.status == 0) {
        check(r.err.empty(), "standard error written on success", r.err);
        return;
    }
    check(!r.err.empty() && r.err.back() == '\n' && r.err.find('\n') == r.err.size() - 1,
          "a failure must write exactly one line to standard error", r.err);
    check(r.err.rfind("usage: ", 0) == 0 || r.err.rfind("ERROR: ", 0) == 0,
          "the failure line must start with \"usage: \" or \"ERROR: \"", r.err);
    check(r.err == expectedErr, "wrong failure line",
          "status " + std::to_string(r.status) + "\ngot:      " + r.err + "expected: " + expectedErr);
}

// One fuzz input: the first byte picks the command line, the rest is the
// input file. model(mode, run, file bytes, count) gives the Expect; from step
// `opensOutput` on, the output file exists.
template <class Model>
int fuzzOne(int (*routine)(int, char**), const char* prog, int opensOutput, Model model, const uint8_t* data,
            size_t size)
{
    const Mode mode = size ? modeOf(data[0]) : Mode::kNormal;
    const uint8_t* file = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;

    const Run r = runTool(routine, prog, mode, file, n);
    const Expect e = model(mode, r, file, n);

    check(r.status == e.status, "wrong status",
          "got " + std::to_string(r.status) + ", expected " + std::to_string(e.status));
    checkMessages(r, e.err);
    check(r.out == e.out, "wrong standard output", r.out);
    const bool openedOutput = e.status == 0 || e.status > opensOutput;
    if (mode == Mode::kNormal || mode == Mode::kExtraArg || mode == Mode::kOutputInMissingDir ||
        mode == Mode::kOutputLimited)
        check(r.produced == openedOutput, "output file created by a run that failed before opening it");
    if (e.status == 0) check(r.file == e.file, "wrong output file");
    // A refused write keeps what reached the file before it.
    if (mode == Mode::kOutputLimited && e.status > opensOutput)
        check(r.file.size() == limitOf(n) && std::equal(r.file.begin(), r.file.end(), e.file.begin()),
              "a refused write did not keep exactly what the file system took");
    return 0;
}

using zektest::le16;
using zektest::le32;

}  // namespace zekfuzz

#endif
