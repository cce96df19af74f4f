// SPDX-License-Identifier: Zlib
// The converter tests' side of the runner: a scratch directory per test,
// input files built byte by byte, and expectations on output files.
#ifndef ZEK_SUPPORT_TOOL_TEST_H
#define ZEK_SUPPORT_TOOL_TEST_H

#include "tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zektest {

inline void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t get32(const Bytes& b, size_t at) { return le32(b.data() + at); }

inline void putTag(Bytes& b, size_t at, const char* tag, size_t n = 4)
{
    for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(tag[i]);
}

inline Bytes with(Bytes b, const std::function<void(Bytes&)>& change)
{
    change(b);
    return b;
}

inline Bytes cut(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

inline void writeFile(const std::string& path, const Bytes& data)
{
    ASSERT_TRUE(writeBytes(path, data.data(), data.size())) << path;
}

// A fresh directory per test, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "zektools-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A file of the directory as text ("" if it is missing), written from text,
    // and how many files the directory holds.
    std::string readText(const std::string& name) const
    {
        const std::optional<Bytes> b = readFile(path(name));
        return b ? std::string(b->begin(), b->end()) : std::string();
    }
    void writeText(const std::string& name, const std::string& text) const
    {
        writeFile(path(name), Bytes(text.begin(), text.end()));
    }
    size_t files() const
    {
        namespace fs = std::filesystem;
        return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    std::string dir_;
};

// A text tool's routine run with name and args as its command line: it must
// leave no descriptor open.
inline Result runTool(Routine routine, const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> line = {name};
    line.insert(line.end(), args.begin(), args.end());
    const Result r = run(routine, line);
    EXPECT_EQ(r.descriptorsLeft, 0);
    return r;
}

// Address-space limits fight the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define ZEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define ZEK_ASAN 1
#endif
#endif

// An allocation of 2^32 - 1 bytes must fail. A 32-bit process cannot hold it
// at all; a 64-bit one is given a limit well below it.
inline Limits allocationFails()
{
    Limits l;
    if (sizeof(void*) > 4) l.addressSpace = rlim_t(1) << 31;
    return l;
}

inline std::string hex(const Bytes& b, size_t max = 64)
{
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size() && i < max; ++i) {
        snprintf(t, sizeof t, "%02x ", b[i]);
        s += t;
    }
    if (b.size() > max) s += "...";
    return s;
}

// A file written through a temporary file has the mode a plain fopen gives a new one.
inline void expectModeOfANewFile(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << path;
}

// `expected` nullopt: the run must not have created the file.
inline void expectFile(const std::string& path, const std::optional<Bytes>& expected)
{
    auto got = readFile(path);
    if (!expected) {
        EXPECT_FALSE(got) << "an output file was created";
        return;
    }
    ASSERT_TRUE(got) << "no output file";
    EXPECT_EQ(got->size(), expected->size());
    EXPECT_TRUE(*got == *expected) << hex(*got);
}

}  // namespace zektest

#endif
