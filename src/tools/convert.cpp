// SPDX-License-Identifier: Zlib
#include "convert.h"

#include "files.h"

#include <cstdlib>

namespace zek::tools {

Run::~Run()
{
    if (buf) free(buf);
    if (in) fclose(in);
    if (out) fclose(out);
    fflush(stdout);
}

bool check(bool ok, const char* message)
{
    if (!ok) fprintf(stderr, "ERROR: %s\n", message);
    return ok;
}

bool enough(int argc, const char* usage)
{
    if (argc < 3) fprintf(stderr, "%s\n", usage);
    return argc >= 3;
}

bool openInput(Run& run, const char* path)
{
    run.in = fopen(path, "rb");
    if (!run.in) fprintf(stderr, "ERROR: Could not open: %s\n", path);
    return run.in != nullptr;
}

bool openOutput(Run& run, const char* input, const char* path)
{
    run.out = zek::files::same(input, path) ? nullptr : fopen(path, "wb");
    if (!run.out) {
        fprintf(stderr, "ERROR: Could not open: %s\n", path);
        return false;
    }
    setvbuf(run.out, nullptr, _IONBF, 0);
    return true;
}

bool readAll(FILE* in, void* to, size_t size, const char* message)
{
    return check(fread(to, 1, size, in) == size, message);
}

bool writeAll(FILE* out, const void* from, size_t size, const char* message)
{
    return check(fwrite(from, 1, size, out) == size, message);
}

}  // namespace zek::tools
