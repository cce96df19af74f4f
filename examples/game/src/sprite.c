/* SPDX-License-Identifier: Zlib */
#include "sprite.h"

#include <stdio.h>

/* Reads a whole file into one static buffer, checks its tag and exact size, and wraps the pixels
   in a temporary palettised surface from which the texture is made; each load overwrites the
   buffer. */
enum { HEAD = 4, PALETTE = 1024, SIDE_MAX = 256 };

/* The extra byte exposes an overlong file: the largest valid one is 4 + 1024 + 65536 = 66564
   bytes, so reading 66565 fails the size test. */
static unsigned char file[HEAD + PALETTE + SIDE_MAX * SIDE_MAX + 1];

int sprite_load(SDL_Renderer* renderer, const char* path, Sprite* sprite)
{
    SDL_Color colours[256];
    SDL_Surface* surface;
    FILE* f = fopen(path, "rb");
    size_t n = f ? fread(file, 1, sizeof file, f) : 0;
    int w, h, i;
    if (f) fclose(f);
    w = file[2] + 1;
    h = file[3] + 1;
    if (n < HEAD + PALETTE || file[0] != 'S' || file[1] != 'Z' || n != (size_t)(HEAD + PALETTE + w * h)) {
        fprintf(stderr, "game: %s: not a character-graphics file\n", path);
        return 0;
    }
    /* The surface borrows the pixels in file without copying them. */
    surface = SDL_CreateRGBSurfaceWithFormatFrom(file + HEAD + PALETTE, w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
    if (!surface) return 0;
    for (i = 0; i < 256; ++i) { /* blue, green, red, reserved */
        colours[i].b = file[HEAD + 4 * i];
        colours[i].g = file[HEAD + 4 * i + 1];
        colours[i].r = file[HEAD + 4 * i + 2];
        colours[i].a = 255;
    }
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
    SDL_SetColorKey(surface, SDL_TRUE, 0);
    sprite->texture = SDL_CreateTextureFromSurface(renderer, surface);
    sprite->w = w;
    sprite->h = h;
    SDL_FreeSurface(surface);
    return sprite->texture != NULL;
}
