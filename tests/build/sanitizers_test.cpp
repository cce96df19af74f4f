// SPDX-License-Identifier: Zlib
// Fails unless every sanitizer named on its command line (address, undefined,
// thread) is in this build. The sanitizer stages run it, so that a build whose
// flags went missing cannot pass for an instrumented one: it is compiled and
// linked with the flags of every other target.
#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEK_HAS_ADDRESS 1
#endif
#if __has_feature(thread_sanitizer)
#define ZEK_HAS_THREAD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEK_HAS_ADDRESS 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEK_HAS_THREAD 1
#endif

// No compiler macro tells UndefinedBehaviorSanitizer: its runtime is there
// when one of its handlers is.
extern "C" void __ubsan_handle_add_overflow(void*, void*, void*) __attribute__((weak));

namespace {

bool present(const char* name)
{
    if (std::strcmp(name, "address") == 0) {
#ifdef ZEK_HAS_ADDRESS
        return true;
#endif
    } else if (std::strcmp(name, "thread") == 0) {
#ifdef ZEK_HAS_THREAD
        return true;
#endif
    } else if (std::strcmp(name, "undefined") == 0) {
        return __ubsan_handle_add_overflow != nullptr;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    int missing = 0;
    for (int i = 1; i < argc; ++i) {
        const bool found = present(argv[i]);
        std::printf("%s sanitizer: %s\n", argv[i], found ? "in the build" : "MISSING");
        missing += found ? 0 : 1;
    }
    return missing ? 1 : 0;
}
