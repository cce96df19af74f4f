/* SPDX-License-Identifier: Zlib */
/* The docs' SDL2 example through SDL's disk driver, which writes what reaches
 * the device into a file: the device is opened at the engine's format, and
 * the effect started through the host is in the file unchanged.
 *   sdl2_run FILE   (FILE: where the disk driver writes) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdl2_example.c"

int main(int argc, char** argv)
{
    uint8_t coin[600];
    unsigned char got[65536];
    size_t n, at;
    FILE* f;
    SDL_AudioDeviceID device;
    int i;
    if (argc != 2) return 1;
    for (i = 0; i < 300; ++i) {
        coin[2 * i] = (uint8_t)(i * 11 + 1);
        coin[2 * i + 1] = (uint8_t)(i / 3);
    }
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", argv[1], 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    zek_tones_fill();
    zek_host_reset();
    device = open_audio();
    if (device == 0 || !zek_host_load(0, coin, sizeof coin) || !zek_host_start(0)) {
        fprintf(stderr, "sdl2_run: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    SDL_Delay(300);
    SDL_CloseAudioDevice(device);
    SDL_Quit();

    f = fopen(argv[1], "rb");
    if (!f) return 1;
    n = fread(got, 1, sizeof got, f);
    fclose(f);
    /* The effect from the first byte the device got that is not silence. */
    for (at = 0; at < n && got[at] == 0; ++at) {
    }
    at &= ~(size_t)1;
    if (n < at + sizeof coin || memcmp(got + at, coin, sizeof coin) != 0) {
        fprintf(stderr, "sdl2_run: the device did not get the effect (%zu bytes, first sound at %zu)\n", n, at);
        return 1;
    }
    printf("sdl2_run: the effect at byte %zu of %zu\n", at, n);
    return 0;
}
