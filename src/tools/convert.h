// SPDX-License-Identifier: Zlib
// What both converters do the same way around their own steps: the usage
// check, opening the input and the output, reading and writing a block, the
// error line of a failed step, and closing all of it however the steps end.
// Each helper prints its error line on standard error and returns whether the
// step went through, so that a converter's chain reads "if (!step) break;".
#ifndef ZEK_TOOLS_CONVERT_H
#define ZEK_TOOLS_CONVERT_H

#include <cstddef>
#include <cstdio>

namespace zek::tools {

// The files and the buffer of one run, closed and freed when it ends, then
// standard output flushed, so that the report is out before the status.
struct Run {
    FILE* in = nullptr;
    FILE* out = nullptr;
    unsigned char* buf = nullptr;
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();
};

// ok, else "ERROR: message" on standard error.
bool check(bool ok, const char* message);

// Two arguments or more, else the usage line on standard error.
bool enough(int argc, const char* usage);

// Opens the input for reading into run.in.
bool openInput(Run& run, const char* path);

// Opens the output for writing into run.out, unbuffered, so that a write the
// device refuses fails at the step that issued it instead of vanishing into a
// buffer flushed at close. The input itself does not open as the output:
// "wb" would empty it.
bool openOutput(Run& run, const char* input, const char* path);

// Reads exactly size bytes, else message.
bool readAll(FILE* in, void* to, size_t size, const char* message);

// Writes exactly size bytes, else message.
bool writeAll(FILE* out, const void* from, size_t size, const char* message);

}  // namespace zek::tools

#endif
