// Drives a converter routine in-process and collects what a shell would see:
// exit status, standard output, standard error and the files left behind.
#ifndef ZEK_TESTS_TOOL_RUN_H
#define ZEK_TESTS_TOOL_RUN_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zektest {

using Bytes = std::vector<unsigned char>;
using Routine = int (*)(int, char**);

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

inline void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

inline void putTag(Bytes& b, size_t at, const char* tag, size_t n = 4)
{
    for (size_t i = 0; i < n; ++i)
        b[at + i] = static_cast<unsigned char>(tag[i]);
}

inline void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    ASSERT_TRUE(f.good()) << path;
}

inline std::optional<Bytes> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string slurp(const std::string& path)
{
    auto b = readFile(path);
    return b ? std::string(b->begin(), b->end()) : std::string();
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

    std::string dir_;
};

inline std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// In this process: the routine must not rely on a fresh process per file.
inline Result run(Routine routine, std::vector<std::string> args)
{
    auto argv = argvOf(args);
    Result r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.status = routine(int(args.size()), argv.data());
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

// Process limits that make the machine refuse memory or file growth.
struct Limits {
    std::optional<rlim_t> fileSize;    // RLIMIT_FSIZE
    std::optional<rlim_t> addressSpace; // RLIMIT_AS
};

inline std::string drain(int fd)
{
    std::string s;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        s.append(chunk, size_t(n));
    close(fd);
    return s;
}

// In a child process, so that the limits stay there. The streams go through
// pipes, which no file-size limit touches; the little a converter prints fits
// in a pipe's buffer, so they are read after the child has ended.
inline Result runLimited(Routine routine, std::vector<std::string> args, const Limits& limits)
{
    int outPipe[2], errPipe[2];
    Result r;
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe";
        return r;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0)
            _exit(120);
        if (limits.fileSize) {
            signal(SIGXFSZ, SIG_IGN); // a refused write, not a killed process
            struct rlimit rl = {*limits.fileSize, *limits.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(121);
        }
        if (limits.addressSpace) {
            struct rlimit rl = {*limits.addressSpace, *limits.addressSpace};
            if (setrlimit(RLIMIT_AS, &rl) != 0)
                _exit(122);
        }
        auto argv = argvOf(args);
        int status = routine(int(args.size()), argv.data());
        fflush(stdout);
        _exit(status);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    r.out = drain(outPipe[0]);
    r.err = drain(errPipe[0]);
    return r;
}

// Address-space limits fight the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define ZEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define ZEK_ASAN 1
#endif
#endif

// An allocation of 2^32 - 1 bytes must fail. A 32-bit process cannot hold it
// at all; a 64-bit one is given a limit well below it.
inline Limits allocationFails()
{
    Limits l;
    if (sizeof(void*) > 4)
        l.addressSpace = rlim_t(1) << 31;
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
    if (b.size() > max)
        s += "...";
    return s;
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

} // namespace zektest

#endif
