// SPDX-License-Identifier: Zlib
#include "zekwav.h"

#include "files.h"
#include "le.h"
#include "zemint.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zek::wav;
using zek::tools::asSigned;
using zek::tools::le16;
using zek::tools::le32;

int zekwav(int argc, char** argv)
{
    int step = 0;
    FILE* in = nullptr;
    FILE* out = nullptr;
    unsigned char* buf = nullptr;
    unsigned char head[ZEK_WAV_HEADER];
    unsigned char stage[4];
    uint32_t rate = 0;
    uint32_t length = 0;

    do {
        ++step;  // kUsage
        if (argc < 3) {
            fprintf(stderr, "usage: zekwav input(wav) output(pcm)\n");
            break;
        }

        ++step;  // kOpenInput
        in = fopen(argv[1], "rb");
        if (!in) {
            fprintf(stderr, "ERROR: Could not open: %s\n", argv[1]);
            break;
        }

        ++step;  // kShortHeader
        if (fread(head, 1, sizeof head, in) != sizeof head) {
            fprintf(stderr, "ERROR: Invalid file header.\n");
            break;
        }

        ++step;  // kNotRiff
        if (strncmp(reinterpret_cast<const char*>(head + 0), "RIFF", 4) != 0) {
            fprintf(stderr, "ERROR: Not RIFF format.\n");
            break;
        }

        ++step;  // kNotWave
        if (strncmp(reinterpret_cast<const char*>(head + 8), "WAVE", 4) != 0) {
            fprintf(stderr, "ERROR: Not WAVE format.\n");
            break;
        }

        ++step;  // kNotFmt
        if (strncmp(reinterpret_cast<const char*>(head + 12), "fmt ", 4) != 0) {
            fprintf(stderr, "ERROR: Invalid format.\n");
            break;
        }

        ++step;  // kNotData
        if (strncmp(reinterpret_cast<const char*>(head + 36), "data", 4) != 0) {
            fprintf(stderr, "ERROR: Invalid data.\n");
            break;
        }

        // The report comes before the value checks, so a refused file still
        // shows what it holds.
        rate = le32(head + 24);
        length = le32(head + 40);
        printf("Header of %s:\n", argv[1]);
        printf(" - Format: %d\n", int(le16(head + 20)));
        printf(" - Channel: %dch\n", int(le16(head + 22)));
        printf(" - Sample: %dHz\n", int(asSigned(rate)));
        printf(" - Transform: %dbps\n", int(asSigned(le32(head + 28))));
        printf(" - Block-size: %dbyte\n", int(le16(head + 32)));
        printf(" - Bit-rate: %dbit\n", int(le16(head + 34)));
        printf(" - PCM: %dbyte\n", int(asSigned(length)));

        ++step;  // kBadRate
        if (rate != ZEK_RATE) {
            fprintf(stderr, "ERROR: Sampling rate is not 22050Hz.\n");
            break;
        }

        ++step;  // kNotMono
        if (le16(head + 22) != 1) {
            fprintf(stderr, "ERROR: Sampling channel is not 1(mono).\n");
            break;
        }

        ++step;  // kNot16Bit
        if (le16(head + 34) != 16) {
            fprintf(stderr, "ERROR: Sampling bit rate is not 16bit.\n");
            break;
        }

        ++step;  // kBadByteRate
        if (le32(head + 28) != rate * 2) {
            fprintf(stderr, "ERROR: Invalid transform-rate(byte/sec).\n");
            break;
        }

        ++step;  // kNoMemory
        // An empty recording is valid; malloc(0) may answer null, which is
        // not a failure, so the buffer always gets at least one byte.
        buf = static_cast<unsigned char*>(malloc(length ? size_t(length) : 1));
        if (!buf) {
            fprintf(stderr, "ERROR: Memory allocation error.\n");
            break;
        }

        ++step;  // kShortData
        if (fread(buf, 1, length, in) != length) {
            fprintf(stderr, "ERROR: Could not read PCM data.\n");
            break;
        }

        ++step;  // kOpenOutput
        // The input itself does not open as the output: "wb" would empty it.
        out = zek::files::same(argv[1], argv[2]) ? nullptr : fopen(argv[2], "wb");
        if (!out) {
            fprintf(stderr, "ERROR: Could not open: %s\n", argv[2]);
            break;
        }
        // Unbuffered, so a write the device refuses fails at the step that
        // issued it instead of vanishing into a buffer flushed at close.
        setvbuf(out, nullptr, _IONBF, 0);

        ++step;  // kWriteTag
        memcpy(stage, "EFF", 4);
        if (fwrite(stage, 1, 4, out) != 4) {
            fprintf(stderr, "ERROR: Could not write header.\n");
            break;
        }

        ++step;  // kWriteData
        stage[0] = static_cast<unsigned char>(length >> 24);
        stage[1] = static_cast<unsigned char>(length >> 16);
        stage[2] = static_cast<unsigned char>(length >> 8);
        stage[3] = static_cast<unsigned char>(length);
        if (fwrite(stage, 1, 4, out) != 4) {
            fprintf(stderr, "ERROR: Could not write size.\n");
            break;
        }
        if (fwrite(buf, 1, length, out) != length) {
            fprintf(stderr, "ERROR: Could not write data.\n");
            break;
        }

        static_assert(kWriteData == 16, "a status per step, in the order they run");
        step = kDone;
    } while (false);

    if (buf) free(buf);
    if (in) fclose(in);
    if (out) fclose(out);
    fflush(stdout);
    return step;
}
