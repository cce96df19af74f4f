// SPDX-License-Identifier: Zlib
// A fuzz target's LLVMFuzzerTestOneInput run without libFuzzer, where there is
// none: in the cross builds, under qemu, so that the engine's fuzz target
// checks the NEON kernels against the literal reference too. It runs every
// file named (a directory: every file in it), then COUNT inputs of random
// bytes from a fixed seed, of random lengths up to 4096; a failed check
// aborts, as under libFuzzer.
//   engine_replay [-random COUNT] [FILE|DIR]...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "engine_replay: cannot open %s\n", p.c_str());
        std::exit(1);
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    long random = 0;
    long files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-random") == 0 && i + 1 < argc) {
            random = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        const std::filesystem::path p = argv[i];
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) {
                    runFile(e.path());
                    ++files;
                }
        } else {
            runFile(p);
            ++files;
        }
    }
    uint64_t s = 0x9E3779B97F4A7C15ull;
    std::vector<uint8_t> bytes;
    for (long k = 0; k < random; ++k) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        bytes.resize(static_cast<size_t>(s >> 52));  // up to 4095
        for (uint8_t& b : bytes) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<uint8_t>(s >> 56);
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("engine_replay: %ld files, %ld random inputs, every check held\n", files, random);
    return 0;
}
