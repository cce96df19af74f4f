// SPDX-License-Identifier: Zlib
// zekwav on arbitrary bytes (the first byte picks the command line, see
// tool_harness.h). Every run is compared with a model of the converter's step
// chain: status, failure line, header report and output file must match it.
#include "tool_harness.h"
#include "zekwav.h"
#include "zemint.h"

using namespace zekfuzz;

namespace {

// Reads fixed offsets up to d + 43, so the caller must first have checked that a whole header is
// there. The 32-bit fields print as signed numbers: a length field of 0xFFFFFFFF shows as -1.
std::string report(const std::string& in, const uint8_t* d)
{
    char b[512];
    std::snprintf(b, sizeof b,
                  "Header of %s:\n - Format: %d\n - Channel: %dch\n - Sample: %dHz\n - Transform: %dbps\n"
                  " - Block-size: %dbyte\n - Bit-rate: %dbit\n - PCM: %dbyte\n",
                  in.c_str(), le16(d + 20), le16(d + 22), static_cast<int32_t>(le32(d + 24)),
                  static_cast<int32_t>(le32(d + 28)), le16(d + 32), le16(d + 34), static_cast<int32_t>(le32(d + 40)));
    return b;
}

// The checks stand in the order in which the converter must make them, since the first that fails
// decides the one status and line expected. A stereo file at a wrong rate, for instance, expects 8
// and not 9.
Expect model(Mode mode, const Run& r, const uint8_t* d, size_t n)
{
    if (mode == Mode::kNoArgs || mode == Mode::kOneArg) return {1, "usage: zekwav input(wav) output(pcm)\n", "", {}};
    if (mode == Mode::kMissingInput) return {2, "ERROR: Could not open: " + r.inPath + "\n", "", {}};
    // Every read at a fixed offset below relies on this, and so does n - ZEK_WAV_HEADER, which
    // would wrap for a shorter input.
    if (n < ZEK_WAV_HEADER) return {3, "ERROR: Invalid file header.\n", "", {}};
    if (std::memcmp(d, "RIFF", 4)) return {4, "ERROR: Not RIFF format.\n", "", {}};
    if (std::memcmp(d + 8, "WAVE", 4)) return {5, "ERROR: Not WAVE format.\n", "", {}};
    if (std::memcmp(d + 12, "fmt ", 4)) return {6, "ERROR: Invalid format.\n", "", {}};
    if (std::memcmp(d + 36, "data", 4)) return {7, "ERROR: Invalid data.\n", "", {}};
    // From here on the header report comes first.
    const std::string out = report(r.inPath, d);
    if (le32(d + 24) != ZEK_RATE) return {8, "ERROR: Sampling rate is not 22050Hz.\n", out, {}};
    if (le16(d + 22) != 1) return {9, "ERROR: Sampling channel is not 1(mono).\n", out, {}};
    if (le16(d + 34) != 16) return {10, "ERROR: Sampling bit rate is not 16bit.\n", out, {}};
    // Two bytes per mono sample: 2 * 22050 = 44100 bytes per second.
    if (le32(d + 28) != 2 * ZEK_RATE) return {11, "ERROR: Invalid transform-rate(byte/sec).\n", out, {}};
    const uint32_t len = le32(d + 40);
    // Whether a large allocation fails depends on the machine, so 12 is accepted when the run
    // reports it, but only for a length of at least kAllocLimit. Otherwise the length is judged by
    // the bytes present.
    if (r.status == 12 && len >= kAllocLimit) return {12, "ERROR: Memory allocation error.\n", out, {}};
    // Bytes after the PCM data are allowed; only a shortage fails. With 10 bytes behind the
    // header, a length of 10 passes and 11 gives 13.
    if (len > n - ZEK_WAV_HEADER) return {13, "ERROR: Could not read PCM data.\n", out, {}};
    // Comes after the length check: a short input expects 13 even when the output could not be
    // opened either.
    if (mode == Mode::kOutputInMissingDir || mode == Mode::kOutputIsDir)
        return {14, "ERROR: Could not open: " + r.outPath + "\n", out, {}};
    // The length is stored high byte first, unlike in the WAV header: 258 becomes 0, 0, 1, 2.
    std::vector<uint8_t> file{'E',         'F', 'F', 0, uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8),
                              uint8_t(len)};
    file.insert(file.end(), d + ZEK_WAV_HEADER, d + ZEK_WAV_HEADER + len);
    if (mode == Mode::kOutputFull) {
        // Which write notices the full device depends on buffering; one must.
        if (r.status == 15) return {15, "ERROR: Could not write header.\n", out, file};
        if (r.err == "ERROR: Could not write size.\n") return {16, r.err, out, file};
        return {16, "ERROR: Could not write data.\n", out, file};
    }
    // The limit falls in the 4-byte tag, the 4-byte size or the data, and that part names the
    // error. For 100 bytes of PCM the file has 108: a limit of 6 fails at the size, 107 at the
    // data, and 108 is enough for success.
    if (mode == Mode::kOutputLimited) {
        const size_t limit = limitOf(n);
        if (limit < 4) return {15, "ERROR: Could not write header.\n", out, file};
        if (limit < 8) return {16, "ERROR: Could not write size.\n", out, file};
        if (limit < file.size()) return {16, "ERROR: Could not write data.\n", out, file};
    }
    return {0, "", out, file};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzOne(zekwav, "zekwav", 14, model, data, size);
}
