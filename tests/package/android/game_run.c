/* SPDX-License-Identifier: Zlib */
/* The example game's native library (examples/android), built from its
 * jni/Android.mk by the stand-in for ndk-build, run against the stand-in for
 * the device with the assets its CMake build converted as the APK's: the
 * stream is the engine's format and plays the music, a touch's coin and the
 * synthesized jump start, and the stop closes the stream.
 *   game_run ASSETS */
#include "game.h"
#include "stub.h"

#include <stdio.h>
#include <zekhost.h>

static int fail(const char* what)
{
    fprintf(stderr, "game_run: %s\n", what);
    return 1;
}

int main(int argc, char** argv)
{
    const StubStream* s = stub_stream();
    int16_t buf[64];
    int i, loud = 0;
    if (argc != 2) return fail("usage: game_run ASSETS");
    if (!game_start(stub_assets(argv[1]))) return fail("the game did not start");
    if (s->rate != ZEK_RATE || s->channels != 1 || s->format != AAUDIO_FORMAT_PCM_I16 || s->played != STUB_FRAMES)
        return fail("the stream is not the engine's format, or did not play");
    for (i = 0; i < s->played; ++i) loud += s->out[i] != 0;
    if (!zek_host_score_playing() || loud < s->played / 2) return fail("the music does not play");
    /* The stand-in's stream has stopped calling back: this is its next buffer. */
    game_coin();
    game_jump();
    zek_host_render((uint8_t*)buf, sizeof buf);
    if (!zek_host_playing(0) || !zek_host_playing(1)) return fail("the coin or the jump does not play");
    game_stop();
    if (!s->closed) return fail("the stop left the stream open");
    printf("game_run: the music in %d frames, then the coin and the jump\n", s->played);
    return 0;
}
