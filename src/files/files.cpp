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

// On a read error `out` keeps the bytes that came before it; `why` is set only on failure.
bool read(const std::string& path, size_t limit, std::string& out, std::string& why)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    // Asking for one byte past the limit shows that a file is too long without reading the rest:
    // with a limit of 10, a file of 50 bytes stops at 11.
    while (out.size() <= limit) {
        const size_t want = std::min(sizeof buf, limit + 1 - out.size());
        const size_t got = std::fread(buf, 1, want, f);
        out.append(buf, got);
        // A short count means the end of the file or an error; ferror tells them apart below.
        if (got < want) break;
    }
    // Taken before fclose, which may change errno.
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) why = std::string("cannot read: ") + std::strerror(error);
    return !error;
}

namespace {

// Does nothing if `error` is already set, so a caller can chain steps and keep the first failure.
// A partial write goes on from where it stopped, and an interrupted one is tried again.
bool writeAll(int fd, std::string_view data, int& error)
{
    for (size_t done = 0; !error && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += size_t(n);
    }
    return !error;
}

}  // namespace

bool write(const std::string& path, std::string_view data, std::string& why)
{
    struct stat st {};
    // A directory goes on to the temporary file, where the rename fails and the cleanup runs.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe (/dev/stdout): a temporary file beside it would
        // land in its folder, and the rename would replace it.
        const int fd = open(path.c_str(), O_WRONLY);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0) writeAll(fd, data, error);
        if (fd >= 0 && close(fd) != 0 && !error) error = errno;
        if (error) why = std::string("cannot write: ") + std::strerror(error);
        return !error;
    }
    // In the same folder, because rename cannot move a file to another file system.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    // The mask can only be read by setting it, hence the second call to put it back. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);  // mkstemp makes 0600; a new file gets 0666 less the mask
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    writeAll(fd, data, error);
    // close can report a write error that came late, so it must precede the rename that replaces
    // the old file.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(temp.c_str());
        why = std::string("cannot write: ") + std::strerror(error);
    }
    return !error;
}

}  // namespace zek::files
