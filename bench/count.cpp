// SPDX-License-Identifier: Zlib
// Renders one workload for a number of buffers, for an instruction counter:
//   zek_count WORKLOAD BYTES CALLS
// Run under callgrind with --toggle-collect=zekbuf (see callgrind.sh), the
// count covers zekbuf and the hooks it calls, nothing of the setup.
// Built as zek_count_host it renders through zek::host instead of the bare
// hooks: --toggle-collect=zek_host_render counts the host's work around zekbuf.
// Built as zek_count_literal it renders through the literal reference
// renderer (tests/support/ref.cpp, its hooks logging every call as the
// differential tests run it) instead: count literal_zekbuf. Its checksum is
// zekbuf's, whose output it is.
#include "bench_host.h"
#ifdef ZEK_COUNT_HOST
#include "zekhost.h"
#endif
#ifdef ZEK_COUNT_LITERAL
#include "ref.h"

#include <memory>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#ifdef ZEK_COUNT_HOST
// The workload's effects play from the start, so the host is asked to start
// them, as a game would: its record of what plays comes from its requests.
void start(const zekwork::Memory& mem)
{
    for (int i : mem.slots) zek_host_start(i);
}

// What a game does between buffers through the host: post a start for every
// effect that ran out.
void render(uint8_t* buf, size_t size, const zekwork::Memory& mem)
{
    zek_host_render(buf, size);
    for (int i : mem.slots)
        if (!zek_host_playing(i)) zek_host_start(i);
}
#elif defined(ZEK_COUNT_LITERAL)
zekref::RefState* literal;

// The workload moves from the globals into the reference's own state.
void start(const zekwork::Memory&)
{
    static auto st = std::make_unique<zekref::RefState>();
    zekref::storeGlobals(*st);
    literal = st.get();
}

// An ordinary caller of refZekbuf for the counter; the log is emptied
// outside it.
extern "C" __attribute__((noinline)) void literal_zekbuf(uint8_t* buf, size_t size)
{
    zekref::refZekbuf(*literal, buf, size);
}

void render(uint8_t* buf, size_t size, const zekwork::Memory& mem)
{
    literal_zekbuf(buf, size);
    literal->log.clear();
    zekwork::between(mem, literal->eff);
}
#else
void start(const zekwork::Memory&) {}

void render(uint8_t* buf, size_t size, const zekwork::Memory& mem)
{
    zekbuf(buf, size);
    zekwork::between(mem, _eff);
}
#endif

}  // namespace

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
    start(mem);
    std::vector<uint8_t> buf(size);
    unsigned sum = 0;
    for (long i = 0; i < calls; ++i) {
        render(buf.data(), size, mem);
        sum += buf[size / 2];
    }
    std::printf("%s %zu bytes x %ld calls (checksum %u)\n", argv[1], size, calls, sum);
    return 0;
}
