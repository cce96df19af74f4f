// SPDX-License-Identifier: Zlib
// zekchr's files: a character-graphics input it refuses, and outputs that
// are whole or not there. The pictures themselves are judged by Pillow
// (zekchr_pillow.py).
#include "chr_files.h"
#include "zekchr.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

using namespace zektest;

namespace {

class ZekchrFiles : public TempDir {
protected:
    // The names in the folder, so that a temporary file left over shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

// A file whose length is not what its head says is not converted.
TEST_F(ZekchrFiles, WrongLengthIsRefused)
{
    for (const Bytes& f : {cut(chrFile(3, 2, {}), 1033), with(chrFile(3, 2, {}), [](Bytes& b) { b.push_back(0); }),
                           cut(chrFile(3, 2, {}), 1000)}) {
        writeFile(path("in.chr"), f);
        const Result r = run(zekchr, {"zekchr", path("in.chr"), path("out.png")});
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, path("in.chr") + ": error: " + std::to_string(f.size()) +
                             " bytes, but the head's 3 x 2 picture takes 1034\n");
        EXPECT_EQ(names(), std::vector<std::string>{"in.chr"});
    }
}

TEST_F(ZekchrFiles, MissingInputIsStatus2)
{
    const Result r = run(zekchr, {"zekchr", "--from-png", path("in.png"), path("out.chr")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, path("in.png") + ": error: cannot open: No such file or directory\n");
    EXPECT_TRUE(names().empty());
}

// An output that cannot be written: status 3, one line, no temporary file
// left, and an existing file under the name is kept as it was.
TEST_F(ZekchrFiles, OutputNotWritten)
{
    writeFile(path("in.chr"), chrFile(3, 2, {}));
    std::filesystem::create_directory(path("adir"));
    for (const std::string& out : {path("missing/out.png"), path("adir")}) {
        const Result r = run(zekchr, {"zekchr", path("in.chr"), out});
        EXPECT_EQ(r.status, 3) << out;
        EXPECT_EQ(r.err.rfind(out + ": error: cannot write: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(names(), (std::vector<std::string>{"adir", "in.chr"}));
        EXPECT_TRUE(std::filesystem::is_empty(path("adir")));
    }
}

// The output replaces an older file whole and takes the usual permissions.
TEST_F(ZekchrFiles, OutputReplacesWhole)
{
    writeFile(path("in.chr"), chrFile(3, 2, {}));
    writeFile(path("out.png"), Bytes(100000, 0x55));
    const mode_t mask = umask(022);
    const Result r = run(zekchr, {"zekchr", path("in.chr"), path("out.png")});
    umask(mask);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes png = readFile(path("out.png")).value_or(Bytes{});
    ASSERT_GT(png.size(), 8u);
    EXPECT_LT(png.size(), 100000u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(names(), (std::vector<std::string>{"in.chr", "out.png"}));
    struct stat st {};
    ASSERT_EQ(stat(path("out.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// What is no regular file (a pipe, a device such as /dev/stdout) is written
// into, not replaced by a file.
TEST_F(ZekchrFiles, PipeIsWrittenInto)
{
    writeFile(path("in.chr"), chrFile(3, 2, {}));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    const int reader = open(path("pipe").c_str(), O_RDWR | O_NONBLOCK);  // the far end, so opening does not wait
    ASSERT_GE(reader, 0);
    const Result r = run(zekchr, {"zekchr", path("in.chr"), path("pipe")});
    EXPECT_EQ(r.status, 0) << r.err;
    unsigned char head[8] = {};
    EXPECT_EQ(read(reader, head, sizeof head), 8);
    close(reader);
    EXPECT_EQ(head[1], 'P');
    struct stat st {};
    ASSERT_EQ(stat(path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names(), (std::vector<std::string>{"in.chr", "pipe"}));
}

}  // namespace

namespace {

// Names that say another format: a typo is refused before anything is
// read or written, with what was meant; --any-name keeps such a name.
TEST_F(ZekchrFiles, NamesOfAnotherFormat)
{
    writeFile(path("hero.chr"), chrFile(3, 2, {}));
    ASSERT_EQ(run(zekchr, {"zekchr", path("hero.chr"), path("hero.png")}).status, 0);
    writeFile(path("png-bytes.chr"), *readFile(path("hero.png")));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string written;  // the file made, if any
    };
    const std::string png = path("hero.png"), chr = path("hero.chr");
    const Case cases[] = {
        {{"--from-png", png, path("out.png")},
         1,
         path("out.png") + ": error: a character-graphics file would go under a .png name: name it .chr, or give "
                           "--any-name to keep it\n",
         ""},
        {{chr, path("out.BMP")},
         1,
         path("out.BMP") + ": error: a PNG would go under a .bmp name: name it .png, or give --any-name to keep it\n",
         ""},
        {{png, path("out.chr")},
         1,
         png + ": error: a PNG to make a character-graphics file of: that is zekchr --from-png " + png + " " +
             path("out.chr") + "\n",
         ""},
        {{path("png-bytes.chr"), path("out.png")},
         4,
         path("png-bytes.chr") + ": error: a PNG, not a character-graphics file: convert it with zekchr --from-png\n",
         ""},
        {{"--from-png", "--any-name", png, path("out.png")}, 0, "", "out.png"},
        {{"--from-png", png, path("out.bin")}, 0, "", "out.bin"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args{"zekchr"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(k.args.back());
        const Result r = run(zekchr, args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.err, k.err);
        std::vector<std::string> want{"hero.chr", "hero.png", "png-bytes.chr"};
        if (!k.written.empty()) want.push_back(k.written);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names(), want);
        if (!k.written.empty()) std::remove(path(k.written).c_str());
    }
}

}  // namespace
