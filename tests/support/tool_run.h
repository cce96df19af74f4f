// SPDX-License-Identifier: Zlib
// Runs a converter routine in this process and collects what a shell would
// see: exit status, standard output and standard error. Shared by the
// converter tests and the converter fuzz targets, so it needs no test
// framework. POSIX only: descriptors, pipes and process limits.
#ifndef ZEK_SUPPORT_TOOL_RUN_H
#define ZEK_SUPPORT_TOOL_RUN_H

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zektest {

using Bytes = std::vector<unsigned char>;
using Routine = int (*)(int, char**);

struct Result {
    int status = -1;          // the routine's return value, the exit status
    std::string out;          // standard output
    std::string err;          // standard error
    int descriptorsLeft = 0;  // descriptors open after the run that were not before
};

// Process limits that make the machine refuse memory or file growth.
struct Limits {
    std::optional<rlim_t> fileSize;      // RLIMIT_FSIZE: writes past it are refused
    std::optional<rlim_t> addressSpace;  // RLIMIT_AS: the run goes to a child process
};

inline uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

inline uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline bool writeBytes(const std::string& path, const unsigned char* data, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

inline std::optional<Bytes> readFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    Bytes b;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    return b;
}

namespace detail {

inline int openDescriptors()
{
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory stream's own
}

inline std::string drain(int fd)
{
    std::string s;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) s.append(chunk, size_t(n));
    close(fd);
    return s;
}

inline std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// The sanitizer's own note about a refused allocation is not the routine's.
inline void dropSanitizerNote(std::string& err)
{
    const size_t note = err.find("WARNING: AddressSanitizer failed to allocate");
    if (note == std::string::npos) return;
    const size_t from = err.rfind('\n', note), to = err.find('\n', note);
    const size_t start = from == std::string::npos ? 0 : from + 1;
    err.erase(start, to == std::string::npos ? std::string::npos : to + 1 - start);
}

// An address-space limit cannot be undone safely in a process that mapped
// memory under it, so such a run goes to a child, which keeps the limit.
inline Result runInChild(Routine routine, std::vector<std::string>& args, const Limits& limits)
{
    Result r;
    int out[2], err[2];
    if (pipe(out) != 0) return r;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(120);
        signal(SIGXFSZ, SIG_IGN);
        if (limits.fileSize) {
            const rlimit rl = {*limits.fileSize, *limits.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(121);
        }
        const rlimit rl = {*limits.addressSpace, *limits.addressSpace};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(122);
        auto argv = argvOf(args);
        const int status = routine(int(args.size()), argv.data());
        std::fflush(stdout);
        _exit(status);
    }
    close(out[1]);
    close(err[1]);
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = drain(out[0]);
    r.err = drain(err[0]);
    dropSanitizerNote(r.err);
    return r;
}

}  // namespace detail

// routine(argc, argv) with args as the command line, args[0] the program
// name. The standard streams go through pipes, which no file-size limit
// touches; a converter prints far less than a pipe holds, so they are read
// once the routine has returned. A file-size limit holds for the run only,
// and a refused write fails instead of ending the process.
inline Result run(Routine routine, std::vector<std::string> args, const Limits& limits = {})
{
    if (limits.addressSpace) return detail::runInChild(routine, args, limits);

    Result r;
    const int before = detail::openDescriptors();
    std::fflush(stdout);
    std::fflush(stderr);
    int out[2], err[2];
    const int savedOut = dup(1), savedErr = dup(2);
    if (savedOut < 0 || savedErr < 0 || pipe(out) != 0 || pipe(err) != 0) {
        r.err = "zektest::run: no pipe for the standard streams";
        return r;
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[1]);
    close(err[1]);

    rlimit oldLimit{};
    void (*oldSignal)(int) = SIG_DFL;
    if (limits.fileSize) {
        oldSignal = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        const rlimit limit = {*limits.fileSize, oldLimit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    auto argv = detail::argvOf(args);
    r.status = routine(int(args.size()), argv.data());
    if (limits.fileSize) {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        signal(SIGXFSZ, oldSignal);
    }

    std::fflush(stdout);
    std::fflush(stderr);
    std::clearerr(stdout);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    r.out = detail::drain(out[0]);
    r.err = detail::drain(err[0]);
    detail::dropSanitizerNote(r.err);
    r.descriptorsLeft = detail::openDescriptors() - before;
    return r;
}

}  // namespace zektest

#endif
