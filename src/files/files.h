// SPDX-License-Identifier: Zlib
// Files for the command-line tools: a whole file read up to a limit, and a
// file written so that it is either whole and new or untouched.
#ifndef ZEK_FILES_H
#define ZEK_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zek::files {

// Reads at most limit + 1 bytes of a file into `out`, so that the caller can
// tell one that is too long. False with the reason ("cannot open: ...") when
// it cannot be opened or read. Thread-safe.
bool read(const std::string& path, size_t limit, std::string& out, std::string& why);

// read() for a text: a UTF-8 byte-order mark at its start (some editors
// write one) is dropped, so the text's first line starts after it and its
// columns count as if it were not there. Thread-safe.
bool readText(const std::string& path, size_t limit, std::string& out, std::string& why);

// Whether `a` and `b` name one file (the same device and inode, so through
// symbolic and hard links alike). False when either does not exist. Thread-safe.
bool same(const std::string& a, const std::string& b);

// Why an output that is the same file as the input `input` is refused, the
// words every tool uses after "OUTPUT: error: ". Thread-safe.
std::string isTheInput(const std::string& input);

// An output being written. open() resolves a symbolic link to the file it
// names and starts a temporary file beside that file; commit() puts the bytes
// in place: by renaming the temporary file over the target, or, when the
// target has other hard links, by copying them into it once they are all
// written, so the links keep sharing it. An existing target keeps its mode, a
// new one gets the mode a new file gets. A device or a pipe (/dev/stdout) is
// written directly. Without a commit, or after a failure, the temporary file
// is removed and the target left as it was. One thread at a time per Output;
// open() reads the process's file-mode mask.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // False with the reason ("cannot write: ...").
    bool open(const std::string& path, std::string& why);
    // Appends; false once any write failed (the reason comes with commit()).
    bool append(std::string_view data);
    // Overwrites bytes already appended, from `offset` on (a header whose
    // sizes are known at the end); false on a pipe or a device.
    bool rewrite(uint64_t offset, std::string_view data);
    // Puts the output in place; false with the reason ("cannot write: ...").
    bool commit(std::string& why);

private:
    void discard();

    std::string target_;  // the file the bytes are for, links resolved
    std::string temp_;    // the temporary file; empty when writing the target directly
    int fd_ = -1;
    int error_ = 0;         // the first errno of a failed step
    bool inPlace_ = false;  // the target has other hard links
};

// One Output, opened, appended and committed: the whole of `data` in place,
// or false with the reason ("cannot write: ..."). Thread-safe apart from the
// process's file-mode mask, which it reads.
bool write(const std::string& path, std::string_view data, std::string& why);

}  // namespace zek::files

#endif
