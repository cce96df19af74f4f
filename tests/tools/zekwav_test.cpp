// SPDX-License-Identifier: Zlib
#include "tool_test.h"
#include "zekwav.h"
#include "zemint.h"

using namespace zektest;

namespace {

// Sample bytes with no two neighbours alike, so a shifted or partial copy shows.
Bytes samples(size_t n)
{
    // Each byte is 7 more than the one before, modulo 256: 3, 10, 17, 24, 31, 38 for n = 6. No
    // value returns before 256 bytes have passed, so a small shift cannot go unseen. n = 0 gives
    // an empty body.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
    return b;
}

// A canonical 44-byte header at 22050 Hz, mono, 16 bits, announcing `length`
// bytes, followed by `body`.
Bytes wav(uint32_t length, const Bytes& body)
{
    // The header is filled field by field and the body then goes on its end, so the offsets below
    // 44 stay fixed for the cases that patch them.
    Bytes b(ZEK_WAV_HEADER);
    putTag(b, 0, "RIFF");
    // The RIFF size counts what follows its own field: 44 - 8 = 36 bytes of header plus the body,
    // so 42 for six bytes. It comes from the real body, not from the announced length.
    put32(b, 4, uint32_t(36 + body.size()));
    putTag(b, 8, "WAVE");
    putTag(b, 12, "fmt ");
    put32(b, 16, 16);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put32(b, 24, ZEK_RATE);
    // One channel of two-byte samples makes 2 x 22050 = 44100 bytes per second; the block size
    // below is the same two bytes.
    put32(b, 28, 2 * ZEK_RATE);
    put16(b, 32, 2);
    put16(b, 34, 16);
    putTag(b, 36, "data");
    // The announced length is kept apart from the body's size so that a case can promise more than
    // the file holds, such as 100 bytes with 99 present.
    put32(b, 40, length);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes wav(uint32_t length) { return wav(length, samples(length)); }

// The sound-effect file: tag, big-endian length, samples.
Bytes effFile(uint32_t length, const Bytes& data)
{
    // The length is stored highest byte first, unlike those in the WAV header: 44100 is 0xAC44 and
    // becomes 0, 0, 0xAC, 0x44. The casts are needed because a braced list allows no narrowing.
    // With six bytes of data the file is 8 + 6 = 14 bytes long.
    Bytes b = {'E',
               'F',
               'F',
               0,
               static_cast<unsigned char>(length >> 24),
               static_cast<unsigned char>(length >> 16),
               static_cast<unsigned char>(length >> 8),
               static_cast<unsigned char>(length)};
    // The samples keep the order they had in the WAV file; no byte pair is swapped, though the
    // length is big-endian.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::string report(const std::string& path, const char* fields) { return "Header of " + path + ":\n" + fields; }

// What the report says of an unpatched wav() header. The PCM line is left out because it depends
// on the length; fields() adds it.
const char* const kStandardFields = " - Format: 1\n"
                                    " - Channel: 1ch\n"
                                    " - Sample: 22050Hz\n"
                                    " - Transform: 44100bps\n"
                                    " - Block-size: 2byte\n"
                                    " - Bit-rate: 16bit\n";

// One input with all that a run leaves behind. Refusals before the report have empty fields;
// refusals after it have both fields and err.
struct WavCase {
    const char* name;
    Bytes input;
    int status;
    std::string fields;  // the report's lines after "Header of", or empty for none
    std::string err;
    std::optional<Bytes> output;  // nullopt: no output file
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class ZekwavTable : public TempDir, public ::testing::WithParamInterface<WavCase> {};

TEST_P(ZekwavTable, StatusReportMessageAndFile)
{
    const WavCase& c = GetParam();
    writeFile(path("in.wav"), c.input);
    Result r = run(zekwav, {"zekwav", path("in.wav"), path("out.pcm")});
    EXPECT_EQ(r.status, c.status);
    // The report's first line names the input as given on the command line, so it is put in front
    // here, where the folder is known.
    EXPECT_EQ(r.out, c.fields.empty() ? "" : report(path("in.wav"), c.fields.c_str()));
    EXPECT_EQ(r.err, c.err);
    expectFile(path("out.pcm"), c.output);
}

// The length is unsigned here, so one with the top bit set would not print as the tool prints it;
// such a case spells its lines out.
std::string fields(uint32_t pcm, const char* standard = kStandardFields)
{
    return std::string(standard) + " - PCM: " + std::to_string(pcm) + "byte\n";
}

const Bytes kSix = samples(6);

// Statuses 3 to 7 come without a report, 8 to 11 and 13 after it, and in every refusal no output
// file may appear. The last argument turns the case's name into the test's name, so a new case
// needs a unique one made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ZekwavTable,
                         ::testing::Values(
                             // Successful conversions.
                             WavCase{"six_bytes", wav(6), 0, fields(6), "", effFile(6, kSix)},
                             WavCase{"empty_recording", wav(0), 0, fields(0), "", Bytes{'E', 'F', 'F', 0, 0, 0, 0, 0}},
                             WavCase{"odd_length", wav(3), 0, fields(3), "", effFile(3, samples(3))},
                             WavCase{"one_second", wav(44100), 0, fields(44100), "", effFile(44100, samples(44100))},
                             WavCase{"trailing_chunk_ignored",
                                     [] {
                                         // Twelve more bytes follow the six announced. The output
                                         // must stop after the sixth sample byte, so the announced
                                         // length sets the end, not the end of the file.
                                         Bytes b = wav(6);
                                         Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
                                         b.insert(b.end(), list.begin(), list.end());
                                         return b;
                                     }(),
                                     0, fields(6), "", effFile(6, kSix)},
                             WavCase{"unchecked_fields_only_reported",
                                     with(wav(6),
                                          [](Bytes& b) {
                                              put32(b, 4, 0xDEADBEEF);  // RIFF size
                                              // A size of 99 does not move the place where the
                                              // data tag is looked for, and format tag 3 below is
                                              // reported but still converted.
                                              put32(b, 16, 99);         // fmt size
                                              put16(b, 20, 3);          // format tag
                                              put16(b, 32, 7);          // block alignment
                                          }),
                                     0,
                                     " - Format: 3\n - Channel: 1ch\n - Sample: 22050Hz\n - Transform: 44100bps\n"
                                     " - Block-size: 7byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "", effFile(6, kSix)},

                             // Header read and tags: no report.
                             WavCase{"empty_file", Bytes{}, 3, "", "ERROR: Invalid file header.\n", std::nullopt},
                             WavCase{"43_bytes",
                                     [] {
                                         Bytes b = wav(0);
                                         // One byte short of a whole header. The empty_recording
                                         // case is the other side of the limit: 44 bytes and no
                                         // samples are accepted.
                                         b.resize(43);
                                         return b;
                                     }(),
                                     3, "", "ERROR: Invalid file header.\n", std::nullopt},
                             WavCase{"riff_lower_case", with(wav(6), [](Bytes& b) { putTag(b, 0, "riff"); }), 4, "",
                                     "ERROR: Not RIFF format.\n", std::nullopt},
                             WavCase{"rifx", with(wav(6), [](Bytes& b) { putTag(b, 0, "RIFX"); }), 4, "",
                                     "ERROR: Not RIFF format.\n", std::nullopt},
                             WavCase{"not_wave", with(wav(6), [](Bytes& b) { putTag(b, 8, "AVI "); }), 5, "",
                                     "ERROR: Not WAVE format.\n", std::nullopt},
                             WavCase{"fmt_without_blank", with(wav(6), [](Bytes& b) { b[15] = 0; }), 6, "",
                                     "ERROR: Invalid format.\n", std::nullopt},
                             WavCase{"first_bad_tag_wins",
                                     with(wav(6),
                                          [](Bytes& b) {
                                              // Three tags are wrong at once; status 5 shows that
                                              // the one at offset 8 is judged before those at 12
                                              // and 36.
                                              putTag(b, 8, "wave");
                                              putTag(b, 12, "FMT ");
                                              putTag(b, 36, "DATA");
                                          }),
                                     5, "", "ERROR: Not WAVE format.\n", std::nullopt},
                             WavCase{"fmt_chunk_of_18_bytes",
                                     [] {
                                         Bytes b = wav(6);
                                         // The size itself does no harm, as 99 passes in another
                                         // case; this one fails because offset 36 now holds two
                                         // zero bytes and the letters da.
                                         put32(b, 16, 18);
                                         b.insert(b.begin() + 36, {0, 0});  // cbSize pushes "data" to 38
                                         return b;
                                     }(),
                                     7, "", "ERROR: Invalid data.\n", std::nullopt},
                             WavCase{"chunk_before_data",
                                     [] {
                                         Bytes b = wav(6);
                                         // A 12-byte chunk: tag, size 4, and the value 3, the
                                         // number of two-byte samples in six bytes. It moves the
                                         // data tag from 36 to 48, and the tool does not search
                                         // for it there.
                                         Bytes fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0, 0};
                                         b.insert(b.begin() + 36, fact.begin(), fact.end());
                                         return b;
                                     }(),
                                     7, "", "ERROR: Invalid data.\n", std::nullopt},

                             // Value checks: the report comes first, then the first failing check.
                             WavCase{"44100_hz_stereo",
                                     with(wav(6),
                                          [](Bytes& b) {
                                              // A consistent stereo header: 44100 x 2 channels x 2
                                              // bytes = 176400 bytes per second, 4 bytes a block.
                                              // Channels and bytes per second are not what the
                                              // tool takes either, but the sampling rate is the
                                              // one named.
                                              put32(b, 24, 44100);
                                              put16(b, 22, 2);
                                              put32(b, 28, 176400);
                                              put16(b, 32, 4);
                                          }),
                                     8,
                                     " - Format: 1\n - Channel: 2ch\n - Sample: 44100Hz\n - Transform: 176400bps\n"
                                     " - Block-size: 4byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "ERROR: Sampling rate is not 22050Hz.\n", std::nullopt},
                             WavCase{"44100_hz_mono", with(wav(6), [](Bytes& b) { put32(b, 24, 44100); }), 8,
                                     " - Format: 1\n - Channel: 1ch\n - Sample: 44100Hz\n - Transform: 44100bps\n"
                                     " - Block-size: 2byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "ERROR: Sampling rate is not 22050Hz.\n", std::nullopt},
                             // The whole 32-bit rate is compared, not its low half.
                             WavCase{"rate_with_high_bits",
                                     with(wav(6), [](Bytes& b) { put32(b, 24, 0x10000 + 22050); }), 8,
                                     " - Format: 1\n - Channel: 1ch\n - Sample: 87586Hz\n - Transform: 44100bps\n"
                                     " - Block-size: 2byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "ERROR: Sampling rate is not 22050Hz.\n", std::nullopt},
                             WavCase{"stereo", with(wav(6), [](Bytes& b) { put16(b, 22, 2); }), 9,
                                     " - Format: 1\n - Channel: 2ch\n - Sample: 22050Hz\n - Transform: 44100bps\n"
                                     " - Block-size: 2byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "ERROR: Sampling channel is not 1(mono).\n", std::nullopt},
                             WavCase{"eight_bit", with(wav(6), [](Bytes& b) { put16(b, 34, 8); }), 10,
                                     " - Format: 1\n - Channel: 1ch\n - Sample: 22050Hz\n - Transform: 44100bps\n"
                                     " - Block-size: 2byte\n - Bit-rate: 8bit\n - PCM: 6byte\n",
                                     "ERROR: Sampling bit rate is not 16bit.\n", std::nullopt},
                             WavCase{"bytes_per_second_22050", with(wav(6), [](Bytes& b) { put32(b, 28, 22050); }), 11,
                                     " - Format: 1\n - Channel: 1ch\n - Sample: 22050Hz\n - Transform: 22050bps\n"
                                     " - Block-size: 2byte\n - Bit-rate: 16bit\n - PCM: 6byte\n",
                                     "ERROR: Invalid transform-rate(byte/sec).\n", std::nullopt},
                             // Number formats: 16-bit fields unsigned, 32-bit fields signed.
                             WavCase{"report_number_formats",
                                     with(wav(6),
                                          [](Bytes& b) {
                                              put16(b, 20, 0xFFFF);
                                              put16(b, 22, 0x8000);
                                              // All 32 bits set read as -1, while the 16-bit
                                              // 0xFFFF above stays 65535. This rate also decides
                                              // the status, 8, although channels, bits and bytes
                                              // per second are wrong as well.
                                              put32(b, 24, 0xFFFFFFFF);
                                              put32(b, 28, 0x80000000);
                                              put16(b, 32, 0);
                                              put16(b, 34, 65535);
                                              put32(b, 40, 0x80000000);
                                          }),
                                     8,
                                     " - Format: 65535\n - Channel: 32768ch\n - Sample: -1Hz\n"
                                     " - Transform: -2147483648bps\n - Block-size: 0byte\n - Bit-rate: 65535bit\n"
                                     " - PCM: -2147483648byte\n",
                                     "ERROR: Sampling rate is not 22050Hz.\n", std::nullopt},

                             // Sample data shorter than announced: nothing is written.
                             WavCase{"data_shorter_than_length", wav(100, samples(99)), 13, fields(100),
                                     "ERROR: Could not read PCM data.\n", std::nullopt}),
                         [](const ::testing::TestParamInfo<WavCase>& test) { return std::string(test.param.name); });

}  // namespace
