/* SPDX-License-Identifier: Zlib */
/* A character-graphics file (.chr, docs/formats.md) as an SDL texture. */
#ifndef GAME_SPRITE_H
#define GAME_SPRITE_H

#include <SDL.h>

typedef struct Sprite {
    SDL_Texture* texture;
    int w, h;
} Sprite;

/* 0 if the file cannot be read or is no character-graphics file (why on
 * standard error). Palette entry 0 is see-through: the file keeps no alpha,
 * so the game keys on the index. */
int sprite_load(SDL_Renderer* renderer, const char* path, Sprite* sprite);

#endif
