/* SPDX-License-Identifier: Zlib */
/* A game that make builds with pkg-config's flags: an effect synthesized from
 * a preset by zek-sfx, played through the host, comes out of the render as
 * it went in. */
#include <zekhost.h>
#include <zeksfx.h>

#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    ZekSfxRecipe recipe;
    int16_t* samples;
    int32_t* work;
    int16_t out[256];
    uint32_t count, i;
    if (!zek_sfx_preset("coin", 1, &recipe)) return 1; /* 0: no such preset */
    samples = malloc(2 * (size_t)zek_sfx_length(&recipe) + 2);
    work = malloc(4 * (size_t)zek_sfx_length(&recipe) + 4);
    if (!samples || !work) return 1;
    count = zek_sfx_render(&recipe, samples, work);
    zek_tones_fill();
    zek_host_reset();
    if (count < 256 || !zek_host_load(0, (const uint8_t*)samples, 2 * count) || !zek_host_start(0)) return 1;
    zek_host_render((uint8_t*)out, sizeof out);
    for (i = 0; i < 256; ++i) {
        if (out[i] != samples[i]) {
            fprintf(stderr, "game: sample %u is %d, the effect's is %d\n", (unsigned)i, out[i], samples[i]);
            return 1;
        }
    }
    printf("game: the %u samples of the coin play as made\n", (unsigned)count);
    free(samples);
    free(work);
    return 0;
}
