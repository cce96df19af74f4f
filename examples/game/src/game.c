/* SPDX-License-Identifier: Zlib */
/* The example game: a hero on the screen, the title song, a coin, a jump on
 * the song's next beat (zek_host_next_beat), pause, a fade into the level
 * song, the effects' volume apart from the music's, both songs looping, every
 * asset made by zek's build steps. Keys: c coin, space jump, p pause, n next
 * song, v effects volume, Esc quit.
 *   game ASSETS                          play: a window and the sound card
 *   game ASSETS --script FILE [REC]      the same with FILE's actions for the keys, until its quit;
 *                                        REC: what it posted, when, as a script in samples
 *   game ASSETS --offline FILE OUT.raw   FILE's actions rendered without a device into OUT.raw
 *                                        (16-bit mono), in the buffers of the device: with
 *                                        REC for FILE, the samples the device played */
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

/* Renders until the host's count reaches end, into f. */
static int render_to(FILE* f, uint64_t end, int game)
{
    uint8_t buf[2 * BUFFER];
    while ((game ? zek_host_game_samples() : zek_host_samples()) < end) {
        zek_host_render(buf, sizeof buf);
        if (fwrite(buf, 1, sizeof buf, f) != sizeof buf) return 0;
    }
    return 1;
}

/* An unpause's time counts the device's samples (the game clock stands
 * then), every other the game clock's. */
static int offline(const char* assets, const Script* script, const char* out)
{
    uint64_t end = 0;
    FILE* f = fopen(out, "wb");
    int i, ok = f && sound_load(assets);
    for (i = 0; ok && i < script->count; ++i) {
        const Step* s = &script->steps[i];
        if (s->action == ACT_PAUSE && sound_paused()) ok = render_to(f, s->at, 0);
        ok = ok && sound_act(s->action, s->at);
        if (s->at > end && !(s->action == ACT_PAUSE && !sound_paused())) end = s->at;
    }
    ok = ok && render_to(f, end, 1);
    if (f && fclose(f) != 0) ok = 0;
    sound_free();
    if (!ok) fprintf(stderr, "game: %s not written\n", out);
    return ok ? 0 : 1;
}

static Action key_action(SDL_Keycode key)
{
    switch (key) {
    case SDLK_c: return ACT_COIN;
    case SDLK_SPACE: return ACT_JUMP;
    case SDLK_p: return ACT_PAUSE;
    case SDLK_n: return ACT_NEXT;
    case SDLK_v: return ACT_VOLUME;
    case SDLK_ESCAPE: return ACT_QUIT;
    default: return (Action)-1;
    }
}

/* Posts action a for sample at (a jump for the song's next beat instead) and
 * keeps it in played; an unpause is kept once it is applied, at the sample
 * of the device it was (sound_resumed). */
static int act(Action a, uint64_t at, Script* played)
{
    if (a == ACT_JUMP) at = sound_next_beat();
    if (played->count < SCRIPT_MAX) {
        played->steps[played->count].at = at;
        played->steps[played->count++].action = a;
    }
    if (a == ACT_PAUSE && sound_paused()) played->steps[played->count - 1].at = 0;
    return sound_act(a, at);
}

static void note_resumed(Script* played)
{
    const uint64_t at = sound_resumed();
    int i;
    for (i = played->count - 1; at && i >= 0; --i)
        if (played->steps[i].action == ACT_PAUSE && played->steps[i].at == 0) {
            played->steps[i].at = at;
            break;
        }
}

/* Until a quit: the keys (or the script) acted on, the hero drawn. A
 * scripted jump waits for its time, then takes the beat after it. */
static int loop(SDL_Renderer* renderer, const Sprite* hero, const Script* script, Script* played)
{
    int next = 0, frame = 0, acted = 0;
    uint64_t end = 0;
    for (;;) {
        const uint64_t now = zek_host_game_samples();
        SDL_Rect at = {0, 100, hero->w * SCALE, hero->h * SCALE};
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return acted;
            if (script || e.type != SDL_KEYDOWN || (int)key_action(e.key.keysym.sym) < 0) continue;
            if (key_action(e.key.keysym.sym) == ACT_QUIT) return acted;
            acted += act(key_action(e.key.keysym.sym), now, played);
        }
        note_resumed(played);
        for (; script && next < script->count; ++next) {
            const Step* s = &script->steps[next];
            const int unpause = s->action == ACT_PAUSE && sound_paused();
            if (unpause ? s->at > zek_host_samples() : s->at > now + (s->action == ACT_JUMP ? 0 : AHEAD)) break;
            acted += act(s->action, s->at, played);
            if (s->action == ACT_QUIT) end = s->at;
        }
        if (end && now >= end + 2 * BUFFER && !sound_paused()) return acted; /* the last buffers written out */
        at.x = (frame++ * 2) % (320 - at.w);
        SDL_SetRenderDrawColor(renderer, 20, 20, 40, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, hero->texture, NULL, &at);
        SDL_RenderPresent(renderer);
        SDL_Delay(10);
    }
}

static int play(const char* assets, const Script* script, const char* record)
{
    static Script played;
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
        played.count = 0;
        acted = loop(renderer, &hero, script, &played);
        SDL_CloseAudioDevice(device); /* no callback runs after this */
    } else {
        fprintf(stderr, "game: %s\n", SDL_GetError());
    }
    sound_free();
    if (hero.texture) SDL_DestroyTexture(hero.texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    if (acted < 0 || (record && !script_write(record, &played))) return 1;
    printf("game: %d actions played, %llu samples, the hero %dx%d\n", acted, (unsigned long long)zek_host_samples(),
           hero.w, hero.h);
    return 0;
}

int main(int argc, char** argv)
{
    static Script script;
    if (argc == 2) return play(argv[1], NULL, NULL);
    if ((argc == 4 || argc == 5) && strcmp(argv[2], "--script") == 0)
        return script_read(argv[3], &script) ? play(argv[1], &script, argc == 5 ? argv[4] : NULL) : 2;
    if (argc == 5 && strcmp(argv[2], "--offline") == 0)
        return script_read(argv[3], &script) ? offline(argv[1], &script, argv[4]) : 2;
    fprintf(stderr, "usage: game ASSETS [--script FILE [REC] | --offline FILE OUT.raw]\n");
    return 1;
}
