// SPDX-License-Identifier: Zlib
// zekchr built without libpng: the PNG modes say so and write nothing,
// --info and --split of a .chr work as ever.
#include "chr_files.h"
#include "zekchr.h"

using namespace zektest;

namespace {

// Each of the three converting modes has to stop with status 8 and the same line on standard
// error, leaving no output file, while --info still reads the picture and reports it.
class ZekchrWithoutPng : public TempDir {};

TEST_F(ZekchrWithoutPng, SaysSoAndWritesNothing)
{
    writeFile(path("in.chr"), chrFile(2, 1, {}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"zekchr", path("in.chr"), path("out")},
          std::vector<std::string>{"zekchr", "--sheet", path("in.chr"), path("out")},
          std::vector<std::string>{"zekchr", "--from-png", path("in.chr"), path("out")}}) {
        const Result r = run(zekchr, args);
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zekchr: error: PNG support is not built in (this zekchr was built without libpng)\n");
        EXPECT_FALSE(readFile(path("out")));
    }
    const Result r = run(zekchr, {"zekchr", "--info", path("in.chr")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("size: 2 x 1\n", 0), 0u) << r.out;

    // Frames of a .chr need no PNG.
    const Result split = run(zekchr, {"zekchr", "--split", "1x1", path("in.chr"), path("frame.chr")});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(readFile(path("frame-1.chr")), chrFile(1, 1, {1}));
}

}  // namespace
