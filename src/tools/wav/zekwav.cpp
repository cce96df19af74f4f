// SPDX-License-Identifier: Zlib
#include "zekwav.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Header fields are read bytewise: the block has no alignment and the host
// may be big- or little-endian.
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The report shows 32-bit fields as signed numbers; spelt out so that it does
// not hang on how the compiler narrows unsigned values.
int32_t asSigned(uint32_t v) { return v <= 0x7FFFFFFFu ? int32_t(v) : -int32_t(~v) - 1; }

}  // namespace

int zekwav(int argc, char** argv)
{
    int step = 0;
    FILE* in = nullptr;
    FILE* out = nullptr;
    unsigned char* buf = nullptr;
    unsigned char head[44];
    unsigned char stage[4];
    uint32_t rate = 0;
    uint32_t length = 0;

    do {
        ++step;  // 1
        if (argc < 3) {
            fprintf(stderr, "usage: zekwav input(wav) output(pcm)\n");
            break;
        }

        ++step;  // 2
        in = fopen(argv[1], "rb");
        if (!in) {
            fprintf(stderr, "ERROR: Could not open: %s\n", argv[1]);
            break;
        }

        ++step;  // 3
        if (fread(head, 1, sizeof head, in) != sizeof head) {
            fprintf(stderr, "ERROR: Invalid file header.\n");
            break;
        }

        ++step;  // 4
        if (strncmp(reinterpret_cast<const char*>(head + 0), "RIFF", 4) != 0) {
            fprintf(stderr, "ERROR: Not RIFF format.\n");
            break;
        }

        ++step;  // 5
        if (strncmp(reinterpret_cast<const char*>(head + 8), "WAVE", 4) != 0) {
            fprintf(stderr, "ERROR: Not WAVE format.\n");
            break;
        }

        ++step;  // 6
        if (strncmp(reinterpret_cast<const char*>(head + 12), "fmt ", 4) != 0) {
            fprintf(stderr, "ERROR: Invalid format.\n");
            break;
        }

        ++step;  // 7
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

        ++step;  // 8
        if (rate != 22050) {
            fprintf(stderr, "ERROR: Sampling rate is not 22050Hz.\n");
            break;
        }

        ++step;  // 9
        if (le16(head + 22) != 1) {
            fprintf(stderr, "ERROR: Sampling channel is not 1(mono).\n");
            break;
        }

        ++step;  // 10
        if (le16(head + 34) != 16) {
            fprintf(stderr, "ERROR: Sampling bit rate is not 16bit.\n");
            break;
        }

        ++step;  // 11
        if (le32(head + 28) != rate * 2) {
            fprintf(stderr, "ERROR: Invalid transform-rate(byte/sec).\n");
            break;
        }

        ++step;  // 12
        // An empty recording is valid; malloc(0) may answer null, which is
        // not a failure, so the buffer always gets at least one byte.
        buf = static_cast<unsigned char*>(malloc(length ? size_t(length) : 1));
        if (!buf) {
            fprintf(stderr, "ERROR: Memory allocation error.\n");
            break;
        }

        ++step;  // 13
        if (fread(buf, 1, length, in) != length) {
            fprintf(stderr, "ERROR: Could not read PCM data.\n");
            break;
        }

        ++step;  // 14
        out = fopen(argv[2], "wb");
        if (!out) {
            fprintf(stderr, "ERROR: Could not open: %s\n", argv[2]);
            break;
        }
        // Unbuffered, so a write the device refuses fails at the step that
        // issued it instead of vanishing into a buffer flushed at close.
        setvbuf(out, nullptr, _IONBF, 0);

        ++step;  // 15
        memcpy(stage, "EFF", 4);
        if (fwrite(stage, 1, 4, out) != 4) {
            fprintf(stderr, "ERROR: Could not write header.\n");
            break;
        }

        ++step;  // 16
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

        step = 0;
    } while (false);

    if (buf) free(buf);
    if (in) fclose(in);
    if (out) fclose(out);
    fflush(stdout);
    return step;
}
