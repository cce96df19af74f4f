/* SPDX-License-Identifier: Zlib */
/* The docs' Android examples, built from the modules of Android.mk with a
 * stand-in for ndk-build and run against a stand-in for the device and the
 * APK: the assets load from memory, the stream is asked for the engine's
 * format, and the effect comes out of the callback unchanged.
 *   android_run ASSETS   (ASSETS: a folder to write the APK's files into) */
#include "stub.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aaudio_example.c"
#include "assets_example.c"

static int write_file(const char* root, const char* name, const unsigned char* data, size_t size)
{
    char path[1024];
    FILE* f;
    snprintf(path, sizeof path, "%s/%s", root, name);
    f = fopen(path, "wb");
    if (!f || fwrite(data, 1, size, f) != size) return 0;
    return fclose(f) == 0;
}

int main(int argc, char** argv)
{
    /* The coin: 300 samples of a ramp; the song: a rest, silent. */
    unsigned char coin[8 + 600] = {'E', 'F', 'F', 0, 0, 0, 600 >> 8, 600 & 0xff};
    const unsigned char rest[] = {NOTE_WAIT, 0, 0, 0, 0x10, 0x27, 0, 0}; /* a wait of 10000 */
    const StubStream* s;
    _NOTE* song = NULL;
    AAudioStream* stream;
    int i;
    for (i = 0; i < 300; ++i) {
        coin[8 + 2 * i] = (unsigned char)(i * 11);
        coin[8 + 2 * i + 1] = (unsigned char)(i / 3);
    }
    if (argc != 2 || !write_file(argv[1], "sfx/coin.eff", coin, sizeof coin) ||
        !write_file(argv[1], "music/song.score", rest, sizeof rest)) {
        fprintf(stderr, "android_run: cannot write the assets\n");
        return 1;
    }
    zek_tones_fill();
    zek_host_reset();
    if (!load_assets(stub_assets(argv[1]), &song)) {
        fprintf(stderr, "android_run: the assets did not load\n");
        return 1;
    }
    stream = open_audio();
    if (!stream || !zek_host_start(0) || AAudioStream_requestStart(stream) != AAUDIO_OK) return 1;
    s = stub_stream();
    if (s->rate != ZEK_RATE || s->channels != 1 || s->format != AAUDIO_FORMAT_PCM_I16 || s->buffer != 2 * s->burst) {
        fprintf(stderr, "android_run: the stream is %d Hz, %d channels, format %d, %d frames queued\n", s->rate,
                s->channels, s->format, s->buffer);
        return 1;
    }
    if (s->played != STUB_FRAMES || memcmp(s->out, coin + 8, 600) != 0 || s->out[300] != 0 ||
        !zek_host_score_playing()) {
        fprintf(stderr, "android_run: the callback did not play the coin alone\n");
        return 1;
    }
    AAudioStream_close(stream);
    AAsset_close(coin_asset);
    free(song);
    printf("android_run: %d frames in bursts of %d\n", s->played, s->burst);
    return 0;
}
