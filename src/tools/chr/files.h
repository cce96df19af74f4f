// SPDX-License-Identifier: Zlib
// zekchr's file access: a whole input read with a bound, an output written
// whole or not at all.
#ifndef ZEK_CHR_FILES_H
#define ZEK_CHR_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::chr {

constexpr size_t kMaxInput = size_t(64) << 20;  // bytes read from an input at most

// Reads the file at `path`, at most kMaxInput bytes. False with `why` (what
// went wrong, without the path) when it does not open, a read fails or the
// file is longer.
bool readInput(const std::string& path, std::vector<uint8_t>& data, std::string& why);

// Writes `data` to a temporary file beside `path` and renames it to `path`,
// so that `path` is either the whole new file or as it was. A path that
// exists and is no regular file (a device, a pipe) is written directly. False
// with `why` when nothing or not all was written; a temporary file is removed.
bool writeOutput(const std::string& path, const std::vector<uint8_t>& data, std::string& why);

}  // namespace zek::chr

#endif
