// Renders one workload for a number of buffers, for an instruction counter:
//   zek_count WORKLOAD BYTES CALLS
// Run under callgrind with --toggle-collect=zekbuf (see callgrind.sh), the
// count covers zekbuf and the hooks it calls, nothing of the setup.
#include "bench_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zek_count idle|fx8|fx256|tones|mixed bytes calls\n");
        return 2;
    }
    const zekwork::Kind* kind = nullptr;
    for (const auto& k : zekwork::kAll)
        if (std::strcmp(argv[1], zekwork::name(k)) == 0) kind = &k;
    if (kind == nullptr) {
        std::fprintf(stderr, "unknown workload: %s\n", argv[1]);
        return 2;
    }
    const auto size = static_cast<size_t>(std::strtoul(argv[2], nullptr, 10));
    const long calls = std::strtol(argv[3], nullptr, 10);
    zekwork::Memory mem;
    setupGlobals(*kind, mem);
    std::vector<uint8_t> buf(size);
    unsigned sum = 0;
    for (long i = 0; i < calls; ++i) {
        zekbuf(buf.data(), size);
        sum += buf[size / 2];
        zekwork::between(mem, _eff);
    }
    std::printf("%s %zu bytes x %ld calls (checksum %u)\n", argv[1], size, calls, sum);
    return 0;
}
