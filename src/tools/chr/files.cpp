// SPDX-License-Identifier: Zlib
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zek::chr {

bool readInput(const std::string& path, std::vector<uint8_t>& data, std::string& why)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t chunk[65536];
    size_t n = 0;
    while (data.size() <= kMaxInput && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) why = std::string("cannot read: ") + std::strerror(error);
    if (!error && data.size() > kMaxInput) why = "larger than " + std::to_string(kMaxInput >> 20) + " MiB";
    return why.empty();
}

namespace {

// Writes all of `data` to `f` and closes it; false with errno set.
bool writeAndClose(FILE* f, const std::vector<uint8_t>& data)
{
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int error = errno;
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    errno = error;
    return ok;
}

}  // namespace

bool writeOutput(const std::string& path, const std::vector<uint8_t>& data, std::string& why)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A temporary file beside a device would land in its folder (/dev)
        // and the rename would replace the device itself.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f && writeAndClose(f, data)) return true;
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);  // mkstemp makes 0600; the file gets what a plain create would give
    umask(mask);
    FILE* f = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
    bool ok = f && writeAndClose(f, data) && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        why = std::string("cannot write: ") + std::strerror(errno);
        if (!f) close(fd);
        unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace zek::chr
