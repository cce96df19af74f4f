// SPDX-License-Identifier: Zlib
// Files for the command-line tools: a whole file read up to a limit, and a
// file written so that it is either whole and new or untouched.
#ifndef ZEK_FILES_H
#define ZEK_FILES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zek::files {

// Reads at most limit + 1 bytes of a file into `out`, so that the caller can
// tell one that is too long. False with the reason ("cannot open: ...") when
// it cannot be opened or read. Thread-safe.
bool read(const std::string& path, size_t limit, std::string& out, std::string& why);

// Writes `data` to a temporary file beside `path`, with the mode a new file
// gets, and renames it to `path`; a `path` that is a device or a pipe
// (/dev/stdout) is written directly. False with the reason ("cannot write:
// ...") when any step fails; a temporary file is then removed and `path` left
// as it was. Thread-safe apart from the process's file-mode mask, which it reads.
bool write(const std::string& path, std::string_view data, std::string& why);

}  // namespace zek::files

#endif
