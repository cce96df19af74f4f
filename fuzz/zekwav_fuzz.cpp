// zekwav on arbitrary bytes. The first byte picks the command line (see
// tool_harness.h), the rest is the WAV file. Every run is compared with a
// model of the converter's step chain: status, the failure line, the header
// report and the output file must all match it exactly.
#include "tool_harness.h"
#include "zekwav.h"

using namespace zekfuzz;

namespace {

struct Expect {
    int status;
    std::string err;
    bool report;
};

Expect model(Mode mode, const Run& r, const uint8_t* d, size_t n)
{
    if (mode == Mode::NoArgs || mode == Mode::OneArg) return {1, "usage: zekwav input(wav) output(pcm)\n", false};
    if (mode == Mode::MissingInput) return {2, "ERROR: Could not open: " + r.in_path + "\n", false};
    if (n < 44) return {3, "ERROR: Invalid file header.\n", false};
    if (std::memcmp(d, "RIFF", 4)) return {4, "ERROR: Not RIFF format.\n", false};
    if (std::memcmp(d + 8, "WAVE", 4)) return {5, "ERROR: Not WAVE format.\n", false};
    if (std::memcmp(d + 12, "fmt ", 4)) return {6, "ERROR: Invalid format.\n", false};
    if (std::memcmp(d + 36, "data", 4)) return {7, "ERROR: Invalid data.\n", false};
    if (le32(d + 24) != 22050) return {8, "ERROR: Sampling rate is not 22050Hz.\n", true};
    if (le16(d + 22) != 1) return {9, "ERROR: Sampling channel is not 1(mono).\n", true};
    if (le16(d + 34) != 16) return {10, "ERROR: Sampling bit rate is not 16bit.\n", true};
    if (le32(d + 28) != 44100) return {11, "ERROR: Invalid transform-rate(byte/sec).\n", true};
    if (le32(d + 40) > n - 44) {
        // A length the process cannot allocate ends one step earlier.
        if (r.status == 12 && le32(d + 40) >= kAllocLimit) return {12, "ERROR: Memory allocation error.\n", true};
        return {13, "ERROR: Could not read PCM data.\n", true};
    }
    if (mode == Mode::OutputInMissingDir || mode == Mode::OutputIsDir)
        return {14, "ERROR: Could not open: " + r.out_path + "\n", true};
    if (mode == Mode::OutputFull) {
        // Where a write into a full device is noticed depends on buffering;
        // it must be noticed, as a write failure.
        if (r.status == 15) return {15, "ERROR: Could not write header.\n", true};
        if (r.err == "ERROR: Could not write size.\n") return {16, r.err, true};
        return {16, "ERROR: Could not write data.\n", true};
    }
    return {0, "", true};
}

std::string report(const std::string& in, const uint8_t* d)
{
    char b[512];
    std::snprintf(b, sizeof b,
                  "Header of %s:\n - Format: %d\n - Channel: %dch\n - Sample: %dHz\n - Transform: %dbps\n"
                  " - Block-size: %dbyte\n - Bit-rate: %dbit\n - PCM: %dbyte\n",
                  in.c_str(), le16(d + 20), le16(d + 22), static_cast<int32_t>(le32(d + 24)),
                  static_cast<int32_t>(le32(d + 28)), le16(d + 32), le16(d + 34),
                  static_cast<int32_t>(le32(d + 40)));
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Mode mode = size ? mode_of(data[0]) : Mode::Normal;
    const uint8_t* wav = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;

    const Run r = run_tool(zekwav, "zekwav", mode, wav, n);
    const Expect e = model(mode, r, wav, n);

    check(r.status == e.status, "wrong status",
          "got " + std::to_string(r.status) + ", expected " + std::to_string(e.status));
    check_messages(r, e.err);
    check(r.out == (e.report ? report(r.in_path, wav) : std::string()), "wrong header report", r.out);

    const bool opened_output = e.status == 0 || e.status >= 15;
    if (mode == Mode::Normal || mode == Mode::ExtraArg || mode == Mode::OutputInMissingDir)
        check(r.produced == opened_output, "output file created by a run that failed before opening it");
    if (e.status == 0) {
        const uint32_t len = le32(wav + 40);
        std::vector<uint8_t> want{'E', 'F', 'F', 0, uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8),
                                  uint8_t(len)};
        want.insert(want.end(), wav + 44, wav + 44 + len);
        check(r.file == want, "wrong sound-effect file");
    }
    return 0;
}
