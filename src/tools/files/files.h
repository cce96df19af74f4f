// SPDX-License-Identifier: Zlib
// Files as the text tools read and write them: a whole input up to a limit,
// and an output written to a temporary file beside it that is renamed into
// place, so that an output is either whole and new or as it was.
#ifndef ZEK_TOOLS_FILES_H
#define ZEK_TOOLS_FILES_H

#include <cstddef>
#include <string>

namespace zek::files {

// Reads the file into out, but at most limit + 1 bytes, so that the caller
// can tell a file that is too long. On failure why says what went wrong
// ("cannot open: No such file or directory").
bool read(const std::string& path, size_t limit, std::string& out, std::string& why);

// Writes data to path through a temporary file in the same folder, with the
// mode a plain fopen would have given. On failure nothing is left behind,
// path is as it was and why says what went wrong ("cannot write: ...").
bool write(const std::string& path, const std::string& data, std::string& why);

}  // namespace zek::files

#endif
