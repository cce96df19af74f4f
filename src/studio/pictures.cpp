// SPDX-License-Identifier: Zlib
// The Pictures panel's converters in one program: zekbmp and zekchr as they
// run on a desktop.
//
//   zekpictures zekbmp in.bmp out.chr
//   zekpictures zekchr [zekchr's arguments]
#include "programs.h"
#include "zekbmp.h"
#include "zekchr.h"

int main(int argc, char** argv)
{
    static const Tool tools[] = {{"zekbmp", zekbmp}, {"zekchr", zekchr}};
    return runTool(argc, argv, tools);
}
