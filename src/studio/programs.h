// SPDX-License-Identifier: Zlib
// Command-line tools as one program for the page (emscripten's in-memory
// files): the first argument names the tool, the rest are its own, so the
// page gets its exit status and messages unchanged.
//
//   PROGRAM TOOL [the tool's arguments]
#ifndef ZEK_STUDIO_PROGRAMS_H
#define ZEK_STUDIO_PROGRAMS_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

struct Tool {
    const char* name;                   // as the first argument names it
    int (*run)(int argc, char** argv);  // its routine, given the command line from its name on
};

// Runs the tool argv[1] names; returns its exit status, or 1 for no such tool.
template <size_t N> int runTool(int argc, char** argv, const Tool (&tools)[N])
{
    // A desktop shell's umask: emscripten's starts at 0777, and the tools give
    // the files they write what a plain create would, which would be no
    // permission at all.
    umask(022);
    for (const Tool& t : tools)
        if (argc >= 2 && std::strcmp(argv[1], t.name) == 0) return t.run(argc - 1, argv + 1);
    std::fputs("usage: PROGRAM TOOL ARGUMENTS, TOOL one of:", stderr);
    for (const Tool& t : tools) std::fprintf(stderr, " %s", t.name);
    std::fputs("\n", stderr);
    return 1;
}

#endif
