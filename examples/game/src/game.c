/* SPDX-License-Identifier: Zlib */
/* The example game: a hero on the screen, the title song, a coin, a jump on
 * the song's beat, pause, and a fade into the level song, every asset made by
 * zek's build steps. Keys: c coin, space jump, p pause, n next song, Esc quit.
 *   game ASSETS                          play: a window and the sound card
 *   game ASSETS --script FILE            the same with FILE's actions for the keys, until its quit
 *   game ASSETS --offline FILE OUT.raw   FILE's actions rendered without a device into OUT.raw
 *                                        (16-bit mono), in the buffers of the device */
#include "script.h"
#include "sound.h"
#include "sprite.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <zekhost.h>

enum { BUFFER = 512 };         /* samples a callback renders */
enum { AHEAD = ZEK_RATE / 2 }; /* a scripted action is posted this long before its time */
enum { SCALE = 4 };

/* The audio thread. */
static void SDLCALL fill(void* user, Uint8* stream, int len)
{
    (void)user;
    zek_host_render(stream, (size_t)len);
}

static int offline(const char* assets, const Script* script, const char* out)
{
    uint8_t buf[2 * BUFFER];
    uint64_t end = script->count ? script->steps[script->count - 1].at : 0;
    FILE* f;
    int i, ok = sound_load(assets);
    for (i = 0; ok && i < script->count; ++i) ok = sound_act(script->steps[i].action, script->steps[i].at);
    f = ok ? fopen(out, "wb") : NULL;
    while (f && zek_host_samples() < end) {
        zek_host_render(buf, sizeof buf);
        if (fwrite(buf, 1, sizeof buf, f) != sizeof buf) break;
    }
    if (f && fclose(f) != 0) f = NULL;
    sound_free();
    if (!f) fprintf(stderr, "game: %s not written\n", out);
    return f ? 0 : 1;
}

static Action key_action(SDL_Keycode key)
{
    switch (key) {
    case SDLK_c: return ACT_COIN;
    case SDLK_SPACE: return ACT_JUMP;
    case SDLK_p: return ACT_PAUSE;
    case SDLK_n: return ACT_NEXT;
    case SDLK_ESCAPE: return ACT_QUIT;
    default: return (Action)-1;
    }
}

/* Until a quit: the keys (or the script) acted on, the hero drawn. */
static int loop(SDL_Renderer* renderer, const Sprite* hero, const Script* script)
{
    int next = 0, frame = 0, acted = 0;
    uint64_t end = 0;
    for (;;) {
        const uint64_t now = zek_host_samples();
        SDL_Rect at = {0, 100, hero->w * SCALE, hero->h * SCALE};
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return acted;
            if (script || e.type != SDL_KEYDOWN || (int)key_action(e.key.keysym.sym) < 0) continue;
            if (key_action(e.key.keysym.sym) == ACT_QUIT) return acted;
            acted += sound_act(key_action(e.key.keysym.sym), now);
        }
        for (; script && next < script->count && script->steps[next].at <= now + AHEAD; ++next) {
            acted += sound_act(script->steps[next].action, script->steps[next].at);
            if (script->steps[next].action == ACT_QUIT) end = script->steps[next].at;
        }
        if (end && now >= end + 2 * BUFFER) return acted; /* the last buffers written out */
        at.x = (frame++ * 2) % (320 - at.w);
        SDL_SetRenderDrawColor(renderer, 20, 20, 40, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, hero->texture, NULL, &at);
        SDL_RenderPresent(renderer);
        SDL_Delay(10);
    }
}

static int play(const char* assets, const Script* script)
{
    SDL_AudioSpec want, have;
    SDL_AudioDeviceID device = 0;
    SDL_Window* window = NULL;
    SDL_Renderer* renderer = NULL;
    Sprite hero = {NULL, 0, 0};
    char path[1024];
    int acted = -1;
    snprintf(path, sizeof path, "%s/gfx/hero.chr", assets);
    memset(&want, 0, sizeof want);
    want.freq = ZEK_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = BUFFER;
    want.callback = fill;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0 &&
        (window = SDL_CreateWindow("zek example", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240, 0)) &&
        (renderer = SDL_CreateRenderer(window, -1, 0)) && sprite_load(renderer, path, &hero) && sound_load(assets) &&
        (device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0)) != 0) {
        SDL_PauseAudioDevice(device, 0);
        acted = loop(renderer, &hero, script);
        SDL_CloseAudioDevice(device); /* no callback runs after this */
    } else {
        fprintf(stderr, "game: %s\n", SDL_GetError());
    }
    sound_free();
    if (hero.texture) SDL_DestroyTexture(hero.texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    if (acted < 0) return 1;
    printf("game: %d actions played, %llu samples, the hero %dx%d\n", acted, (unsigned long long)zek_host_samples(),
           hero.w, hero.h);
    return 0;
}

int main(int argc, char** argv)
{
    static Script script;
    if (argc == 2) return play(argv[1], NULL);
    if (argc == 4 && strcmp(argv[2], "--script") == 0)
        return script_read(argv[3], &script) ? play(argv[1], &script) : 2;
    if (argc == 5 && strcmp(argv[2], "--offline") == 0)
        return script_read(argv[3], &script) ? offline(argv[1], &script, argv[4]) : 2;
    fprintf(stderr, "usage: game ASSETS [--script FILE | --offline FILE OUT.raw]\n");
    return 1;
}
