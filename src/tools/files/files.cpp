// SPDX-License-Identifier: Zlib
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zek::files {

// Moves whole files between disk and strings; both functions report failure as false plus a
// strerror text in why. Writing fills a mkstemp file and renames it over path as the last step, so
// an earlier failure leaves path untouched.
bool read(const std::string& path, size_t limit, std::string& out, std::string& why)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    size_t n;
    out.clear();
    // With limit 10 and a 20-byte chunk, 11 bytes are kept and the loop ends.
    while (out.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n < limit + 1 - out.size() ? n : limit + 1 - out.size());
    const bool failed = std::ferror(f) != 0;
    const int e = errno;
    std::fclose(f);
    if (failed) why = std::string("cannot read: ") + std::strerror(e);
    return !failed;
}

bool write(const std::string& path, const std::string& data, std::string& why)
{
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    FILE* f = fdopen(fd, "wb");
    bool ok = f && fchmod(fd, 0666 & ~mask) == 0 && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int e = errno;
    if (!f) close(fd);
    // Closing flushes buffered bytes, so a write error may first show here.
    if (f && std::fclose(f) != 0 && ok) ok = false, e = errno;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, e = errno;
    if (!ok) {
        unlink(tmp.c_str());
        why = std::string("cannot write: ") + std::strerror(e);
    }
    return ok;
}

}  // namespace zek::files
