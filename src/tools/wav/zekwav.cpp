// SPDX-License-Identifier: Zlib
#include "zekwav.h"

#include "convert.h"
#include "le.h"
#include "zekformats.h"
#include "zemint.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zek::wav;
using namespace zek::tools;

int zekwav(int argc, char** argv)
{
    int step = 0;
    Run run;
    unsigned char head[ZEK_WAV_HEADER];
    unsigned char stage[4];
    uint32_t rate = 0;
    uint32_t length = 0;

    do {
        ++step;  // kUsage
        if (!enough(argc, "usage: zekwav input(wav) output(pcm)")) break;

        ++step;  // kOpenInput
        if (!openInput(run, argv[1])) break;

        ++step;  // kShortHeader
        if (!readAll(run.in, head, sizeof head, "Invalid file header.")) break;

        ++step;  // kNotRiff
        if (!check(strncmp(reinterpret_cast<const char*>(head + 0), "RIFF", 4) == 0, "Not RIFF format.")) break;

        ++step;  // kNotWave
        if (!check(strncmp(reinterpret_cast<const char*>(head + 8), "WAVE", 4) == 0, "Not WAVE format.")) break;

        ++step;  // kNotFmt
        if (!check(strncmp(reinterpret_cast<const char*>(head + 12), "fmt ", 4) == 0, "Invalid format.")) break;

        ++step;  // kNotData
        if (!check(strncmp(reinterpret_cast<const char*>(head + 36), "data", 4) == 0, "Invalid data.")) break;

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
        if (!check(rate == ZEK_RATE, "Sampling rate is not 22050Hz.")) break;

        ++step;  // kNotMono
        if (!check(le16(head + 22) == 1, "Sampling channel is not 1(mono).")) break;

        ++step;  // kNot16Bit
        if (!check(le16(head + 34) == 16, "Sampling bit rate is not 16bit.")) break;

        ++step;  // kBadByteRate
        if (!check(le32(head + 28) == rate * 2, "Invalid transform-rate(byte/sec).")) break;

        ++step;  // kNoMemory
        // An empty recording is valid; malloc(0) may answer null, which is
        // not a failure, so the buffer always gets at least one byte.
        run.buf = static_cast<unsigned char*>(malloc(length ? size_t(length) : 1));
        if (!check(run.buf != nullptr, "Memory allocation error.")) break;

        ++step;  // kShortData
        if (!readAll(run.in, run.buf, length, "Could not read PCM data.")) break;

        ++step;  // kOpenOutput
        if (!openOutput(run, argv[1], argv[2])) break;

        ++step;  // kWriteTag
        memcpy(stage, ZEK_EFF_TAG, 4);
        if (!writeAll(run.out, stage, 4, "Could not write header.")) break;

        ++step;  // kWriteData
        stage[0] = static_cast<unsigned char>(length >> 24);
        stage[1] = static_cast<unsigned char>(length >> 16);
        stage[2] = static_cast<unsigned char>(length >> 8);
        stage[3] = static_cast<unsigned char>(length);
        if (!writeAll(run.out, stage, 4, "Could not write size.")) break;
        if (!writeAll(run.out, run.buf, length, "Could not write data.")) break;

        static_assert(kWriteData == 16, "a status per step, in the order they run");
        step = kDone;
    } while (false);
    return step;
}
