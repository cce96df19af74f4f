// SPDX-License-Identifier: Zlib
// A fuzz target's own checks: a failed one says what broke and aborts, so that
// libFuzzer keeps the input that broke it.
#ifndef ZEK_FUZZ_CHECK_H
#define ZEK_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zekfuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = "")
{
    if (!ok) fail(what, detail);
}

}  // namespace zekfuzz

#endif
