// SPDX-License-Identifier: Zlib
// The Pictures panel's converters in one program: zekbmp and zekchr as they
// run on a desktop, chosen by the first argument, so that the page gets
// their exit statuses and messages unchanged.
//
//   zekpictures zekbmp in.bmp out.chr
//   zekpictures zekchr [zekchr's arguments]
#include "zekbmp.h"
#include "zekchr.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // A desktop shell's umask: emscripten's starts at 0777, and zekchr gives
    // the files it writes what a plain create would, which would be no
    // permission at all.
    umask(022);
    if (argc >= 2 && std::strcmp(argv[1], "zekbmp") == 0) return zekbmp(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "zekchr") == 0) return zekchr(argc - 1, argv + 1);
    std::fputs("usage: zekpictures zekbmp|zekchr ARGUMENTS\n", stderr);
    return 1;
}
