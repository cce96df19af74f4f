/* SPDX-License-Identifier: Zlib */
/* A sound effect synthesized while the game loads, in C through zek::sfx:
 * the recipe beep.sfx must give the very samples that zek_add_sfx built
 * into sfx/beep.eff. */
#include <zeksfx.h>

#include <stdio.h>
#include <stdlib.h>

static unsigned char file[8 + 2 * ZEK_SFX_SAMPLES_MAX];

/* Bytes of path read into file, at most size. */
static size_t load(const char* path, size_t size)
{
    FILE* f = fopen(path, "rb");
    size_t n = f ? fread(file, 1, size, f) : 0;
    if (f) fclose(f);
    return n;
}

int main(void)
{
    ZekSfxRecipe recipe;
    ZekSfxError error;
    size_t n = load(RECIPE, ZEK_SFX_TEXT_MAX), i;
    int16_t* samples;
    int32_t* work;
    uint32_t count;
    if (zek_sfx_parse((const char*)file, n, &recipe, &error, 1) != 0) {
        fprintf(stderr, "synth: %s:%d:%d: error: %s\n", RECIPE, error.line, error.col, error.message);
        return 1;
    }
    samples = malloc(2 * (size_t)zek_sfx_length(&recipe) + 2);
    work = malloc(4 * (size_t)zek_sfx_length(&recipe) + 4);
    if (!samples || !work) return 1;
    count = zek_sfx_render(&recipe, samples, work);

    n = load(ASSETS "/sfx/beep.eff", sizeof file);
    if (n != 8 + 2 * (size_t)count || file[4] != (unsigned char)(2 * count >> 24) ||
        file[5] != (unsigned char)(2 * count >> 16) || file[6] != (unsigned char)(2 * count >> 8) ||
        file[7] != (unsigned char)(2 * count)) {
        fprintf(stderr, "synth: sfx/beep.eff holds %u bytes, not the %u samples of the recipe\n", (unsigned)n,
                (unsigned)count);
        return 1;
    }
    for (i = 0; i < count; ++i) {
        if ((int16_t)(file[8 + 2 * i] | file[9 + 2 * i] << 8) != samples[i]) {
            fprintf(stderr, "synth: sample %u differs from sfx/beep.eff\n", (unsigned)i);
            return 1;
        }
    }
    printf("synth: %s gives the %u samples of sfx/beep.eff\n", RECIPE, (unsigned)count);
    free(samples);
    free(work);
    return 0;
}
