// SPDX-License-Identifier: Zlib
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zek::files {

bool read(const std::string& path, size_t limit, std::string& out, std::string& why)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // At most limit + 1 bytes are asked for in all: with a limit of 10 the first pass asks for 11,
    // and if all 11 come, the size passes the limit and the loop ends.
    char buf[1 << 16];
    while (out.size() <= limit) {
        const size_t want = std::min(sizeof buf, limit + 1 - out.size());
        const size_t got = std::fread(buf, 1, want, f);
        out.append(buf, got);
        if (got < want) break;
    }
    // The errno is taken before fclose, which may change it.
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) why = std::string("cannot read: ") + std::strerror(error);
    return !error;
}

bool readText(const std::string& path, size_t limit, std::string& out, std::string& why)
{
    static const char kMark[] = "\xEF\xBB\xBF";
    // Three bytes more leave room for the mark. With a limit of 10, up to 14 bytes are read: 11
    // remain once a mark is dropped, and without one the resize below cuts them to 11, so a text
    // that is too long still shows.
    if (!read(path, limit + 3, out, why)) return false;
    if (out.compare(0, 3, kMark) == 0) out.erase(0, 3);
    if (out.size() > limit + 1) out.resize(limit + 1);
    return true;
}

bool same(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string isTheInput(const std::string& input)
{
    return "this is the input " + input + " itself; name another output, so that the input is not overwritten";
}

namespace {

constexpr int kMaxLinks = 40;  // symbolic links followed at most, as the kernel does

std::string cannotWrite(int error) { return std::string("cannot write: ") + std::strerror(error); }

// The file a path names once its symbolic links are followed (the path
// itself when it is none); a link to nothing names the file it would make.
bool resolve(std::string path, std::string& out, int& error)
{
    for (int n = 0; n < kMaxLinks; ++n) {
        struct stat st {};
        // A name that lstat cannot find ends the walk with success, since it may be a file yet to
        // be made.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        // readlink cuts a long name without an error, so the buffer has one byte to spare and a
        // full one counts as cut. For a reported size of 5 it holds 6, and a result of 6 is
        // refused.
        std::string to(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t got = readlink(path.c_str(), to.data(), to.size());
        if (got < 0 || size_t(got) >= to.size()) {
            error = got < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        to.resize(size_t(got));
        const size_t slash = path.find_last_of('/');
        // A relative link counts from its own folder: a/b pointing to c becomes a/c.
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    error = ELOOP;
    return false;
}

bool writeAll(int fd, std::string_view data, int& error)
{
    // A write may take only part of the data, so the loop goes on from done; EINTR just retries.
    // An error already set on entry means nothing is written.
    for (size_t done = 0; !error && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += size_t(n);
    }
    return !error;
}

// The temporary file's bytes copied over the target's, which keeps its
// inode and so its other names.
bool copyInto(int from, const std::string& target, int& error)
{
    const int to = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    if (to < 0) {
        error = errno;
        return false;
    }
    char buf[1 << 16];
    // The appends left the descriptor's offset at the end.
    if (lseek(from, 0, SEEK_SET) != 0) error = errno;
    while (!error) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno != EINTR) error = errno;
        if (n <= 0) break;
        writeAll(to, std::string_view(buf, size_t(n)), error);
    }
    if (close(to) != 0 && !error) error = errno;
    return !error;
}

}  // namespace

Output::~Output() { discard(); }

// Can be called repeatedly, since both members are reset. A temporary file is removed only while
// temp_ still names it.
void Output::discard()
{
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());
    fd_ = -1;
    temp_.clear();
}

bool Output::open(const std::string& path, std::string& why)
{
    discard();
    error_ = 0;
    inPlace_ = false;
    if (!resolve(path, target_, error_)) {
        why = cannotWrite(error_);
        return false;
    }
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe: a temporary file beside it would land in its
        // folder, and the rename would replace it.
        fd_ = ::open(target_.c_str(), O_WRONLY);
        if (fd_ < 0) why = cannotWrite(errno);
        return fd_ >= 0;
    }
    // In the target's own folder, so that the rename stays within one file system.
    temp_ = target_ + ".XXXXXX";
    fd_ = mkstemp(temp_.data());
    if (fd_ < 0) {
        why = cannotWrite(errno);
        // No file was made, so discard() must have no name to unlink.
        temp_.clear();
        return false;
    }
    mode_t mode = 0;
    if (exists && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
        // A rename would leave the other names on the old inode.
        inPlace_ = st.st_nlink > 1;
    } else {
        mode = umask(0);  // mkstemp makes 0600; a new file gets 0666 less the mask
        umask(mode);
        // A mask of 022 gives 0644.
        mode = 0666 & ~mode;
    }
    if (fchmod(fd_, mode) != 0) {
        why = cannotWrite(errno);
        discard();
        return false;
    }
    return true;
}

bool Output::append(std::string_view data)
{
    if (fd_ < 0 && !error_) error_ = EBADF;
    return writeAll(fd_, data, error_);
}

bool Output::rewrite(uint64_t offset, std::string_view data)
{
    if (fd_ < 0 && !error_) error_ = EBADF;
    for (size_t done = 0; !error_ && done < data.size();) {
        // pwrite leaves the descriptor's offset alone, so later appends still go to the end.
        const ssize_t n = pwrite(fd_, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0 && errno != EINTR) error_ = errno;
        if (n > 0) done += size_t(n);
    }
    return !error_;
}

bool Output::commit(std::string& why)
{
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (!error_ && inPlace_) copyInto(fd_, target_, error_);
    // Closed before the rename, so that a write error reported only by close keeps the old target.
    if (fd_ >= 0 && close(fd_) != 0 && !error_) error_ = errno;
    fd_ = -1;
    // An empty temp_ means the bytes went straight to a device or pipe. After an in-place copy
    // temp_ is still set, and discard() removes that file.
    if (!error_ && !inPlace_ && !temp_.empty()) {
        if (std::rename(temp_.c_str(), target_.c_str()) == 0)
            temp_.clear();
        else
            error_ = errno;
    }
    discard();
    if (error_) why = cannotWrite(error_);
    return !error_;
}

bool write(const std::string& path, std::string_view data, std::string& why)
{
    Output out;
    if (!out.open(path, why)) return false;
    // The result can be ignored: error_ keeps the first failure and commit() reports it.
    out.append(data);
    return out.commit(why);
}

}  // namespace zek::files
